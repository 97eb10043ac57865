#include "core/AtomicFile.h"
#include "core/Log.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

    // The quiet form hands the reason to its caller.
    int error = 0;
    EXPECT_FALSE(lark::writeFileAtomically(folder / "taken", bytes.data(), bytes.size(), 0600, error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(lark::writeFileAtomically(folder / "missing/file", bytes.data(), bytes.size(), 0600, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"taken"});
}

// What stands at a name, without following a link: "file", "folder",
// "link to TEXT", "character device 1:7" and so on, or "nothing".
std::string standingAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    const std::string device =
        std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    if (S_ISLNK(info.st_mode)) {
        char text[4096];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        return "link to " + std::string(text, size_t(std::max<ssize_t>(length, 0)));
    }
    return S_ISREG(info.st_mode)    ? "file"
           : S_ISDIR(info.st_mode)  ? "folder"
           : S_ISCHR(info.st_mode)  ? "character device " + device
           : S_ISBLK(info.st_mode)  ? "block device " + device
           : S_ISFIFO(info.st_mode) ? "FIFO"
           : S_ISSOCK(info.st_mode) ? "socket"
                                    : "other";
}

// The path's folder, with its slash.
std::string folderPart(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// Makes a socket's name at the path, as a listening program leaves it.
bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return made;
}

// The names of temporary files in the folder.
std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(folder)) {
        if (name.rfind(".lark-tmp-", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

// A chain of `count` links that ends at `end`: "shot" names the link
// before it, and the first one names `end`. Name, then text.
std::vector<std::pair<std::string, std::string>> chainOfLinks(int count, const std::string& end) {
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 1; i < count; ++i) {
        links.push_back({"link" + std::to_string(i), i == 1 ? end : "link" + std::to_string(i - 1)});
    }
    links.push_back({"shot", count == 1 ? end : "link" + std::to_string(count - 1)});
    return links;
}

// A path that is a link is followed, through a chain of links, absolute or
// relative, to the file at its end, which is replaced in its own folder with
// the mode asked for: the links stay as they were, and a later write goes
// the same way. A dangling link makes the file it names.
TEST(AtomicFile, ALinkIsFollowedAndTheFileItNamesIsReplacedInItsOwnFolder) {
    struct Case {
        const char* name;
        // The links made in the write's folder, in order: name, then text.
        // "@" at the start of a text or of `written` stands for the other
        // folder's path, which the links lead to.
        std::vector<std::pair<std::string, std::string>> links;
        std::string written; // where the bytes land, from the write's folder
        bool existed;        // whether a file stood there before
    };
    const Case cases[] = {
        {"a link to a file", chainOfLinks(1, "@kept"), "@kept", true},
        {"a relative link into a folder within", chainOfLinks(1, "sub/kept"), "sub/kept", true},
        {"a link to a link to a file", chainOfLinks(2, "@kept"), "@kept", true},
        {"a chain of 40 links", chainOfLinks(40, "@kept"), "@kept", true},
        {"a dangling link", chainOfLinks(1, "@new"), "@new", false},
        {"a dangling link at the end of a chain", chainOfLinks(2, "@new"), "@new", false},
    };
    const mode_t oldMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder elsewhere;
        folder.makeFolder("sub");
        auto place = [&](const std::string& text) {
            return text[0] == '@' ? elsewhere / text.substr(1) : text;
        };
        const std::string written = c.written[0] == '@' ? place(c.written) : folder / c.written;
        if (c.existed) {
            std::FILE* old = std::fopen(written.c_str(), "w");
            ASSERT_NE(old, nullptr) << written;
            std::fputs("old", old);
            std::fclose(old);
            ASSERT_EQ(chmod(written.c_str(), 0644), 0);
        }
        for (const auto& [name, text] : c.links) {
            ASSERT_EQ(symlink(place(text).c_str(), (folder / name).c_str()), 0) << name;
        }
        const std::string path = folder / "shot";
        for (const std::string bytes : {"first", "second"}) {
            ASSERT_TRUE(lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600)) << bytes;
            EXPECT_EQ(lark::test::readFile(written), bytes);
            EXPECT_EQ(standingAt(written), "file");
            EXPECT_EQ(modeOf(written), mode_t(0600));
            for (const auto& [name, text] : c.links) {
                EXPECT_EQ(standingAt(folder / name), "link to " + place(text)) << name;
            }
            EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
            EXPECT_EQ(temporaryFilesIn(folder / "sub"), std::vector<std::string>{});
            EXPECT_EQ(temporaryFilesIn(elsewhere.path()), std::vector<std::string>{});
        }
    }
    umask(oldMask);
}

// A path that names no file is refused with its reason and left as it is,
// also at the end of a link: a folder, a device, a FIFO, a socket; so is a
// chain of links that does not end, and a dangling link into a missing
// folder. No temporary file stays. The quiet form hands back the errno value
// that stands for the reason.
TEST(AtomicFile, APathThatNamesNoFileIsRefusedWithItsReasonAndLeftAsItIs) {
    using Make = std::function<bool(const std::string& at)>;
    const Make characterDevice = [](const std::string& at) {
        return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0; // as /dev/full
    };
    const Make fifo = [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0; };
    // Makes the link at the path, to "node" in the same folder, made by `make`.
    auto linkTo = [](const Make& make) {
        return [make](const std::string& at) {
            return make(folderPart(at) + "node") && symlink("node", at.c_str()) == 0;
        };
    };
    struct Case {
        const char* name;
        Make make; // makes what stands at the path
        const char* reason;
        int error;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0700) == 0; }, "Is a directory",
         EISDIR},
        {"a character device", characterDevice, "it is a character device, not a file", EINVAL},
        {"a block device",
         [](const std::string& at) { return mknod(at.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; },
         "it is a block device, not a file", EINVAL},
        {"a FIFO", fifo, "it is a FIFO, not a file", EINVAL},
        {"a socket", makeSocket, "it is a socket, not a file", EINVAL},
        {"a link to a character device", linkTo(characterDevice), "it is a character device, not a file",
         EINVAL},
        {"a link to a FIFO", linkTo(fifo), "it is a FIFO, not a file", EINVAL},
        {"a link to itself", [](const std::string& at) { return symlink("target", at.c_str()) == 0; },
         "Too many levels of symbolic links", ELOOP},
        {"a link loop",
         [](const std::string& at) {
             return symlink("other", at.c_str()) == 0 &&
                    symlink("target", (folderPart(at) + "other").c_str()) == 0;
         },
         "Too many levels of symbolic links", ELOOP},
        {"a chain of 41 links to a file",
         [](const std::string& at) {
             bool made = true;
             for (const auto& [name, text] : chainOfLinks(41, "end")) {
                 const std::string link = folderPart(at) + (name == "shot" ? "target" : name);
                 made = made && symlink(text.c_str(), link.c_str()) == 0;
             }
             return made;
         },
         "Too many levels of symbolic links", ELOOP},
        {"a dangling link into a missing folder",
         [](const std::string& at) { return symlink("missing/file", at.c_str()) == 0; },
         "No such file or directory", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("end", "never replaced"); // the end of the chain of links
        const std::string path = folder / "target";
        ASSERT_TRUE(c.make(path)) << strerror(errno);
        auto standing = [&] {
            std::vector<std::string> names;
            for (const std::string& name : namesIn(folder.path())) {
                names.push_back(name + ": " + standingAt(folder / name));
            }
            return names;
        };
        const std::vector<std::string> before = standing();

        const std::string bytes = "a frame";
        testing::internal::CaptureStdout();
        const bool written = lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(written);
        EXPECT_EQ(logged, "cannot write " + path + ": " + c.reason + "\n");
        int error = 0;
        EXPECT_FALSE(lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600, error));
        EXPECT_EQ(error, c.error) << strerror(error);

        EXPECT_EQ(standing(), before);
        EXPECT_EQ(lark::test::readFile(folder / "end"), "never replaced");
    }
}

// A new file is made only where nothing stands at its name: whatever stands
// there (a file, a folder, a link, to a file or to nothing, a FIFO, a
// socket) is left as it was, links not followed, and the answer is EEXIST.
// Where nothing stands, the file is made whole with the mode asked for. No
// temporary file stays, and nothing is logged.
TEST(AtomicFile, ANewFileIsMadeOnlyWhereNothingStands) {
    using Make = std::function<bool(const std::string& at)>;
    struct Case {
        const char* name;
        Make make; // makes what stands at the path; null: nothing
        int error; // 0: the file is made
    };
    const Case cases[] = {
        {"nothing", nullptr, 0},
        {"a file",
         [](const std::string& at) { return link((folderPart(at) + "end").c_str(), at.c_str()) == 0; },
         EEXIST},
        {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0700) == 0; }, EEXIST},
        {"a link to a file", [](const std::string& at) { return symlink("end", at.c_str()) == 0; }, EEXIST},
        {"a link to nothing", [](const std::string& at) { return symlink("missing", at.c_str()) == 0; },
         EEXIST},
        {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0; }, EEXIST},
        {"a socket", makeSocket, EEXIST},
        {"a name in a missing folder", nullptr, ENOENT},
    };
    const mode_t oldMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("end", "never replaced");
        const std::string path = c.error == ENOENT ? folder / "missing/target" : folder / "target";
        if (c.make) {
            ASSERT_TRUE(c.make(path)) << strerror(errno);
        }
        auto standing = [&] {
            std::vector<std::string> names;
            for (const std::string& name : namesIn(folder.path())) {
                names.push_back(name + ": " + standingAt(folder / name));
            }
            return names;
        };
        const std::vector<std::string> before = standing();
        const std::string bytes = "a password";
        testing::internal::CaptureStdout();
        int error = 0;
        const bool made = lark::writeNewFileAtomically(path, bytes.data(), bytes.size(), 0640, error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (c.error == 0) {
            EXPECT_TRUE(made) << strerror(error);
            EXPECT_EQ(lark::test::readFile(path), bytes);
            EXPECT_EQ(modeOf(path), 0640u);
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"end", "target"}));
        } else {
            EXPECT_FALSE(made);
            EXPECT_EQ(error, c.error) << strerror(error);
            EXPECT_EQ(standing(), before);
        }
        EXPECT_EQ(lark::test::readFile(folder / "end"), "never replaced");
        EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
    }
    umask(oldMask);
}

// Of writers that make one name at once, one alone makes it, and the file
// holds that writer's bytes: none is told it made a file another replaced.
TEST(AtomicFile, OfWritersOfOneNewNameOneAloneMakesIt) {
    constexpr int kWriters = 8;
    TempFolder folder;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = folder / ("copy" + std::to_string(round));
        std::atomic<int> waiting{kWriters};
        std::vector<int> errors(kWriters, -1);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                const std::string bytes = "writer " + std::to_string(i);
                // All start together, as far as threads can.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                int error = 0;
                errors[size_t(i)] =
                    lark::writeNewFileAtomically(path, bytes.data(), bytes.size(), 0600, error) ? 0 : error;
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        const auto winner = std::find(errors.begin(), errors.end(), 0);
        ASSERT_NE(winner, errors.end()) << "nobody made the file";
        EXPECT_EQ(std::count(errors.begin(), errors.end(), 0), 1);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), EEXIST), kWriters - 1);
        EXPECT_EQ(lark::test::readFile(path), "writer " + std::to_string(winner - errors.begin()));
    }
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{});
}

// A path may come from outside (a picture's address, a setting): the line
// that refuses it stays one line of bounded length, whatever the path holds.
TEST(AtomicFile, APathInALogLineStaysOnOneBoundedLine) {
    TempFolder folder;
    const std::string feed = folder / "line\nfeed";
    const std::string longPath = folder / (std::string(300, 'a') + "/" + std::string(300, 'b'));
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string line;
    };
    const std::string bytes = "a frame";
    const std::vector<Case> cases = {
        {"a write into a missing folder whose name holds a line feed",
         [&] { lark::writeFileAtomically(feed + "/shot", bytes.data(), bytes.size(), 0600); },
         "cannot write " + lark::shownInLog(feed + "/shot") + ": No such file or directory"},
        {"a write to a long missing path",
         [&] { lark::writeFileAtomically(longPath, bytes.data(), bytes.size(), 0600); },
         "cannot write " + lark::shownInLog(longPath) + ": File name too long"},
        {"the clean-up of a missing folder whose name holds a line feed",
         [&] { lark::removeAtomicWriteLeftovers(feed); },
         "cannot look for leftover temporary files in " + lark::shownInLog(feed) +
             ": No such file or directory"},
        {"the clean-up of a long missing folder", [&] { lark::removeAtomicWriteLeftovers(longPath); },
         "cannot look for leftover temporary files in " + lark::shownInLog(longPath) +
             ": File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        c.call();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(logged, c.line + "\n");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
        EXPECT_LT(logged.size(), lark::kShownInLogLimit + 120);
    }
}

// A child process stopped, by this process as its tracer, in the middle of a
// writeFileAtomically: at the flush of its temporary file, which is on disk,
// written and not yet renamed.
class PausedWriter {
public:
    enum State { Paused, NotTraceable, Failed, Ended };

    PausedWriter(const std::string& path, const std::string& bytes) {
        _pid = fork();
        if (_pid == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
                _exit(kNotTraceable);
            }
            raise(SIGSTOP);
            _exit(lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600) ? 0 : 1);
        }
        int status = 0;
        if (_pid < 0 || waitpid(_pid, &status, 0) != _pid) {
            return;
        }
        if (WIFEXITED(status)) {
            // Reaped: there is nothing to kill.
            _state = WEXITSTATUS(status) == kNotTraceable ? NotTraceable : Ended;
            _pid = -1;
            return;
        }
        ptrace(PTRACE_SETOPTIONS, _pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        long signal = 0;
        while (ptrace(PTRACE_SYSCALL, _pid, nullptr, signal) == 0 && waitpid(_pid, &status, 0) == _pid &&
               WIFSTOPPED(status)) {
            signal = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, _pid, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fsync) {
                _state = Paused;
                return;
            }
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            _state = Ended; // reaped: there is nothing to kill
        }
    }
    ~PausedWriter() { kill(); }
    PausedWriter(const PausedWriter&) = delete;
    PausedWriter& operator=(const PausedWriter&) = delete;

    State state() const { return _state; }
    pid_t id() const { return _pid; }

    /// Lets the write go on; true when it succeeded.
    bool finish() {
        int status = 0;
        const bool ended = _state == Paused && ptrace(PTRACE_DETACH, _pid, nullptr, 0) == 0 &&
                           waitpid(_pid, &status, 0) == _pid;
        _state = Ended;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    /// Ends the writer where it stands, as a crash would.
    void kill() {
        if (_pid > 0 && (_state == Paused || _state == Failed)) {
            ::kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        _state = Ended;
    }

private:
    static constexpr int kNotTraceable = 77;
    pid_t _pid = -1;
    State _state = Failed;
};

// What removeAtomicWriteLeftovers answers in a process that is the first of
// a process namespace of its own; kNoNamespace when none can be made.
constexpr int kNoNamespace = -1;
int removeInPidNamespace(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0) {
            _exit(255);
        }
        const pid_t first = fork();
        if (first == 0) {
            _exit(getpid() == 1 ? std::min(lark::removeAtomicWriteLeftovers(folder), 100) : 253);
        }
        int status = 0;
        _exit(first > 0 && waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                    : 254);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -2;
    }
    return WEXITSTATUS(status) == 255 ? kNoNamespace : WEXITSTATUS(status);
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

// Another process holding the lock on a temporary file is writing it, and
// the file stays whatever process id its name carries: this process's own
// (a process of another process namespace may have it), an ended process's,
// none. Once the lock is free the files go, one without a process id only
// after a minute without change.
TEST(AtomicFile, AFileWhoseLockAnotherProcessHoldsStays) {
    TempFolder folder;
    const std::string own = ".lark-tmp-" + std::to_string(getpid()) + "-Own001";
    const std::string ended = ".lark-tmp-" + std::to_string(lark::test::endedProcessId()) + "-End001";
    const std::string aged = ".lark-tmp-Aged01";
    const std::string fresh = ".lark-tmp-Fresh1";
    for (const std::string& name : {own, ended, aged, fresh}) {
        folder.write(name, "cut short");
    }
    age(folder / aged, 120);
    std::optional<lark::test::WaitingProcess> holder(
        std::in_place, std::vector<std::string>{folder / own, folder / ended, folder / aged});
    ASSERT_GT(holder->id(), 0);

    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 0);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{own, ended, aged, fresh}));

    holder.reset();
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 3);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{fresh});
    age(folder / fresh, 61);
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 1);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// A write under way in another process is left alone by the clean-up of a
// program in a process namespace of its own (where the writer's id names no
// process, and the clean-up's own id is 1) and by this process's; it then
// ends well. The file of a writer killed in the middle of its write goes.
TEST(AtomicFile, AWriteUnderWayIsLeftAloneFromAnotherProcessNamespace) {
    TempFolder folder;
    if (removeInPidNamespace(folder.path()) == kNoNamespace) {
        GTEST_SKIP() << "this machine gives no process namespace of its own";
    }
    const std::string path = folder / "login.txt";
    const std::string first = "{\"Day\":\"2026-12-14\",\"NetworkValue\":0}";
    std::optional<PausedWriter> writer(std::in_place, path, first);
    if (writer->state() == PausedWriter::NotTraceable) {
        GTEST_SKIP() << "this machine lets no process stop another";
    }
    ASSERT_EQ(writer->state(), PausedWriter::Paused);
    const std::set<std::string> underWay = namesIn(folder.path());
    ASSERT_EQ(underWay.size(), 1u);
    EXPECT_EQ(underWay.begin()->rfind(".lark-tmp-" + std::to_string(writer->id()) + "-", 0), 0u);

    EXPECT_EQ(removeInPidNamespace(folder.path()), 0);
    EXPECT_EQ(lark::removeAtomicWriteLeftovers(folder.path()), 0);
    EXPECT_EQ(namesIn(folder.path()), underWay);
    EXPECT_TRUE(writer->finish());
    EXPECT_EQ(lark::test::readFile(path), first);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"login.txt"});

    writer.emplace(path, "never written whole");
    ASSERT_EQ(writer->state(), PausedWriter::Paused);
    writer->kill();
    EXPECT_EQ(namesIn(folder.path()).size(), 2u);
    EXPECT_EQ(removeInPidNamespace(folder.path()), 1);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"login.txt"});
    EXPECT_EQ(lark::test::readFile(path), first);
}

} // namespace
