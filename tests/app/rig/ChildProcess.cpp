/*
 * Runs a program as a child process, most often this same test binary with one gtest filter, and
 * collects how it ended and everything it wrote. Each public runner goes through one fork-and-exec
 * routine. In the child, standard output and standard error share one pipe unless redirected to
 * files, and the extra environment is set. The child also gets SIGXFSZ at its default action, an
 * empty signal mask and, optionally, an RLIMIT_FSIZE cap. The parent drains the pipe without
 * blocking, polls for the child's end and kills it at the deadline.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <sstream>
#include <thread>
#include <vector>

namespace vallorin::test {

// Entries are split on "|", and one without "=" gets an empty value: "A=1|B" gives (A, "1") and
// (B, ""). The entries of more come last, and the child applies setenv in order with overwrite, so
// they win over an earlier entry of the same name.
ChildEnvironment environmentList(const std::string& entries, const ChildEnvironment& more) {
    ChildEnvironment env;
    std::istringstream list(entries);
    for (std::string entry; std::getline(list, entry, '|');) {
        const size_t equals = entry.find('=');
        env.push_back({entry.substr(0, equals), equals == std::string::npos ? "" : entry.substr(equals + 1)});
    }
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

std::vector<std::string> linesWith(const std::string& output, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

ChildResult runChildTest(const std::string& test, const ChildEnvironment& env, int seconds) {
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it. On failure the default
    // result reports no exit and status -1.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return ChildResult();
    }
    self[length] = '\0';
    return runProgram({self, "--gtest_filter=" + test}, env, seconds);
}

namespace {

// Points the descriptor at the file at `path` (opened for writing), when given.
bool redirect(int fd, const std::string& path) {
    if (path.empty()) {
        return true;
    }
    // The file is truncated and made owner-only.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool done = file >= 0 && dup2(file, fd) == fd;
    // If open returned fd itself, dup2 did nothing and the file is now the stream, so it must stay
    // open.
    if (file >= 0 && file != fd) {
        close(file);
    }
    return done;
}

ChildResult run(const std::vector<std::string>& command, const ChildEnvironment& env, int seconds,
                long fileSizeLimit, const std::string& standardOutput = "",
                const std::string& standardError = "") {
    ChildResult result;
    if (command.empty()) {
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        // execv wants non-const pointers; the strings in command outlive the exec.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Both streams feed one pipe, so the output holds them interleaved in the order they were
        // written. redirect may then point either one at a file.
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (!redirect(STDOUT_FILENO, standardOutput) || !redirect(STDERR_FILENO, standardError)) {
            // Statuses 125, 126 and 127 tell a failed redirect, a failed size limit and a failed
            // exec apart in the result.
            _exit(125);
        }
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // As a shell starts a program: the test runner may have ignored or
        // blocked signals, and an ignored SIGXFSZ would hide a program that
        // dies of its file-size limit.
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (fileSizeLimit >= 0 && !limitWrittenFileSize(fileSizeLimit)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return result;
    }
    // Non-blocking, so the inner read loop returns once the pipe is empty, and the loop can go on
    // to poll waitpid and the deadline.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    bool ended = false;
    char buffer[4096];
    while (true) {
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
            result.output.append(buffer, size_t(got));
        }
        if (ended) {
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            // Reaping comes before the final drain, so bytes written just before the exit are
            // still collected.
            continue; // one more read for what is left in the pipe
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A killed child is reaped, and its result keeps exited false, status -1 and signal 0,
            // with "[timed out]" added to the output.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(pipeEnds[0]);
            result.output += "\n[timed out]";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(pipeEnds[0]);
    result.exited = WIFEXITED(status);
    // Status is -1 for a child ended by a signal, whose number goes into signal.
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace

ChildResult runProgram(const std::vector<std::string>& command, const ChildEnvironment& env, int seconds) {
    return run(command, env, seconds, -1);
}

ChildResult runProgramWithStreams(const std::vector<std::string>& command, const ChildEnvironment& env,
                                  const std::string& standardOutput, const std::string& standardError,
                                  int seconds) {
    return run(command, env, seconds, -1, standardOutput, standardError);
}

ChildResult runProgramWithFileSizeLimit(const std::vector<std::string>& command, const ChildEnvironment& env,
                                        long fileSizeLimit, int seconds) {
    return run(command, env, seconds, fileSizeLimit);
}

bool limitWrittenFileSize(long bytes) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace vallorin::test
