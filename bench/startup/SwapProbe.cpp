// Preloaded into the programs the start-up bench starts: when the first
// SDL_GL_SwapWindow returns, two 8-byte values are written to the file
// descriptor named by LARK_SWAP_PROBE_FD: the monotonic clock's reading and
// the processor time of the process so far (all its threads), both in
// nanoseconds. With LARK_SWAP_PROBE_EXIT=1 the process ends right there
// (for counting its instructions up to the first frame with perf stat).
// Everything else passes straight through to SDL.

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <unistd.h>

struct SDL_Window;

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static bool reported = false;
    if (next) {
        next(window);
    }
    if (reported) {
        return;
    }
    reported = true;
    const char* quit = std::getenv("LARK_SWAP_PROBE_EXIT");
    if (quit && quit[0] == '1') {
        _exit(0);
    }
    const char* fd = std::getenv("LARK_SWAP_PROBE_FD");
    if (!fd) {
        return;
    }
    timespec now{}, processor{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor);
    const int64_t report[2] = {int64_t(now.tv_sec) * 1000000000 + now.tv_nsec,
                               int64_t(processor.tv_sec) * 1000000000 + processor.tv_nsec};
    if (write(std::atoi(fd), report, sizeof report) != sizeof report) {
        return;
    }
}
