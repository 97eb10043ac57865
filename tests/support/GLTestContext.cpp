#include "support/GLTestContext.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>

namespace lark::test {

// SDL loads D-Bus, EGL, GL ES and the Mesa driver on demand and unloads them when the last GL
// window goes, after which the blocks those libraries keep for the process
// show up as leaks from an unknown module. Keep them loaded for the life of
// the test process, so that leak checking sees them as they are.
void GLTestContext::pinSystemLibraries() {
    static const bool pinned = [] {
        for (const char* name : {"libdbus-1.so.3", "libEGL.so.1", "libGLESv2.so.2",
                                 "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
            dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        }
        return true;
    }();
    (void)pinned;
}

GLTestContext::GLTestContext(int width, int height) : _width(width), _height(height) {
    pinSystemLibraries();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _error = std::string("SDL_InitSubSystem: ") + SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("lark test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        _error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        _error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    _window = window;
    _context = context;
    makeCurrent();
}

GLTestContext::~GLTestContext() {
    if (_context) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
        SDL_DestroyWindow(static_cast<SDL_Window*>(_window));
        // The video subsystem stays up for the life of the test process: shutting
        // it down unloads the GL driver, whose process-lifetime allocations would
        // then show up as leaks with no module to name them.
    }
}

void GLTestContext::makeCurrent() {
    if (_context) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
    }
}

void GLTestContext::swap() {
    if (_window) {
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(_window));
    }
}

} // namespace lark::test
