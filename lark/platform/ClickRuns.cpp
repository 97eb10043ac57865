#include "platform/ClickRuns.h"

#include <cmath>

namespace lark {

bool ClickRuns::continues(const Run& run) {
    return run.known && run.clicks;
}

bool ClickRuns::continues(const Run& run, float x, float y, float slop) {
    return continues(run) && std::hypot(x - run.firstX, y - run.firstY) <= slop;
}

ClickRuns::Run ClickRuns::startingAt(uint32_t frame, float x, float y) {
    Run run;
    run.known = true;
    run.firstFrame = frame;
    run.firstX = run.downX = x;
    run.firstY = run.downY = y;
    return run;
}

void ClickRuns::released(Run& run, float x, float y, float slop) {
    run.clicks = run.clicks && std::hypot(x - run.downX, y - run.downY) <= slop;
}

uint32_t ClickRuns::mouseDown(uint32_t mouse, uint8_t button, uint8_t clicks, float x, float y,
                              uint32_t frame) {
    Run& run = _mouseRuns[{mouse, button}];
    // A later click of SDL's count (which reaches as far as SDL's radius)
    // whose first was taken here, and which follows clicks, goes on with the
    // run; anything else starts one.
    if (clicks > 1 && continues(run)) {
        run.downX = x;
        run.downY = y;
        return run.firstFrame;
    }
    run = startingAt(frame, x, y);
    return frame;
}

void ClickRuns::mouseUp(uint32_t mouse, uint8_t button, float x, float y) {
    const auto run = _mouseRuns.find({mouse, button});
    if (run != _mouseRuns.end()) {
        released(run->second, x, y, kClickSlop);
    }
}

uint32_t ClickRuns::fingerDown(uint32_t time, uint32_t window, int64_t finger, float x, float y,
                               uint32_t frame) {
    // Unsigned: a time before the last tap's (a clock gone back) is no run.
    if (_taps.window == window && time - _taps.time <= kDoubleTapMilliseconds &&
        continues(_taps, x, y, kTapSlop)) {
        _taps.time = time;
        _taps.finger = finger;
        _taps.downX = x;
        _taps.downY = y;
        return _taps.firstFrame;
    }
    TapRun run;
    static_cast<Run&>(run) = startingAt(frame, x, y);
    run.time = time;
    run.window = window;
    run.finger = finger;
    _taps = run;
    return frame;
}

void ClickRuns::fingerUp(int64_t finger, float x, float y) {
    if (_taps.known && _taps.finger == finger) {
        released(_taps, x, y, kTapSlop);
    }
}

} // namespace lark
