#pragma once

#include "core/Rect.h"
#include "core/Size.h"

#include <GLES2/gl2.h>

#include <memory>

namespace lark {

class GLProgram;

/// The surface a view draws on while its window has another size than the
/// view (a window resized from outside, which the view does not follow):
/// a framebuffer of the view's size in pixels, whose picture is shown in the
/// window scaled by one factor to fit it whole, centred, with black bars on
/// the axis it does not fill. Everything the view shows (the engine's frame
/// and the overlays over it) is drawn into it, so all of it keeps its place
/// and its proportions.
///
/// Its GL objects belong to the context that is current when it is made and
/// when it is destroyed.
class ScaledSurface {
public:
    /// Where a surface of `surface` pixels is shown in a window of `window`
    /// pixels: scaled by one factor to fit whole and centred, in whole
    /// window pixels, origin at the window's top left. A window of the
    /// surface's size shows it as it is. Zero when either has no area.
    static Rect fit(const Size& surface, const Size& window);

    /// A surface of `wide` × `high` pixels: a colour texture in the colour
    /// format (GL_RGB565 or GL_RGBA8_OES) and, unless `depthFormat` is 0, a
    /// depth (and stencil) buffer in that format. Null, with a log line,
    /// when the framebuffer cannot be made whole.
    static std::unique_ptr<ScaledSurface> create(int wide, int high, GLenum pixelFormat, GLenum depthFormat);
    ~ScaledSurface();
    ScaledSurface(const ScaledSurface&) = delete;
    ScaledSurface& operator=(const ScaledSurface&) = delete;

    GLuint framebuffer() const { return _framebuffer; }
    int getWidth() const { return _wide; }
    int getHeight() const { return _high; }

    /// Shows the picture in the framebuffer `window` of `windowWide` ×
    /// `windowHigh` pixels: black all over, then the picture where fit()
    /// places it. The window's framebuffer stays bound; every other GL state
    /// the engine keeps is as it was.
    void drawInto(GLuint window, int windowWide, int windowHigh);

private:
    ScaledSurface() = default;
    bool init(int wide, int high, GLenum pixelFormat, GLenum depthFormat);
    bool prepareProgram();

    int _wide = 0;
    int _high = 0;
    GLuint _framebuffer = 0;
    GLuint _texture = 0;
    GLuint _depthBuffer = 0;
    GLProgram* _program = nullptr;
    bool _programRefused = false;
};

} // namespace lark
