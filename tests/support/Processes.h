#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace lark::test {

/// The id of a process that has ended and been reaped: no process has it
/// (until the system hands the id out again, long after a test).
pid_t endedProcessId();

/// Runs `work` in a child process forked from this one, for what must not
/// touch this process (limits it sets, descriptors it uses up, a call that
/// may hang), and answers the status the child exits with: what `work`
/// returns. -1 when the child ended by a signal, or had not ended within the
/// hang limit (it is then killed). The child's standard output is flushed
/// before it leaves, so a capture of this process's output holds it.
int statusOfChild(const std::function<int()>& work);

/// A child process that waits, doing nothing, until the object is destroyed.
/// It holds an exclusive flock on each of the files given, as a writer holds
/// it on the file it writes, from before the constructor returns.
class WaitingProcess {
public:
    explicit WaitingProcess(const std::vector<std::string>& lockedFiles = {});
    ~WaitingProcess();
    WaitingProcess(const WaitingProcess&) = delete;
    WaitingProcess& operator=(const WaitingProcess&) = delete;

    /// The child's id; 0 when it could not be started or could not lock a file.
    pid_t id() const { return _pid; }

private:
    pid_t _pid = 0;
    int _release = -1;
};

} // namespace lark::test
