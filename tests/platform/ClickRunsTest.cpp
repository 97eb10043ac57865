#include "platform/ClickRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::ClickRuns;

// Each press with the frame it was taken in, and the frame it must count as
// given in: a run's later presses count as given with its first.
TEST(ClickRuns, LaterPressesOfARunCountAsGivenWithItsFirst) {
    struct Mouse {
        uint32_t mouse;
        uint8_t button;
        uint8_t clicks;
        uint32_t frame;
        uint32_t given;
    };
    const std::vector<Mouse> presses = {
        {0, 1, 1, 10, 10}, // a left click starts a run
        {0, 1, 2, 14, 10}, // its second click
        {0, 3, 1, 15, 15}, // a right click between: a run of its own
        {0, 1, 3, 16, 10}, // the left's third click is still the left's run
        {1, 1, 2, 17, 17}, // another mouse's second click, no run of its own known: as given
        {0, 1, 1, 30, 30}, // a new run
        {0, 1, 2, 31, 30},
    };
    ClickRuns runs;
    for (size_t i = 0; i < presses.size(); ++i) {
        const Mouse& p = presses[i];
        EXPECT_EQ(runs.mouseDown(p.mouse, p.button, p.clicks, p.frame), p.given) << "press " << i;
    }

    struct Tap {
        uint32_t time;
        uint32_t window;
        float x, y;
        uint32_t frame;
        uint32_t given;
    };
    const std::vector<Tap> taps = {
        {1000, 1, 100, 100, 50, 50},
        {1200, 1, 110, 120, 56, 50}, // near, soon: the second tap of a double tap
        {1650, 1, 100, 100, 70, 50}, // soon after that one: a triple tap
        {2200, 1, 100, 100, 90, 90}, // too late: a new run
        {2300, 1, 160, 100, 92, 92}, // too far
        {2350, 2, 160, 100, 93, 93}, // another window
        {2400, 2, 160 + ClickRuns::kDoubleTapPixels, 100, 94, 93},
        {2400 + ClickRuns::kDoubleTapMilliseconds + 1, 2, 192, 100, 95, 95},
        {100, 2, 192, 100, 96, 96}, // a time before the last: no run
    };
    for (size_t i = 0; i < taps.size(); ++i) {
        const Tap& t = taps[i];
        EXPECT_EQ(runs.fingerDown(t.time, t.window, t.x, t.y, t.frame), t.given) << "tap " << i;
    }
}

} // namespace
