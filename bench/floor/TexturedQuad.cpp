/*
 * Builds one GL ES 2 program and one texture that cover the viewport with a generated picture.
 * make compiles both shaders, binds attribute slots 0 and 1 before linking, and uploads the
 * picture. It then leaves the program, blending and client-side vertex arrays bound, so draw only
 * issues one four-vertex strip and depends on that state still being current. destroy deletes the
 * texture and program and zeroes their names.
 */
#include "TexturedQuad.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Positions pass through untransformed, so the quad's clip-space corners at plus and minus 1 fill
// the viewport.
const char* const kVertexShader = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = a_position;
    v_texCoord = a_texCoord;
}
)";

const char* const kFragmentShader = R"(
precision lowp float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// Compiles one stage and returns it whatever the result; a failure is only printed, and make's
// link check then returns false.
GLuint compile(GLenum stage, const char* source, const char* who) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "%s: a shader does not compile\n", who);
    }
    return shader;
}

// x, y, u, v of a strip over the window; the picture's top row at the top.
const GLfloat kQuad[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};

} // namespace

bool TexturedQuad::make(int width, int height, const char* who) {
    _program = glCreateProgram();
    glAttachShader(_program, compile(GL_VERTEX_SHADER, kVertexShader, who));
    glAttachShader(_program, compile(GL_FRAGMENT_SHADER, kFragmentShader, who));
    // The slots are bound before linking, so the arrays set at the end of make feed a_position at
    // 0 and a_texCoord at 1.
    glBindAttribLocation(_program, 0, "a_position");
    glBindAttribLocation(_program, 1, "a_texCoord");
    glLinkProgram(_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "%s: the program does not link\n", who);
        return false;
    }
    // Red ramps with x and green with y, with blue 200 and alpha 255. For width 640, x = 639 gives
    // 639 * 255 / 640 = 254, so red runs from 0 to 254.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p =
                &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = 200;
            p[3] = 255;
        }
    }
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "u_texture"), 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Client-side arrays read straight from the static kQuad with a 16-byte stride: the position
    // at offset 0 and the texture coordinate two floats in.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), kQuad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), kQuad + 2);
    return true;
}

void TexturedQuad::draw() const {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void TexturedQuad::destroy() {
    glDeleteTextures(1, &_texture);
    glDeleteProgram(_program);
    _texture = 0;
    _program = 0;
}
