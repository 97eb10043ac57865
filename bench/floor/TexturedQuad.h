#pragma once

#include <GLES2/gl2.h>

// The floor programs' one textured quad (StartupBench's TexturedQuadStart,
// the frame bench's FrameFloor): a GL ES 2 program that draws a picture the
// size of the window over all of it, premultiplied as a sprite is blended,
// made in the current context.
class TexturedQuad {
public:
    // The program, and a picture of width x height (gradients, opaque)
    // uploaded once, made ready to draw; false, said on standard error,
    // when the program does not link. `who` names the program in that line.
    bool make(int width, int height, const char* who);
    // Draws the quad over the viewport.
    void draw() const;
    void destroy();

private:
    GLuint _program = 0;
    GLuint _texture = 0;
};
