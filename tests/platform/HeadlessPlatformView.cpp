/*
 * Gives the headless view the members that need more than one line: a shared program-wide
 * instance, buffer swaps that also count themselves, and first-responder changes kept in a public
 * flag.
 */
#include "HeadlessPlatformView.h"

namespace lark::test {

HeadlessPlatformView::HeadlessPlatformView(int widthInPixels, int heightInPixels, float contentScale)
    : _gl(64, 64), _width(widthInPixels), _height(heightInPixels), _contentScale(contentScale) {}

HeadlessPlatformView& HeadlessPlatformView::shared() {
    static HeadlessPlatformView* view = new HeadlessPlatformView(640, 1136);
    return *view;
}

void HeadlessPlatformView::swapBuffers() {
    _gl.swap();
    ++swaps;
}

bool HeadlessPlatformView::becomeFirstResponder() {
    firstResponder = true;
    return true;
}

bool HeadlessPlatformView::resignFirstResponder() {
    firstResponder = false;
    return true;
}

} // namespace lark::test
