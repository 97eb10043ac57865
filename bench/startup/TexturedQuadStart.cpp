// The second comparator of the start-up bench: the least a program needs to
// show one picture through SDL2, EGL and OpenGL ES 2. It makes a window and a
// context, compiles one program, uploads a 640 x 1136 RGBA texture (the
// intro slide's size; its pixels are made in memory, not decoded), clears,
// draws one textured quad over the window with premultiplied blending, as a
// sprite is drawn, swaps and quits.

#include "floor/TexturedQuad.h"

#include <cstdio>

#include <GLES2/gl2.h>
#include <SDL.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("start", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 568,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }

    TexturedQuad quad;
    if (!quad.make(640, 1136, "TexturedQuadStart")) {
        return 1;
    }

    glViewport(0, 0, 320, 568);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    quad.draw();
    SDL_GL_SwapWindow(window);

    quad.destroy();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
