// Start-up: the time from starting a fresh process to its first presented
// frame, for two minimal SDL2 + EGL + OpenGL ES 2 programs, one that clears
// and swaps (startup/MinimalGLStart.cpp) and one that draws one textured
// quad of the intro slide's size (startup/TexturedQuadStart.cpp), and for the
// application showing its first frame (`vallorin --headless --frames 1`), all
// on SDL's off-screen driver. The three are started in turn, in an order that
// rotates from run to run, ten times each after one warm-up start of each
// (which also fills Mesa's shader cache for all three), and the figures are
// medians. The machine's load average is printed before and after.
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

struct Contender {
    std::string name;
    std::vector<std::string> command;
    std::vector<double> frame, processor, exit;
};

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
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
    std::string name = program[0].substr(program[0].rfind('/') + 1);
    for (size_t i = 1; i < program.size(); ++i) {
        name += " " + program[i];
    }
    std::vector<Contender> contenders = {
        {"SDL2 + EGL + GLES2, clear and swap", {LARK_STARTUP_MINIMAL}, {}, {}, {}},
        {"the same, one textured quad", {LARK_STARTUP_QUAD}, {}, {}, {}},
        {name, program, {}, {}, {}},
    };
    const double loadBefore = loadAverage();
    for (int run = 0; run <= runs; ++run) {
        // Run 0 warms the page cache and the shader cache for all; the order rotates.
        for (size_t turn = 0; turn < contenders.size(); ++turn) {
            Contender& c = contenders[(turn + size_t(run)) % contenders.size()];
            const Start s = startOnce(c.command);
            if (!s.ok) {
                return 1;
            }
            if (run > 0) {
                c.frame.push_back(s.firstFrame);
                c.processor.push_back(s.processor);
                c.exit.push_back(s.exit);
            }
        }
    }
    const double loadAfter = loadAverage();
    std::printf("Start to first presented frame, fresh processes, median of %d starts in rotating order\n"
                "(load average %.1f before, %.1f after):\n",
                runs, loadBefore, loadAfter);
    std::printf("  %-40s %12s %15s %10s\n", "program", "first frame", "processor time", "exit");
    for (const Contender& c : contenders) {
        std::printf("  %-40s %9.1f ms %12.1f ms %7.1f ms\n", c.name.c_str(), median(c.frame),
                    median(c.processor), median(c.exit));
    }
    const Contender& clear = contenders[0];
    const Contender& quad = contenders[1];
    const Contender& engine = contenders[2];
    std::printf("  program / clear only:    first frame %.2f, processor time %.2f\n",
                median(engine.frame) / median(clear.frame),
                median(engine.processor) / median(clear.processor));
    std::printf("  program / textured quad: first frame %.2f, processor time %.2f\n",
                median(engine.frame) / median(quad.frame), median(engine.processor) / median(quad.processor));
    return 0;
}
