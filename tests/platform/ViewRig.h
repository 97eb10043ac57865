#pragma once

#include "core/ResolutionPolicy.h"
#include "core/Size.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "support/DirectorHarness.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace lark::test {

/// What the rig's platform view is made with.
struct ViewRigOptions {
    /// The screen, in points, and its scale.
    float width = 160;
    float height = 284;
    float scale = 1;
    Size design = Size(640, 1136);
    ResolutionPolicy policy = ResolutionPolicy::FixedWidth;
    std::string pixelFormat = kEAGLColorFormatRGBA8;
    GLenum depthFormat = GL_DEPTH24_STENCIL8_OES;

    /// The application's phone: 320 x 568 points at scale 1.
    static ViewRigOptions phone() {
        ViewRigOptions options;
        options.width = 320;
        options.height = 568;
        return options;
    }
};

/// The platform as the application starts it, without a display: a
/// director on a fake clock, an LKEAGLView filling the screen on SDL's
/// offscreen driver, wrapped in a GLViewImpl and installed in the director,
/// with the design resolution set. The view is shown and laid out (which
/// draws the first frame) before the test starts.
class ViewRig {
public:
    explicit ViewRig(const ViewRigOptions& options = ViewRigOptions());
    ~ViewRig();
    ViewRig(const ViewRig&) = delete;
    ViewRig& operator=(const ViewRig&) = delete;

    bool valid() const { return _view != nullptr; }
    LKEAGLView* view() const { return _view; }
    GLViewImpl* glView() const { return _glView; }
    Director* director() const { return _harness.director(); }
    DirectorHarness& harness() { return _harness; }

    /// Handles the pending platform events and layouts.
    void pump();
    /// The window given another size from outside, as an X client can where
    /// no window manager keeps it, and the change handled (pump).
    void resizeWindow(int wide, int high);
    /// Runs one main-loop pass and answers the picture it presented (after
    /// the overlays, as the swap shows it).
    PixelImage drawAndCapture();
    /// The presented picture of the next frame that something else draws.
    void captureNextSwap(PixelImage* into);

private:
    DirectorHarness _harness;
    LKEAGLView* _view = nullptr;
    GLViewImpl* _glView = nullptr;
};

/// A picture in GL order (bottom row first) from one that starts at the top.
PixelImage pictureFromTopRows(int width, int height, const std::vector<uint8_t>& rgba);

} // namespace lark::test
