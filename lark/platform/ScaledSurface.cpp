#include "platform/ScaledSurface.h"

#include "core/Log.h"
#include "platform/LKGLError.h"
#include "platform/SavedGLState.h"
#include "rendering/GLProgram.h"
#include "rendering/GLStateCache.h"
#include "rendering/Shaders.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace lark {

namespace {

// The picture is copied as it is, alpha included: the window shows the same
// pixels as when the engine draws into it straight.
const char* const kFragmentShader = R"(
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

} // namespace

Rect ScaledSurface::fit(const Size& surface, const Size& window) {
    if (!(surface.width > 0) || !(surface.height > 0) || !(window.width > 0) || !(window.height > 0)) {
        return Rect::ZERO;
    }
    const float scale = std::min(window.width / surface.width, window.height / surface.height);
    // Whole pixels, never more than the window: the picture's edges fall on
    // the window's pixel edges.
    const float wide = std::clamp(std::round(surface.width * scale), 1.0f, window.width);
    const float high = std::clamp(std::round(surface.height * scale), 1.0f, window.height);
    return Rect(std::floor((window.width - wide) / 2), std::floor((window.height - high) / 2), wide, high);
}

std::unique_ptr<ScaledSurface> ScaledSurface::create(int wide, int high, GLenum pixelFormat,
                                                     GLenum depthFormat) {
    std::unique_ptr<ScaledSurface> surface(new (std::nothrow) ScaledSurface());
    if (!surface || !surface->init(wide, high, pixelFormat, depthFormat)) {
        return nullptr;
    }
    return surface;
}

bool ScaledSurface::init(int wide, int high, GLenum pixelFormat, GLenum depthFormat) {
    if (wide <= 0 || high <= 0) {
        log("ScaledSurface: a surface of %d x %d pixels is refused", wide, high);
        return false;
    }
    _wide = wide;
    _high = high;
    glGenFramebuffers(1, &_framebuffer);
    glGenTextures(1, &_texture);
    if (!_framebuffer || !_texture) {
        log("ScaledSurface: no framebuffer for a surface of %d x %d pixels", wide, high);
        return false;
    }
    GLStateCache::bindTexture2D(_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (pixelFormat == GL_RGB565) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, wide, high, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wide, high, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLStateCache::bindTexture2D(0);

    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
    if (depthFormat) {
        glGenRenderbuffers(1, &_depthBuffer);
        if (!_depthBuffer) {
            log("ScaledSurface: no depth buffer for a surface of %d x %d pixels", wide, high);
            return false;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, wide, high);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        if (depthFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        }
    }
    LKCheckGLError("ScaledSurface::init", __LINE__);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log("ScaledSurface: the framebuffer of %d x %d pixels is not complete", wide, high);
        return false;
    }
    return true;
}

ScaledSurface::~ScaledSurface() {
    if (_program) {
        _program->release();
    }
    if (_texture) {
        GLStateCache::deleteTexture(_texture);
    }
    if (_depthBuffer) {
        glDeleteRenderbuffers(1, &_depthBuffer);
    }
    if (_framebuffer) {
        glDeleteFramebuffers(1, &_framebuffer);
    }
}

bool ScaledSurface::prepareProgram() {
    if (_program || _programRefused) {
        return _program != nullptr;
    }
    // Held from the start, never autoreleased: the program must go while
    // its context is current, with the surface.
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        log("ScaledSurface: no memory for the program");
        _programRefused = true;
        return false;
    }
    if (!program->initWithSources(shaders::clipSpaceTextureVert, kFragmentShader) ||
        !program->linkProgram()) {
        // Said once where it failed; the window shows black from then on.
        program->release();
        _programRefused = true;
        return false;
    }
    _program = program;
    return true;
}

void ScaledSurface::drawInto(GLuint window, int windowWide, int windowHigh) {
    glBindFramebuffer(GL_FRAMEBUFFER, window);
    if (windowWide <= 0 || windowHigh <= 0) {
        return;
    }

    // The engine's state around the copy is put back as the function ends.
    const SavedGLState saved;

    glViewport(0, 0, windowWide, windowHigh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const Rect place = fit(Size(static_cast<float>(_wide), static_cast<float>(_high)),
                           Size(static_cast<float>(windowWide), static_cast<float>(windowHigh)));
    if (place.size.width > 0 && prepareProgram()) {
        // GL counts rows from the bottom; the placement from the top.
        glViewport(static_cast<GLint>(place.origin.x),
                   static_cast<GLint>(windowHigh - place.origin.y - place.size.height),
                   static_cast<GLsizei>(place.size.width), static_cast<GLsizei>(place.size.height));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        _program->use();
        GLStateCache::setBlendFunc(GL_ONE, GL_ZERO);
        GLStateCache::bindTexture2D(_texture);
        GLStateCache::enableVertexAttribArrays((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                               (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
        // The whole viewport, as a strip from the bottom left; the texture's
        // rows run from the bottom too.
        static const GLfloat kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat kTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The engine draws into the texture next: it is bound nowhere then.
        GLStateCache::bindTexture2D(0);
    }

    LKCheckGLError("ScaledSurface::drawInto", __LINE__);
}

} // namespace lark
