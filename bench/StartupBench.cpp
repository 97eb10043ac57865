// Start-up: the time from starting a fresh process to its first presented
// frame, for a minimal SDL2 + EGL + OpenGL ES 2 program that clears and swaps
// (startup/MinimalGLStart.cpp) and for the application showing its first
// frame (`vallorin --headless --frames 1`), both on SDL's off-screen driver.
// The two are started in turn, ten times each after one warm-up start of
// both, and the figures are medians.
//
// The moment of the first frame is taken inside each process by a small
// preloaded library (startup/SwapProbe.cpp) when its first SDL_GL_SwapWindow
// returns, with the processor time the process has used by then (all its
// threads: the figure that a busy machine disturbs least); the time to the
// process's exit is shown beside them.
//
//     StartupBench [runs] [program [arguments...]]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int64_t nowNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Start {
    bool ok = false;
    double firstFrame = 0; // milliseconds from the start
    double processor = 0;  // milliseconds of processor time by the first frame
    double exit = 0;
};

const int kProbeFd = 3;

Start startOnce(const std::vector<std::string>& command) {
    Start result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) {
            environment.push_back(*e);
        }
    }
    environment.push_back("LD_PRELOAD=" LARK_SWAP_PROBE);
    environment.push_back("LARK_SWAP_PROBE_FD=" + std::to_string(kProbeFd));
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const int64_t start = nowNanoseconds();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return result;
    }
    int64_t report[2] = {0, 0}; // the first frame's moment, the processor time by then
    const bool reported = read(fds[0], report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const int64_t ended = nowNanoseconds();
    result.ok = reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.firstFrame = double(report[0] - start) / 1e6;
    result.processor = double(report[1]) / 1e6;
    result.exit = double(ended - start) / 1e6;
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", argv[0], reported ? "failed" : "presented no frame");
    }
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    if (argc > 1) {
        runs = std::max(1, std::atoi(argv[1]));
    }
    std::vector<std::string> program = {LARK_STARTUP_PROGRAM, "--headless", "--frames", "1"};
    if (argc > 2) {
        program.assign(argv + 2, argv + argc);
    }
    const std::vector<std::string> minimal = {LARK_STARTUP_MINIMAL};

    std::vector<double> minimalFrame, minimalProcessor, minimalExit, programFrame, programProcessor,
        programExit;
    for (int run = 0; run <= runs; ++run) {
        // Run 0 warms the page cache for both; the order alternates.
        for (int turn = 0; turn < 2; ++turn) {
            const bool minimalTurn = (turn == 0) == (run % 2 == 0);
            const Start s = startOnce(minimalTurn ? minimal : program);
            if (!s.ok) {
                return 1;
            }
            if (run > 0) {
                (minimalTurn ? minimalFrame : programFrame).push_back(s.firstFrame);
                (minimalTurn ? minimalProcessor : programProcessor).push_back(s.processor);
                (minimalTurn ? minimalExit : programExit).push_back(s.exit);
            }
        }
    }
    const double m = median(minimalFrame);
    const double p = median(programFrame);
    const double mp = median(minimalProcessor);
    const double pp = median(programProcessor);
    std::printf("Start to first presented frame, fresh processes, median of %d alternating starts:\n", runs);
    std::printf("  %-40s %12s %15s %10s\n", "program", "first frame", "processor time", "exit");
    std::printf("  %-40s %9.1f ms %12.1f ms %7.1f ms\n", "SDL2 + EGL + GLES2, clear and swap", m, mp,
                median(minimalExit));
    std::string name = program[0].substr(program[0].rfind('/') + 1);
    for (size_t i = 1; i < program.size(); ++i) {
        name += " " + program[i];
    }
    std::printf("  %-40s %9.1f ms %12.1f ms %7.1f ms\n", name.c_str(), p, pp, median(programExit));
    std::printf("  program / minimal: first frame %.2f, processor time %.2f\n", p / m, pp / mp);
    return 0;
}
