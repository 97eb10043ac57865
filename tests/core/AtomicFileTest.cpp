#include "core/AtomicFile.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>

namespace {

using lark::test::TempFolder;

// The names in a folder, "." and ".." left out.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Names up to the file system's limit of 255 bytes are written, new or over
// an old file, with the mode asked for; no temporary file stays behind.
TEST(AtomicFile, WritesNamesOfEveryLength) {
    const mode_t oldMask = umask(022);
    for (size_t length : {size_t(1), size_t(200), size_t(249), size_t(255)}) {
        for (mode_t mode : {mode_t(0600), mode_t(0644)}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, mode " + std::to_string(mode));
            TempFolder folder;
            const std::string name(length, 'p');
            const std::string path = folder / name;
            const std::string first = "first " + std::to_string(length);
            ASSERT_TRUE(lark::writeFileAtomically(path, first.data(), first.size(), mode));
            EXPECT_EQ(lark::test::readFile(path), first);
            const std::string second = "second";
            ASSERT_TRUE(lark::writeFileAtomically(path, second.data(), second.size(), mode));
            EXPECT_EQ(lark::test::readFile(path), second);
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
        }
    }
    umask(oldMask);
}

// A write that cannot finish leaves the old content and no temporary file.
TEST(AtomicFile, AFailedWriteLeavesNothingBehind) {
    TempFolder folder;
    folder.makeFolder("taken");
    const std::string bytes = "x";
    // A folder stands where the file would go: the rename fails.
    EXPECT_FALSE(lark::writeFileAtomically(folder / "taken", bytes.data(), bytes.size(), 0600));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});
    EXPECT_FALSE(lark::writeFileAtomically(folder / "missing/file", bytes.data(), bytes.size(), 0600));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});
}

// Sets the file's times the given number of seconds back.
void age(const std::string& path, int seconds) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Only the writers' temporary files go: regular files named .lark-tmp-, a
// process id and a dash (or nothing, in earlier versions), and six letters or
// digits, in the folder itself. Names that only look alike, folders, links
// (and what they point at) and files in the folders within stay.
TEST(AtomicFile, RemovesOnlyTheWritersLeftovers) {
    TempFolder folder;
    TempFolder elsewhere;
    const std::string ended = std::to_string(lark::test::endedProcessId());
    const std::set<std::string> leftovers = {".lark-tmp-" + ended + "-Ab3xY9",
                                             ".lark-tmp-" + ended + "-000000", ".lark-tmp-Ab3xY9",
                                             ".lark-tmp-zzzzzz"};
    for (const std::string& name : leftovers) {
        folder.write(name, "Password: secret");
        age(folder / name, 120);
    }
    const std::set<std::string> kept = {
        ".lark-tmp-abc",
        ".lark-tmp-abcdefg",
        ".lark-tmp-ab_cd!",
        ".lark-tmp-",
        "lark-tmp-abcdef",
        ".Lark-tmp-abcdef",
        "x.lark-tmp-abcdef",
        "settings.json",
        "settings.json.Ab3xY9",
        ".lark-tmp-0-abcdef",
        ".lark-tmp-" + ended + "abcdef",
        ".lark-tmp--abcdef",
        ".lark-tmp-99999999999-abcdef",
    };
    for (const std::string& name : kept) {
        folder.write(name, "keep");
        age(folder / name, 120);
    }
    folder.makeFolder(".lark-tmp-folder");
    folder.write("pictures/.lark-tmp-Zz9999", "in a folder within");
    age(folder / "pictures/.lark-tmp-Zz9999", 120);
    elsewhere.write("target", "pointed at");
    ASSERT_EQ(symlink((elsewhere / "target").c_str(), (folder / ".lark-tmp-link01").c_str()), 0);

    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), int(leftovers.size()));

    std::set<std::string> expected = kept;
    expected.insert({".lark-tmp-folder", "pictures", ".lark-tmp-link01"});
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_EQ(lark::test::readFile(folder / "pictures/.lark-tmp-Zz9999"), "in a folder within");
    EXPECT_EQ(lark::test::readFile(elsewhere / "target"), "pointed at");
    // Nothing is left to remove; a missing folder removes nothing.
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 0);
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder / "missing"), 0);
}

// A second program started on the same folder leaves alone what a running
// program is writing: a temporary file of a living process, and one without
// a process id that changed within the minute. The file of a writer that has
// ended goes, and so does this process's own (it writes nothing meanwhile).
TEST(AtomicFile, ARunningWritersFileStays) {
    TempFolder folder;
    std::optional<lark::test::WaitingProcess> writer(std::in_place);
    const pid_t id = writer->id();
    ASSERT_GT(id, 0);
    const std::string running = ".lark-tmp-" + std::to_string(id) + "-Run001";
    const std::string fresh = ".lark-tmp-Fresh1";
    const std::string own = ".lark-tmp-" + std::to_string(getpid()) + "-Own001";
    for (const std::string& name : {running, fresh, own}) {
        folder.write(name, "cut short");
    }
    age(folder / running, 3600);

    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 1);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{running, fresh}));

    // The same files once their writers are gone and the minute has passed.
    writer.reset();
    age(folder / fresh, 61);
    EXPECT_EQ(kill(id, 0), -1);
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 2);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

} // namespace
