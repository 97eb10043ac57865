/*
 * Creates and owns an SDL OpenGL ES 2 context for a window, and the framebuffer the engine draws
 * into. create runs init, which makes the context current and may generate a framebuffer object
 * with a colour renderbuffer; storage comes later. On each layout, resizeFromLayer sizes the
 * window's buffers, picks either the window framebuffer or a ScaledSurface, and leaves that
 * surface bound. Each frame, drawSurfaceIntoWindow copies a scaled surface into the window, then
 * presentRenderbuffer swaps and binds the surface again. The destructor deletes the GL objects
 * while the context is current.
 */
#include "platform/LKES2Renderer.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "platform/LKGLError.h"
#include "platform/libraries/SDLLibrary.h"
#include "rendering/GLStateCache.h"

#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>

namespace lark {

namespace {

// GL_MAX_SAMPLES (the same value as GL_MAX_SAMPLES_APPLE and _EXT).
constexpr GLenum kMaxSamples = 0x8D57;
} // namespace

// A failed allocation or a failed init gives null. On a failed init the unique_ptr runs the
// destructor, which deletes any context init already made.
std::unique_ptr<LKES2Renderer> LKES2Renderer::create(SDL_Window* window, GLenum depthFormat,
                                                     GLenum pixelFormat, bool multiSampling,
                                                     unsigned requestedSamples, bool ownFramebuffer) {
    std::unique_ptr<LKES2Renderer> renderer(new (std::nothrow) LKES2Renderer());
    if (!renderer ||
        !renderer->init(window, depthFormat, pixelFormat, multiSampling, requestedSamples, ownFramebuffer)) {
        return nullptr;
    }
    return renderer;
}

bool LKES2Renderer::init(SDL_Window* window, GLenum depthFormat, GLenum pixelFormat, bool multiSampling,
                         unsigned requestedSamples, bool ownFramebuffer) {
    if (!SDLLibrary::shared().open()) {
        return false;
    }
    _window = window;
    // A null window takes the same failure path as a context SDL refuses.
    _context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!_context) {
        log("LKES2Renderer: no OpenGL ES 2 context: %s", SDL_GetError());
        return false;
    }
    if (!makeCurrent()) {
        log("LKES2Renderer: the OpenGL ES 2 context cannot be made current: %s", SDL_GetError());
        return false;
    }
    // The frame clock paces the frames; the swap never waits for the display.
    SDL_GL_SetSwapInterval(0);
    // Whatever the state cache remembers belongs to an earlier context.
    GLStateCache::resetForNewContext();

    _depthFormat = depthFormat;
    _pixelFormat = pixelFormat;
    _multiSampling = multiSampling;
    _ownFramebuffer = ownFramebuffer;

    // Only names are made here; resizeFromLayer gives the colour renderbuffer its storage. A name
    // that fails is logged, but init goes on.
    if (_ownFramebuffer) {
        glGenFramebuffers(1, &_defaultFramebuffer);
        if (!_defaultFramebuffer) {
            log("Can't create default frame buffer");
        }
        glGenRenderbuffers(1, &_colorRenderbuffer);
        if (!_colorRenderbuffer) {
            log("Can't create default render buffer");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
        // The colour renderbuffer is attached once here; later resizes only reallocate its
        // storage.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorRenderbuffer);
    }

    if (_multiSampling) {
        GLint maxSamples = 0;
        glGetIntegerv(kMaxSamples, &maxSamples);
        glGetError(); // a context without the query answers with an error, not a number
        // Negative answers count as 0. Example: 8 requested with a maximum of 4 gives 4; a query
        // that failed leaves 0 and gives 0.
        _samplesToUse = std::min(requestedSamples, static_cast<unsigned>(std::max(maxSamples, 0)));
        // The sample count is still kept, but an own framebuffer never multisamples.
        if (_ownFramebuffer) {
            log("LKES2Renderer: multisampling needs a window on a display; drawing without it");
            _multiSampling = false;
        }
    }

    // A GL error left by setup is logged; it does not fail init.
    LKCheckGLError("LKES2Renderer::init", __LINE__);
    return true;
}

LKES2Renderer::~LKES2Renderer() {
    if (!_context) {
        return;
    }
    // The deletes below act on the current context, so this one is made current first, and the
    // scaled surface goes while it still is.
    makeCurrent();
    _scaled.reset();
    if (_defaultFramebuffer) {
        glDeleteFramebuffers(1, &_defaultFramebuffer);
    }
    if (_msaaFramebuffer) {
        glDeleteFramebuffers(1, &_msaaFramebuffer);
    }
    for (GLuint* buffer : {&_colorRenderbuffer, &_depthBuffer, &_msaaColorbuffer}) {
        if (*buffer) {
            glDeleteRenderbuffers(1, buffer);
        }
    }
    // Only a context that is still current is released, so a different current context is left
    // alone.
    if (SDL_GL_GetCurrentContext() == _context) {
        SDL_GL_MakeCurrent(_window, nullptr);
    }
    SDL_GL_DeleteContext(_context);
}

bool LKES2Renderer::makeCurrent() {
    return _context && SDL_GL_MakeCurrent(_window, _context) == 0;
}

bool LKES2Renderer::resizeFromLayer(int surfaceWide, int surfaceHigh) {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(_window, &width, &height);
    // Without an own framebuffer this name is 0, the window's framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    if (_ownFramebuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, _pixelFormat, width, height);
        // The size is read back, so the window size is what GL actually allocated.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &_windowWidth);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &_windowHeight);
    } else {
        _windowWidth = width;
        _windowHeight = height;
    }

    LKCheckGLError("LKES2Renderer::resizeFromLayer", __LINE__);

    // The depth buffer is made once and reallocated to the window's size on every resize. A packed
    // depth-stencil format is also attached as the stencil buffer.
    if (_ownFramebuffer && _depthFormat) {
        if (!_depthBuffer) {
            glGenRenderbuffers(1, &_depthBuffer);
            if (!_depthBuffer) {
                log("Can't create depth buffer");
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, _depthFormat, _windowWidth, _windowHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        if (_depthFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        }
        // Leaves the colour renderbuffer bound, as it is when there is no depth buffer.
        glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    }

    LKCheckGLError("LKES2Renderer::resizeFromLayer", __LINE__);

    // The surface: the window's framebuffer while the window has the view's
    // size, else one of the view's size shown scaled in the window. One that
    // cannot be made leaves the engine drawing into the window as it is.
    if (surfaceWide == _windowWidth && surfaceHigh == _windowHeight) {
        _scaled.reset();
    } else if (!_scaled || _scaled->getWidth() != surfaceWide || _scaled->getHeight() != surfaceHigh) {
        _scaled.reset();
        // A null result falls back to the window's framebuffer and the window's sizes below.
        _scaled = ScaledSurface::create(surfaceWide, surfaceHigh, _pixelFormat, _depthFormat);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _scaled ? _scaled->framebuffer() : _defaultFramebuffer);
    _backingWidth = _scaled ? surfaceWide : _windowWidth;
    _backingHeight = _scaled ? surfaceHigh : _windowHeight;

    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log("LKES2Renderer: the framebuffer of %d x %d pixels is not complete", _backingWidth,
            _backingHeight);
        return false;
    }
    return true;
}

void LKES2Renderer::drawSurfaceIntoWindow() {
    if (_scaled) {
        _scaled->drawInto(_defaultFramebuffer, _windowWidth, _windowHeight);
    }
}

void LKES2Renderer::presentRenderbuffer() {
    SDL_GL_SwapWindow(_window);
    if (_scaled) {
        // drawSurfaceIntoWindow left the window framebuffer bound; the engine's next frame needs
        // the surface again.
        glBindFramebuffer(GL_FRAMEBUFFER, _scaled->framebuffer());
    }
}

std::string LKES2Renderer::description() const {
    // The address is cast to unsigned, so on a 64-bit build only its low 32 bits are printed.
    return formatString("<LKES2Renderer = %08X | size = %ix%i>",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), _backingWidth,
                        _backingHeight);
}

} // namespace lark
