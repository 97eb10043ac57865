#include "data/DataManager.h"
#include "data/SettingsWriter.h"

#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "platform/FileUtilsLinux.h"
#include "support/HangLimit.h"
#include "support/Processes.h"
#include "support/TempFolder.h"
#include "support/UsedUpDescriptors.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using lark::test::TempFolder;

// Three numbers joined by "/", none starting with 0, the last two of one or two digits.
bool isUnpaddedDate(const std::string& date) {
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        const size_t end = part < 2 ? date.find('/', start) : date.size();
        if (end == std::string::npos || end == start || date[start] == '0' || (part > 0 && end - start > 2)) {
            return false;
        }
        for (size_t i = start; i < end; ++i) {
            if (date[i] < '0' || date[i] > '9') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

const char* const kDefault =
    R"({"UserName":"guest","Password":"","AutoLogin":true,"Version":"2.1","NetworkValue":5,"Day":""})";

// A bundle with (or without) a default login.txt, a writable folder, and today fixed at 2026/3/7.
class DataManagerTest : public testing::Test {
protected:
    void SetUp() override {
        files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        bundle.write("login.txt", kDefault);
        files->setBundleFolder(bundle.path());
        files->setDocumentsFolder(writable.path());
        setenv("VALLORIN_TODAY", "2026/03/07", 1);
    }
    void TearDown() override {
        // Nothing is written into the folders, or logged, once they go.
        SettingsWriter::getInstance()->flush();
        files->setBundleFolder("");
        files->setDocumentsFolder("");
        unsetenv("VALLORIN_TODAY");
    }
    /// A file of the writable folder, or the settings file, once the writes handed over are made.
    std::string saved(const std::string& path) const {
        SettingsWriter::getInstance()->flush();
        return lark::test::readFile(path);
    }
    std::string saved() const { return saved(writable / "login.txt"); }

    lark::FileUtilsLinux* files = nullptr;
    TempFolder bundle;
    TempFolder writable;
};

TEST_F(DataManagerTest, LoadingReadsTheFileAndSavingWritesAllSixMembers) {
    struct Case {
        const char* name;
        const char* file; // null: no file in the writable folder yet
        float added;
        std::string expected; // the file after addNetworkValue
    };
    const Case cases[] = {
        {"first launch installs the default; its empty day restarts the counter", nullptr, 0,
         R"({"UserName":"guest","Password":"","AutoLogin":true,"Version":"2.1","NetworkValue":0,"Day":"2026/3/7"})"},
        {"today's counter goes on", R"({"UserName":"li","NetworkValue":7,"Day":"2026/3/7"})", 2.75f,
         R"({"UserName":"li","Password":"","AutoLogin":false,"Version":"","NetworkValue":9,"Day":"2026/3/7"})"},
        {"a counter of 2.75 is written as 2", R"({"NetworkValue":0,"Day":"2026/3/7"})", 2.75f,
         R"({"UserName":"","Password":"","AutoLogin":false,"Version":"","NetworkValue":2,"Day":"2026/3/7"})"},
        {"an earlier day restarts at 0", R"({"Password":"pw","NetworkValue":40,"Day":"2026/3/6"})", 1,
         R"({"UserName":"","Password":"pw","AutoLogin":false,"Version":"","NetworkValue":1,"Day":"2026/3/7"})"},
        {"no day restarts at 0", R"({"AutoLogin":true,"NetworkValue":40})", 0,
         R"({"UserName":"","Password":"","AutoLogin":true,"Version":"","NetworkValue":0,"Day":"2026/3/7"})"},
        {"no counter leaves the day alone", R"({"Version":"3","Day":"2026/3/7"})", 0,
         R"({"UserName":"","Password":"","AutoLogin":false,"Version":"3","NetworkValue":0,"Day":""})"},
        {"members of the wrong kind read as missing",
         R"({"UserName":5,"AutoLogin":"yes","Version":null,"NetworkValue":"7","Day":"2026/3/7"})", 0,
         R"({"UserName":"","Password":"","AutoLogin":false,"Version":"","NetworkValue":0,"Day":"2026/3/7"})"},
        {"a root array reads nothing and is not replaced", "[1,2,3]", 0,
         R"({"UserName":"","Password":"","AutoLogin":false,"Version":"","NetworkValue":0,"Day":""})"},
        {"a damaged file is replaced by the default", "{\"UserName\":\"li\",", 0,
         R"({"UserName":"guest","Password":"","AutoLogin":true,"Version":"2.1","NetworkValue":0,"Day":"2026/3/7"})"},
        {"text with quotes and Chinese survives",
         R"({"UserName":"张\"三\\","NetworkValue":3,"Day":"2026/3/7"})", 0,
         R"({"UserName":"张\"三\\","Password":"","AutoLogin":false,"Version":"","NetworkValue":3,"Day":"2026/3/7"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(writable / "login.txt");
        if (c.file) {
            writable.write("login.txt", c.file);
        }
        std::filesystem::remove(writable / "login.txt.damaged");
        const bool damaged = std::string(c.name).find("damaged") != std::string::npos;
        testing::internal::CaptureStdout();
        DataManager store;
        store.load();
        const std::string logged = testing::internal::GetCapturedStdout();
        if (!c.file || damaged) {
            EXPECT_EQ(saved(), kDefault) << "the default copy was installed";
        }
        if (damaged) {
            // What it held is kept where the user can mend it, and the line says where.
            EXPECT_EQ(lark::test::readFile(writable / "login.txt.damaged"), c.file);
            EXPECT_NE(logged.find("login.txt cannot be read as settings; it is kept as " +
                                  (writable / "login.txt.damaged")),
                      std::string::npos)
                << logged;
        } else {
            EXPECT_EQ(logged, "");
        }
        store.addNetworkValue(c.added);
        EXPECT_EQ(saved(), c.expected);
        EXPECT_EQ(store.toJsonString(), c.expected);
        EXPECT_EQ(store.getFolder(), writable.path());

        struct stat info {};
        ASSERT_EQ(stat((writable / "login.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(writable.path()),
                                std::filesystem::directory_iterator()),
                  damaged ? 2 : 1)
            << "no temporary file is left behind";
    }
}

// Each damaged file is kept under a name of its own, owner-only, and said
// in its line: a copy kept before is never written over, and a name taken by
// anything at all (a file, a folder, a link, also one that names nothing,
// which is not followed) passes to the next.
TEST_F(DataManagerTest, EveryDamagedFileIsKeptUnderANameOfItsOwn) {
    writable.makeFolder("login.txt.damaged.1");
    ASSERT_EQ(symlink((writable / "elsewhere").c_str(), (writable / "login.txt.damaged.2").c_str()), 0);
    const std::string damaged[] = {R"({"UserName":"li","Password":"first",})",
                                   R"({"UserName":"li","Password":"second")",
                                   R"({"UserName":"li","Password":"third"]})"};
    const char* const keptAs[] = {"login.txt.damaged", "login.txt.damaged.3", "login.txt.damaged.4"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(damaged[i]);
        writable.write("login.txt", damaged[i]);
        testing::internal::CaptureStdout();
        DataManager store;
        store.load();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved(), kDefault) << "the default copy was installed";
        EXPECT_EQ(logged, "DataManager: " + (writable / "login.txt") +
                              " cannot be read as settings; it is kept as " + (writable / keptAs[i]) +
                              ", and the default copy takes its place\n");
    }
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lark::test::readFile(writable / keptAs[i]), damaged[i]) << keptAs[i];
        struct stat info {};
        ASSERT_EQ(lstat((writable / keptAs[i]).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << keptAs[i];
        EXPECT_EQ(info.st_mode & 0777, 0600u) << keptAs[i] << ": it holds a password";
    }
    EXPECT_TRUE(std::filesystem::is_directory(writable / "login.txt.damaged.1"));
    EXPECT_TRUE(std::filesystem::is_symlink(writable / "login.txt.damaged.2"));
    EXPECT_FALSE(std::filesystem::exists(writable / "elsewhere")) << "a link at a taken name was followed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(writable.path()),
                            std::filesystem::directory_iterator()),
              6)
        << "no temporary file is left behind";
}

// A damaged file that cannot be kept aside is not replaced: the store goes
// on with its defaults, and the file stays as the user left it, also at the
// next save. Every name of a copy taken, or a copy that cannot be written
// (a file size limit, in a child process), keeps it where it is.
TEST_F(DataManagerTest, ADamagedFileThatCannotBeKeptAsideStaysAsItIs) {
    const char* const damaged = R"({"UserName":"li","Password":"pw",})";
    const std::string file = writable / "login.txt";
    {
        SCOPED_TRACE("every name taken");
        writable.write("login.txt", damaged);
        for (int number = 0; number < DataManager::kMostDamagedCopies; ++number) {
            writable.makeFolder("login.txt.damaged" + (number == 0 ? "" : "." + std::to_string(number)));
        }
        testing::internal::CaptureStdout();
        DataManager store;
        store.load();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved(), damaged);
        EXPECT_EQ(store.getUserName(), "");
        EXPECT_EQ(logged, "DataManager: " + file + " cannot be read as settings, nor kept aside: " + file +
                              ".damaged to " + file + ".damaged." +
                              std::to_string(DataManager::kMostDamagedCopies - 1) +
                              " are taken; it stays as it is, and the defaults are used\n");
        testing::internal::CaptureStdout();
        store.addNetworkValue(1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved(), damaged);
        for (int number = 0; number < DataManager::kMostDamagedCopies; ++number) {
            std::filesystem::remove(
                writable / ("login.txt.damaged" + (number == 0 ? "" : "." + std::to_string(number))));
        }
    }
    {
        SCOPED_TRACE("the copy cannot be written");
        // Larger than the limit on the files the child writes, which its log
        // lines stay well within.
        const std::string large = std::string(damaged) + std::string(64 * 1024, ' ');
        writable.write("login.txt", large);
        testing::internal::CaptureStdout();
        const int status = lark::test::statusOfChild([] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16 * 1024, 16 * 1024};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 10;
            }
            DataManager store;
            store.load();
            store.addNetworkValue(1);
            return store.getUserName().empty() ? 0 : 11;
        });
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << logged;
        EXPECT_EQ(saved(), large);
        EXPECT_NE(logged.find("DataManager: " + file + " cannot be read as settings, nor kept aside as " +
                              file +
                              ".damaged (File too large); it stays as it is, and the defaults are used\n"),
                  std::string::npos)
            << logged;
        EXPECT_FALSE(std::filesystem::exists(writable / "login.txt.damaged"));
    }
}

// A settings file that cannot be read for a moment (no descriptor is free as
// the store loads) is not damaged: the default does not take its place, and a
// save once descriptors are free again keeps the user's name and password.
// The store runs in a child process, whose descriptors it uses up.
TEST_F(DataManagerTest, AFileUnreadableForAMomentKeepsTheUsersAccount) {
    writable.write("login.txt", R"({"UserName":"li","Password":"pw","NetworkValue":7,"Day":"2026/3/7"})");
    testing::internal::CaptureStdout();
    // No write of this process is under way as the child is forked: the child writes its own.
    SettingsWriter::getInstance()->flush();
    const int status = lark::test::statusOfChild([] {
        // A load first, while descriptors are free: the undefined-behaviour
        // checker needs one to look at an object's type the first time.
        DataManager warm;
        warm.load();
        lark::test::UsedUpDescriptors usedUp;
        if (!usedUp.usedUp()) {
            return 10;
        }
        DataManager store;
        store.load();
        usedUp.release();
        store.addNetworkValue(1);
        SettingsWriter::getInstance()->flush();
        return store.getUserName() == "li" ? 0 : 11;
    });
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("login.txt cannot be read now; the defaults are used, and it is not written over"),
              std::string::npos)
        << output;
    EXPECT_EQ(
        saved(),
        R"({"UserName":"li","Password":"pw","AutoLogin":false,"Version":"","NetworkValue":8,"Day":"2026/3/7"})");
}

TEST_F(DataManagerTest, WithoutADefaultCopyTheStoreKeepsItsDefaults) {
    std::filesystem::remove(bundle / "login.txt");
    files->setBundleFolder(bundle.path());
    writable.write("login.txt", "not json at all");
    DataManager store;
    store.load();
    EXPECT_EQ(store.getUserName(), "");
    EXPECT_EQ(store.getNetworkValue(), 0);
    EXPECT_EQ(store.getDay(), "");
    store.addNetworkValue(4);
    EXPECT_EQ(saved(),
              R"({"UserName":"","Password":"","AutoLogin":false,"Version":"","NetworkValue":4,"Day":""})");
    // Loaded again: the file it wrote is read back.
    DataManager again;
    again.load();
    EXPECT_EQ(again.getNetworkValue(), 0) << "no day in the file: the counter restarts";
    EXPECT_EQ(again.getDay(), "2026/3/7");
}

TEST_F(DataManagerTest, SavesSkipAFolderThatCannotBeWritten) {
    DataManager store;
    store.load();
    // The settings file's place is taken by a folder: the save fails, the values stay.
    std::filesystem::remove(writable / "login.txt");
    writable.makeFolder("login.txt");
    store.addNetworkValue(3);
    EXPECT_EQ(store.getNetworkValue(), 3);
    SettingsWriter::getInstance()->flush();
    EXPECT_TRUE(std::filesystem::is_directory(writable / "login.txt"));
}

// The default copy a first launch installs, and each save, hand the file's
// bytes to the writer's thread: the caller never waits for the disk. Saves
// made while a write is under way wait behind it, the newer taking the
// older's place: the newest is written, once.
TEST_F(DataManagerTest, WritesLeaveTheCallerAtOnceAndTheNewestIsWritten) {
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> writes;
        bool released = false;
    } held;
    auto release = [&held] {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
    };
    SettingsWriter::getInstance()->setBeforeWriteHook([&held](const std::string& path) {
        std::unique_lock<std::mutex> lock(held.mutex);
        held.writes.push_back(path);
        held.changed.notify_all();
        held.changed.wait(lock, [&held] { return held.released; });
    });
    const lark::ScopeExit letGo([&release] {
        release();
        SettingsWriter::getInstance()->flush();
        SettingsWriter::getInstance()->setBeforeWriteHook(nullptr);
    });

    DataManager store;
    store.load();
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(
            held.changed.wait_for(lock, lark::test::hangLimit(), [&held] { return !held.writes.empty(); }));
    }
    EXPECT_EQ(store.getUserName(), "guest") << "the store reads the default copy's bytes";
    store.addNetworkValue(1);
    store.addNetworkValue(2);
    store.addNetworkValue(3);
    EXPECT_EQ(store.getNetworkValue(), 6);
    EXPECT_FALSE(std::filesystem::exists(writable / "login.txt")) << "nothing is written while held";

    release();
    EXPECT_EQ(
        saved(),
        R"({"UserName":"guest","Password":"","AutoLogin":true,"Version":"2.1","NetworkValue":6,"Day":"2026/3/7"})");
    std::lock_guard<std::mutex> lock(held.mutex);
    EXPECT_EQ(held.writes, std::vector<std::string>(2, writable / "login.txt"));
}

// A settings file that the user keeps as a link into a folder of their own
// is read through the link and written where the link leads, in that
// folder, keeping its format and the mode 0600; the link stays.
TEST_F(DataManagerTest, ASettingsFileKeptAsALinkIsWrittenWhereTheLinkLeads) {
    TempFolder own;
    own.write("vallorin-login.txt", R"({"UserName":"wu","NetworkValue":6,"Day":"2026/3/7"})");
    ASSERT_EQ(symlink((own / "vallorin-login.txt").c_str(), (writable / "login.txt").c_str()), 0);
    DataManager store;
    store.load();
    store.addNetworkValue(1);
    EXPECT_EQ(
        saved(own / "vallorin-login.txt"),
        R"({"UserName":"wu","Password":"","AutoLogin":false,"Version":"","NetworkValue":7,"Day":"2026/3/7"})");
    EXPECT_TRUE(std::filesystem::is_symlink(writable / "login.txt"));
    EXPECT_EQ(std::filesystem::read_symlink(writable / "login.txt"), own / "vallorin-login.txt");
    struct stat info {};
    ASSERT_EQ(stat((own / "vallorin-login.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(own.path()), std::filesystem::directory_iterator()),
        1)
        << "no temporary file is left behind";
}

// The shared store is the settings of the writable folder in use: when the
// folder moves, its file is read and written, and the old one is left alone.
TEST_F(DataManagerTest, TheSharedStoreFollowsTheWritableFolder) {
    DataManager::getInstance()->addNetworkValue(1);
    const std::string first = saved();
    EXPECT_NE(first.find(R"("NetworkValue":1,)"), std::string::npos) << first;

    TempFolder moved;
    moved.write("login.txt", R"({"UserName":"wu","NetworkValue":6,"Day":"2026/3/7"})");
    files->setDocumentsFolder(moved.path());
    DataManager::getInstance()->addNetworkValue(2);
    EXPECT_EQ(
        saved(moved / "login.txt"),
        R"({"UserName":"wu","Password":"","AutoLogin":false,"Version":"","NetworkValue":8,"Day":"2026/3/7"})");
    EXPECT_EQ(DataManager::getInstance()->getFolder(), moved.path());
    EXPECT_EQ(saved(), first);
}

TEST(DataManager, TodayComesFromTheClockUnlessFixed) {
    struct Case {
        const char* fixed;    // null: unset
        const char* expected; // null: the clock's date
    };
    const Case cases[] = {
        {"2026/3/7", "2026/3/7"},
        {"2026/03/07", "2026/3/7"},
        {"1999/12/31", "1999/12/31"},
        {"2026/13/1", nullptr},
        {"yesterday", nullptr},
        {"2026/3/7x", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed ? c.fixed : "unset");
        if (c.fixed) {
            setenv("VALLORIN_TODAY", c.fixed, 1);
        } else {
            unsetenv("VALLORIN_TODAY");
        }
        const std::string today = DataManager::todayString();
        if (c.expected) {
            EXPECT_EQ(today, c.expected);
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            EXPECT_EQ(today, std::to_string(local.tm_year + 1900) + "/" + std::to_string(local.tm_mon + 1) +
                                 "/" + std::to_string(local.tm_mday));
            // Year, month and day without leading zeros: "2026/1/5".
            EXPECT_TRUE(isUnpaddedDate(today)) << today;
        }
    }
    unsetenv("VALLORIN_TODAY");
}

// A day it cannot read is named in its line as outside text is: on one
// line, and shortened.
TEST(DataManager, AFixedDayItCannotReadIsQuotedShort) {
    const std::string value = "2026/3/7\n" + std::string(1000, '1');
    setenv("VALLORIN_TODAY", value.c_str(), 1);
    testing::internal::CaptureStdout();
    DataManager::todayString();
    const std::string said = testing::internal::GetCapturedStdout();
    unsetenv("VALLORIN_TODAY");
    EXPECT_EQ(said, "VALLORIN_TODAY \"" + lark::shownInLog(value) + "\" is not Y/M/D; using the clock\n");
}

} // namespace
