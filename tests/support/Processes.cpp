/*
 * Forks helper processes for tests. One gives a pid that has already ended, one runs work in a
 * child and returns its exit status, and one holds exclusive flock locks on files until the parent
 * destroys its WaitingProcess. Only statusOfChild bounds its wait, by the hang limit.
 */
#include "support/Processes.h"

#include "support/HangLimit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace lark::test {

// The child is reaped before returning, so the pid names no living process. A failed fork returns
// -1.
pid_t endedProcessId() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    if (pid > 0) {
        waitpid(pid, nullptr, 0);
    }
    return pid;
}

int statusOfChild(const std::function<int()>& work) {
    // Flushes before forking so buffered output is not written twice, once by each process.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int status = work();
        std::fflush(stdout);
        // _exit skips the stdio flushing inherited from the parent, hence the explicit flush
        // before it.
        _exit(status);
    }
    if (child < 0) {
        return -1;
    }
    // The child's end is what is waited for; the limit only ends a hang.
    const auto deadline = std::chrono::steady_clock::now() + hangLimit();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal, like a hang or a failed fork, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

WaitingProcess::WaitingProcess(const std::vector<std::string>& lockedFiles) {
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    _pid = fork();
    if (_pid == 0) {
        close(ready[0]);
        close(release[1]);
        for (const std::string& path : lockedFiles) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // A file that cannot be opened or is already locked ends the child with status 1
            // before it signals ready.
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
                _exit(1);
            }
        }
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) {
            _exit(1);
        }
        // Waits for the parent's end of the pipe to close.
        char gone;
        while (read(release[0], &gone, 1) < 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ssize_t n = -1;
    // The read gives 1 once the child holds every lock, or 0 when the child exited first and its
    // write end closed; EINTR retries.
    while (_pid > 0 && (n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    if (_pid < 0) {
        _pid = 0;
        close(release[1]);
        return;
    }
    _release = release[1];
    if (n != 1) {
        // The child could not lock a file and has ended.
        close(_release);
        _release = -1;
        waitpid(_pid, nullptr, 0);
        _pid = 0;
    }
}

WaitingProcess::~WaitingProcess() {
    // Closing the release pipe makes the child's read return 0, so it exits and its locks are
    // released; waitpid then reaps it.
    if (_release >= 0) {
        close(_release);
    }
    if (_pid > 0) {
        waitpid(_pid, nullptr, 0);
    }
}

} // namespace lark::test
