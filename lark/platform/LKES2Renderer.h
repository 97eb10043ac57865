#pragma once

#include "core/Size.h"
#include "platform/ScaledSurface.h"

#include <GLES2/gl2.h>

#include <memory>
#include <string>

struct SDL_Window;

namespace lark {

/// Owns the OpenGL ES 2 context of a platform view's window and the
/// framebuffer the engine draws into. On a window of a display that is the
/// window's own framebuffer (0), whose colour, depth and stencil buffers
/// come with the window surface. Without a display (SDL's offscreen driver)
/// the surface cannot follow the window's size, so the renderer makes its
/// own framebuffer object: a colour renderbuffer in the view's colour format
/// and a depth (and stencil) renderbuffer in its depth format, both sized to
/// the window on every layout.
///
/// The engine draws on a surface of the view's size. While the window has
/// that size, the surface is the window's framebuffer. A window of another
/// size (resized from outside; the view keeps its size) shows the surface
/// scaled to fit, centred, with black bars: the engine then draws into a
/// ScaledSurface, which the present copies into the window's framebuffer.
///
/// Multisampling comes with the window surface; it is not available without
/// a display, nor on a scaled surface.
class LKES2Renderer {
public:
    /// Makes the context on the window, makes it current and prepares the
    /// framebuffer (no storage yet: the first resize gives it). The window
    /// was made with an OpenGL ES 2 context asked for (the view's surface
    /// attributes). Null, with a log line, when the context cannot be made
    /// or made current.
    static std::unique_ptr<LKES2Renderer> create(SDL_Window* window, GLenum depthFormat, GLenum pixelFormat,
                                                 bool multiSampling, unsigned requestedSamples,
                                                 bool ownFramebuffer);
    ~LKES2Renderer();
    LKES2Renderer(const LKES2Renderer&) = delete;
    LKES2Renderer& operator=(const LKES2Renderer&) = delete;

    /// Sizes the window's framebuffer to the window in pixels, and the
    /// surface the engine draws on to `surfaceWide` × `surfaceHigh` pixels
    /// (the view's size); reads the sizes back and leaves the surface bound.
    /// Answers whether the surface's framebuffer is complete.
    bool resizeFromLayer(int surfaceWide, int surfaceHigh);
    /// Puts the finished surface into the window's framebuffer, scaled to
    /// fit, when the window has another size (nothing to do otherwise), and
    /// leaves the window's framebuffer bound: a read-back then reads what the
    /// window shows.
    void drawSurfaceIntoWindow();
    /// Shows the finished frame (the window's buffer swap), then binds the
    /// surface again for the next frame.
    void presentRenderbuffer();
    bool makeCurrent();

    /// The GL context (SDL_GLContext), opaque.
    void* context() const { return _context; }
    /// The size in pixels of the surface the engine draws on.
    Size backingSize() const {
        return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight));
    }
    int getBackingWidth() const { return _backingWidth; }
    int getBackingHeight() const { return _backingHeight; }
    /// The size in pixels of the window's framebuffer.
    int getWindowWidth() const { return _windowWidth; }
    int getWindowHeight() const { return _windowHeight; }
    GLuint colorRenderBuffer() const { return _colorRenderbuffer; }
    GLuint defaultFrameBuffer() const { return _defaultFramebuffer; }
    GLuint msaaFrameBuffer() const { return _msaaFramebuffer; }
    GLuint msaaColorBuffer() const { return _msaaColorbuffer; }
    GLuint depthBuffer() const { return _depthBuffer; }
    GLenum getDepthFormat() const { return _depthFormat; }
    GLenum getPixelFormat() const { return _pixelFormat; }
    unsigned getSamplesToUse() const { return _samplesToUse; }
    bool isMultiSampling() const { return _multiSampling; }
    /// Whether the renderer draws into its own framebuffer object.
    bool usesOwnFramebuffer() const { return _ownFramebuffer; }
    /// "<LKES2Renderer = %08X | size = %ix%i>" with the object's address and the backing size.
    std::string description() const;

private:
    LKES2Renderer() = default;
    bool init(SDL_Window* window, GLenum depthFormat, GLenum pixelFormat, bool multiSampling,
              unsigned requestedSamples, bool ownFramebuffer);

    SDL_Window* _window = nullptr;
    int _backingWidth = 0;
    int _backingHeight = 0;
    unsigned _samplesToUse = 0;
    bool _multiSampling = false;
    GLenum _depthFormat = 0;
    GLenum _pixelFormat = 0;
    GLuint _defaultFramebuffer = 0;
    GLuint _colorRenderbuffer = 0;
    GLuint _depthBuffer = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorbuffer = 0;
    void* _context = nullptr;
    bool _ownFramebuffer = false;
    int _windowWidth = 0;
    int _windowHeight = 0;
    /// The surface while the window has another size than the view.
    std::unique_ptr<ScaledSurface> _scaled;
};

} // namespace lark
