#include "platform/ClickRuns.h"

#include <cmath>

namespace lark {

uint32_t ClickRuns::mouseDown(uint32_t mouse, uint8_t button, uint8_t clicks, uint32_t frame) {
    const auto run = _firstClicks.find({mouse, button});
    if (clicks > 1 && run != _firstClicks.end()) {
        return run->second;
    }
    // A first click, or a later one whose first was never taken here: the
    // run starts with it.
    _firstClicks[{mouse, button}] = frame;
    return frame;
}

uint32_t ClickRuns::fingerDown(uint32_t time, uint32_t window, float x, float y, uint32_t frame) {
    // Unsigned: a time before the last tap's (a clock gone back) is no run.
    const bool next = _lastTap.known && _lastTap.window == window &&
                      time - _lastTap.time <= kDoubleTapMilliseconds &&
                      std::hypot(x - _lastTap.x, y - _lastTap.y) <= kDoubleTapPixels;
    const uint32_t given = next ? _lastTap.firstFrame : frame;
    _lastTap = Tap{true, time, window, x, y, given};
    return given;
}

} // namespace lark
