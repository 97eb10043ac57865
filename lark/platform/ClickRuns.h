#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace lark {

/// Tells which presses belong to one double (or triple) click, so that the
/// later ones count as given with the first: the frame the first was given
/// in is the whole run's (SeenChanges), and what the first click changed is
/// then news to the second, which does nothing there.
///
/// SDL counts a mouse's clicks, button by button: a press with a count of 1
/// starts a run of that button of that mouse, and a later one of the run
/// counts as given with it (another button pressed in between starts or
/// ends no run of this one). Taps on a touch screen SDL does not count: a
/// finger put down within kDoubleTapMilliseconds of the last one put down,
/// in the same window and within kDoubleTapPixels of it, is the next tap of
/// its run (SDL's own double-click time and radius for a mouse).
class ClickRuns {
public:
    static constexpr uint32_t kDoubleTapMilliseconds = 500;
    static constexpr float kDoubleTapPixels = 32.0f;

    /// The frame a mouse press counts as given in: `frame` for a first
    /// click, the run's first frame for a later one.
    uint32_t mouseDown(uint32_t mouse, uint8_t button, uint8_t clicks, uint32_t frame);
    /// The frame a finger put down counts as given in: `time` is the event's
    /// time in SDL's milliseconds, (x, y) where it went down in the
    /// window's pixels.
    uint32_t fingerDown(uint32_t time, uint32_t window, float x, float y, uint32_t frame);

private:
    /// The frame of each run's first click, by mouse and button.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> _firstClicks;
    struct Tap {
        bool known = false;
        uint32_t time = 0;
        uint32_t window = 0;
        float x = 0;
        float y = 0;
        /// The frame of its run's first tap.
        uint32_t firstFrame = 0;
    };
    Tap _lastTap;
};

} // namespace lark
