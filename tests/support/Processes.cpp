#include "support/Processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lark::test {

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

WaitingProcess::WaitingProcess() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    _pid = fork();
    if (_pid == 0) {
        // Waits for the parent's end of the pipe to close.
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) < 0) {
        }
        _exit(0);
    }
    close(fds[0]);
    if (_pid < 0) {
        _pid = 0;
        close(fds[1]);
        return;
    }
    _release = fds[1];
}

WaitingProcess::~WaitingProcess() {
    if (_release >= 0) {
        close(_release);
    }
    if (_pid > 0) {
        waitpid(_pid, nullptr, 0);
    }
}

} // namespace lark::test
