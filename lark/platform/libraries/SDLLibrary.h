#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <SDL2/SDL.h>

// Every function of the library that the engine calls.
#define LARK_SDL_FUNCTIONS(F)                                                                                \
    F(SDL_SetHint)                                                                                           \
    F(SDL_InitSubSystem)                                                                                     \
    F(SDL_QuitSubSystem)                                                                                     \
    F(SDL_GetHint)                                                                                           \
    F(SDL_GetError)                                                                                          \
    F(SDL_StopTextInput)                                                                                     \
    F(SDL_PollEvent)                                                                                         \
    F(SDL_WaitEventTimeout)                                                                                  \
    F(SDL_Delay)                                                                                             \
    F(SDL_GetCurrentVideoDriver)                                                                             \
    F(SDL_GL_SetAttribute)                                                                                   \
    F(SDL_GL_LoadLibrary)                                                                                    \
    F(SDL_GL_UnloadLibrary)                                                                                  \
    F(SDL_CreateWindow)                                                                                      \
    F(SDL_GetWindowID)                                                                                       \
    F(SDL_GetWindowSize)                                                                                     \
    F(SDL_SetWindowSize)                                                                                     \
    F(SDL_SetWindowTitle)                                                                                    \
    F(SDL_ShowWindow)                                                                                        \
    F(SDL_HideWindow)                                                                                        \
    F(SDL_DestroyWindow)                                                                                     \
    F(SDL_GL_GetProcAddress)                                                                                 \
    F(SDL_StartTextInput)                                                                                    \
    F(SDL_GL_CreateContext)                                                                                  \
    F(SDL_GL_MakeCurrent)                                                                                    \
    F(SDL_GL_GetCurrentContext)                                                                              \
    F(SDL_GL_DeleteContext)                                                                                  \
    F(SDL_GL_SetSwapInterval)                                                                                \
    F(SDL_GL_GetDrawableSize)                                                                                \
    F(SDL_GL_SwapWindow)

namespace lark {

LARK_SDL_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// SDL, opened instead of linked (lark/CMakeLists.txt) by the application as
/// it starts, before anything else of SDL is called. Figures:
/// bench/RESULTS.md, "SDL opened on demand".
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class SDLLibrary : public SharedLibrary {
public:
    static SDLLibrary& shared();

private:
    SDLLibrary();
};

} // namespace lark
