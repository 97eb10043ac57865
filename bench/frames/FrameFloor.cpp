// The floor of the frame bench: the least a frame costs through the same
// SDL2, EGL and OpenGL ES 2 stack as the application's window. A window of
// the size asked for (in pixels), the surface made with the attributes the
// engine asks for, the swap not waiting for the display; each frame takes
// the window's pending events, clears and draws one textured quad over the
// whole window (a picture of the window's size, uploaded once, blended
// premultiplied as a sprite is drawn) and swaps. After a few frames to warm
// up, FRAMES frames are drawn back to back:
//
//     FrameFloor WIDTH HEIGHT FRAMES
//
// Prints "renderer NAME" and "floor " + FrameSummary::line(): each frame's
// time from its start to the return of its swap, and the main thread's
// processor time over the frames.

#include "FrameSummary.h"
#include "floor/TexturedQuad.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kWarmUpFrames = 10;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const int width = argc > 3 ? std::atoi(argv[1]) : 0;
    const int height = argc > 3 ? std::atoi(argv[2]) : 0;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 0;
    if (width <= 0 || height <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: FrameFloor WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "FrameFloor: %s\n", SDL_GetError());
        return 1;
    }
    // The attributes the engine's view asks for on a display, before its window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "FrameFloor: no GL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    SDL_ShowWindow(window);

    TexturedQuad quad;
    if (!quad.make(width, height, "FrameFloor")) {
        return 1;
    }

    std::vector<double> times;
    double cpuStart = 0;
    for (int frame = -kWarmUpFrames; frame < frames; ++frame) {
        if (frame == 0) {
            cpuStart = threadCpuMs();
        }
        const double start = nowMs();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        quad.draw();
        SDL_GL_SwapWindow(window);
        if (frame >= 0) {
            times.push_back(nowMs() - start);
        }
    }
    const double cpu = threadCpuMs() - cpuStart;
    std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("floor %s\n", FrameSummary::of(times, cpu, -1).line().c_str());

    quad.destroy();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
