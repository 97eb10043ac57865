#include "core/AtomicFile.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <set>
#include <string>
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
