/*
 * Sets up an offscreen SDL window and GL view the way the application starts them, so tests can
 * drive the main loop and read back the pictures it presents. The constructor configures the
 * screen, builds an LKEAGLView, wraps it in a GLViewImpl and hands that to the harness's director.
 * pump, resizeWindow and drawAndCapture then run one pass of the main loop each.
 * pictureFromTopRows flips top-first readbacks into the bottom-first order PixelImage uses.
 */
#include "ViewRig.h"

#include "core/Director.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "support/GLTestContext.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace lark::test {

// Assumes rgba holds width * height * 4 bytes, since the result is sized from it. Output row y is
// copied from input row height - 1 - y, so with height 3 the rows come out in the order 2, 1, 0.
PixelImage pictureFromTopRows(int width, int height, const std::vector<uint8_t>& rgba) {
    PixelImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(rgba.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * stride,
                    rgba.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
    }
    return image;
}

// The SDL hint is set before anything can start SDL video, and the screen's size and scale are set
// before its bounds are read for the view's frame.
ViewRig::ViewRig(const ViewRigOptions& options) {
    GLTestContext::pinSystemLibraries();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    LKScreen::mainScreen()->setSize(options.width, options.height);
    LKScreen::mainScreen()->setScale(options.scale);
    const Rect frame = LKScreen::mainScreen()->getBounds();
    _view = LKEAGLView::viewWithFrame(frame, options.pixelFormat, options.depthFormat, false, false, 0);
    // If the view cannot be made, _glView stays null and valid() returns false, so tests must
    // check valid() before using the rig.
    if (!_view) {
        return;
    }
    _view->makeKeyAndVisible();
    _glView = GLViewImpl::createWithEAGLView(_view);
    director()->setGLView(_glView);
    _glView->setDesignResolutionSize(options.design.width, options.design.height, options.policy);
    pump();
}

ViewRig::~ViewRig() {
    // Ending the director ends the GL view, which takes the platform view
    // off the screen and with it the window's last hold on it.
    pump();
}

void ViewRig::pump() {
    LKRunLoop::main()->runOnce();
}

// Dereferences _view without a check, so it needs a valid rig.
void ViewRig::resizeWindow(int wide, int high) {
    SDL_SetWindowSize(_view->getWindow(), wide, high);
    pump();
}

// Only the pointer is captured, so the object at into must outlive the next swap.
void ViewRig::captureNextSwap(PixelImage* into) {
    _view->screenshotAfterNextSwap([into](int width, int height, const std::vector<uint8_t>& rgba) {
        *into = pictureFromTopRows(width, height, rgba);
    });
}

// picture is filled only if the swap callback runs during frame(); otherwise it is returned as it
// was constructed.
PixelImage ViewRig::drawAndCapture() {
    PixelImage picture;
    captureNextSwap(&picture);
    _harness.frame();
    return picture;
}

} // namespace lark::test
