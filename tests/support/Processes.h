#pragma once

#include <sys/types.h>

namespace lark::test {

/// The id of a process that has ended and been reaped: no process has it
/// (until the system hands the id out again, long after a test).
pid_t endedProcessId();

/// A child process that waits, doing nothing, until the object is destroyed.
class WaitingProcess {
public:
    WaitingProcess();
    ~WaitingProcess();
    WaitingProcess(const WaitingProcess&) = delete;
    WaitingProcess& operator=(const WaitingProcess&) = delete;

    /// The child's id; 0 when it could not be started.
    pid_t id() const { return _pid; }

private:
    pid_t _pid = 0;
    int _release = -1;
};

} // namespace lark::test
