/*
 * Builds a pass-through texture shader and an RGBA colour texture attached to a framebuffer
 * object, appending any compile, link or completeness failure to an error string instead of
 * throwing. draw maps a pixel rectangle to clip space, samples the given texture across it and
 * returns the read-back pixels. beginFrame and endFrame bracket any draw and must be paired, since
 * only endFrame rebinds the default framebuffer. A GL context must stay current for the rig's
 * whole life, because the destructor issues GL deletes.
 */
#pragma once

// Draws a texture as a quad into an RGBA framebuffer object (so alpha is kept
// as the shader wrote it) and reads the result back.

#include "support/Pixels.h"

#include <GLES2/gl2.h>

#include <string>

namespace lark::test {

class TextureDrawRig {
public:
    // The active unit and unit 0's texture binding are saved first and restored at the end; the
    // framebuffer binding is reset to 0, not restored.
    TextureDrawRig(int width, int height) : _width(width), _height(height) {
        static const char* vertexSource = "attribute vec2 a_position;\n"
                                          "attribute vec2 a_texCoord;\n"
                                          "varying vec2 v_texCoord;\n"
                                          "void main() {\n"
                                          "    v_texCoord = a_texCoord;\n"
                                          "    gl_Position = vec4(a_position, 0.0, 1.0);\n"
                                          "}\n";
        static const char* fragmentSource = "precision mediump float;\n"
                                            "varying vec2 v_texCoord;\n"
                                            "uniform sampler2D u_texture;\n"
                                            "void main() {\n"
                                            "    gl_FragColor = texture2D(u_texture, v_texCoord);\n"
                                            "}\n";
        GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
        GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
        _program = glCreateProgram();
        glAttachShader(_program, vs);
        glAttachShader(_program, fs);
        // Fixing the attribute locations before linking is what lets draw enable and point arrays
        // 0 and 1 without querying them.
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_texCoord");
        glLinkProgram(_program);
        GLint linked = 0;
        glGetProgramiv(_program, GL_LINK_STATUS, &linked);
        if (!linked) {
            _error += "link failed; ";
        }
        glDeleteShader(vs);
        glDeleteShader(fs);

        GLint oldActive = 0, oldTexture = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &oldActive);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
        glGenTextures(1, &_colour);
        glBindTexture(GL_TEXTURE_2D, _colour);
        // A null data pointer only allocates storage, so its contents are undefined until
        // beginFrame clears it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            _error += "framebuffer incomplete; ";
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
        glActiveTexture(static_cast<GLenum>(oldActive));
    }

    ~TextureDrawRig() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteTextures(1, &_colour);
        glDeleteProgram(_program);
    }

    // Empty when setup succeeded; pixels read from a rig with a non-empty error mean nothing.
    const std::string& error() const { return _error; }

    /// Clears to transparent black, then draws GL texture `name` over the
    /// rectangle (x, y, w, h) of the framebuffer, texture coordinates 0..1.
    /// The GL bindings the engine's state cache may believe in (program,
    /// active unit, texture on unit 0) are restored afterwards.
    PixelImage draw(GLuint name, int x, int y, int w, int h) {
        GLint oldProgram = 0, oldActive = 0, oldTexture = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &oldActive);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);

        beginFrame();
        // Pixel to clip mapping, e.g. _width 100, x 25, w 50 gives x0 = -0.5 and x1 = 0.5; y maps
        // the same way, so y counts up from the bottom row.
        const float x0 = 2.0f * x / _width - 1.0f, x1 = 2.0f * (x + w) / _width - 1.0f;
        const float y0 = 2.0f * y / _height - 1.0f, y1 = 2.0f * (y + h) / _height - 1.0f;
        const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        // Texture coordinate (0,0) sits at corner (x0,y0), so texture row 0 lands on framebuffer
        // row y.
        const GLfloat texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};

        glUseProgram(_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        glUniform1i(glGetUniformLocation(_program, "u_texture"), 0);
        // With no array buffer bound, the attribute pointers below read the local arrays directly,
        // which stay alive until glDrawArrays returns.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        // Strip order bottom-left, bottom-right, top-left, top-right covers the rectangle with two
        // triangles.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);

        // endFrame leaves framebuffer 0 bound, whatever was bound before draw.
        PixelImage image = endFrame();
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
        glActiveTexture(static_cast<GLenum>(oldActive));
        glUseProgram(static_cast<GLuint>(oldProgram));
        return image;
    }

    /// For draws of the test's own: binds the framebuffer object with blending
    /// off and clears it to transparent black; endFrame reads it back.
    void beginFrame() {
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glViewport(0, 0, _width, _height);
        // With blending off, the shader's alpha is stored as written rather than composited over
        // the clear.
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    PixelImage endFrame() {
        // The read must happen while the framebuffer object is still bound.
        PixelImage image = readPixels(0, 0, _width, _height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return image;
    }

private:
    GLuint compile(GLenum kind, const char* source) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // The zeroed buffer, bounded by sizeof log, keeps the message terminated even if the
            // driver writes nothing.
            char log[512] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            _error += std::string("compile failed: ") + log + "; ";
        }
        // The shader is returned even when it failed, so linking still runs and a failure there is
        // reported too.
        return shader;
    }

    int _width;
    int _height;
    GLuint _program = 0;
    GLuint _colour = 0;
    GLuint _framebuffer = 0;
    std::string _error;
};

} // namespace lark::test
