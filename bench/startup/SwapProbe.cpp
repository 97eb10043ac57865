// Preloaded into the programs the start-up bench starts: when the first
// SDL_GL_SwapWindow returns, two 8-byte values are written to the file
// descriptor named by LARK_SWAP_PROBE_FD: the monotonic clock's reading and
// the processor time of the process so far (all its threads), both in
// nanoseconds. With LARK_SWAP_PROBE_EXIT=1 the process ends right there
// (for counting its instructions up to the first frame with perf stat).
// Everything else passes straight through to SDL.
//
// A program linked with SDL calls the probe's SDL_GL_SwapWindow in its
// place. The engine opens SDL itself and takes the function from it by
// dlsym, which the probe also stands in for: asked for SDL_GL_SwapWindow, it
// answers with its own and keeps SDL's. (Its dlsym looks up RTLD_NEXT from
// the probe, not from its caller; none of these programs asks for it.)

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <unistd.h>

struct SDL_Window;

namespace {

using Swap = void (*)(SDL_Window*);
using Lookup = void* (*)(void*, const char*);

// SDL's SDL_GL_SwapWindow, once a program has looked it up through dlsym.
std::atomic<Swap> g_sdlSwap{nullptr};

Lookup realLookup() {
    static const Lookup lookup = [] {
        void* found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!found) {
            found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        }
        return reinterpret_cast<Lookup>(found);
    }();
    return lookup;
}

void report() {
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
    const int64_t values[2] = {int64_t(now.tv_sec) * 1000000000 + now.tv_nsec,
                               int64_t(processor.tv_sec) * 1000000000 + processor.tv_nsec};
    if (write(std::atoi(fd), values, sizeof values) != sizeof values) {
        return;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
    static bool reported = false;
    Swap next = g_sdlSwap.load();
    if (!next) {
        const Lookup lookup = realLookup();
        next = lookup ? reinterpret_cast<Swap>(lookup(RTLD_NEXT, "SDL_GL_SwapWindow")) : nullptr;
    }
    if (next) {
        next(window);
    }
    if (!reported) {
        reported = true;
        report();
    }
}

extern "C" __attribute__((visibility("default"))) void* dlsym(void* handle, const char* name) {
    const Lookup lookup = realLookup();
    void* symbol = lookup ? lookup(handle, name) : nullptr;
    if (symbol && name && std::strcmp(name, "SDL_GL_SwapWindow") == 0 &&
        symbol != reinterpret_cast<void*>(&SDL_GL_SwapWindow)) {
        g_sdlSwap.store(reinterpret_cast<Swap>(symbol));
        return reinterpret_cast<void*>(&SDL_GL_SwapWindow);
    }
    return symbol;
}
