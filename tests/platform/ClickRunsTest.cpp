#include "platform/ClickRuns.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lark::ClickRuns;

// Each press with the frame it was taken in, and the frame it must count as
// given in: a run's later presses count as given with its first, while the
// run's presses are clicks.
TEST(ClickRuns, LaterClicksOfARunCountAsGivenWithItsFirst) {
    struct Press {
        uint32_t mouse;
        uint8_t button;
        uint8_t clicks; // as SDL counts them
        float x, y;     // where it goes down
        float upX, upY; // where it is let go
        uint32_t frame;
        uint32_t given;
    };
    const float near = ClickRuns::kClickSlop - 1;
    const float far = ClickRuns::kClickSlop + 1;
    const std::vector<Press> presses = {
        {0, 1, 1, 100, 100, 100, 100, 10, 10},        // a left click starts a run
        {0, 1, 2, 100 + near, 100, 100, 100, 14, 10}, // its second click, a little off
        {0, 3, 1, 100, 100, 100, 100, 15, 15},        // a right click between: a run of its own
        {0, 1, 3, 100, 100, 100, 100, 16, 10},        // the left's third click, still its run
        {1, 1, 2, 100, 100, 100, 100, 17, 17},        // another mouse, no first known: given now
        {0, 1, 1, 300, 300, 300, 300, 30, 30},        // a new run
        {0, 1, 2, 300 + far, 300, 300, 300, 31, 30},  // SDL's second, wherever SDL counts it
        {0, 1, 1, 500, 500, 500 - far, 500, 40, 40},  // a press let go far from where it went down:
        {0, 1, 2, 500, 500, 500, 500, 41, 41},        //   no click, so the next starts a run
        {0, 1, 3, 500, 500, 500, 500, 42, 41},        //   whose clicks go on with it
    };
    ClickRuns runs;
    for (size_t i = 0; i < presses.size(); ++i) {
        const Press& p = presses[i];
        EXPECT_EQ(runs.mouseDown(p.mouse, p.button, p.clicks, p.x, p.y, p.frame), p.given) << "press " << i;
        runs.mouseUp(p.mouse, p.button, p.upX, p.upY);
    }
}

TEST(ClickRuns, TapsNearAndSoonAfterATapGoOnWithItsRun) {
    struct Tap {
        uint32_t time;
        uint32_t window;
        float x, y;
        float upX, upY;
        uint32_t frame;
        uint32_t given;
    };
    const float near = ClickRuns::kTapSlop - 1;
    const float far = ClickRuns::kTapSlop + 1;
    const uint32_t soon = ClickRuns::kDoubleTapMilliseconds;
    const std::vector<Tap> taps = {
        {1000, 1, 100, 100, 100, 100, 50, 50},
        {1000 + soon, 1, 100 + near, 100, 100, 100, 56, 50}, // the second tap of a double tap
        {1000 + 2 * soon, 1, 100, 100, 100, 100, 70, 50},    // soon after that one: a triple tap
        {3000, 1, 100, 100, 100, 100, 90, 90},               // too late: a new run
        {3100, 1, 100 + far, 100, 100, 100, 92, 92},         // too far
        {3150, 2, 100 + far, 100, 100 + far, 100, 93, 93},   // another window
        {3200, 2, 100 + far, 100, 300, 100, 94, 93},         // near and soon, but it swipes:
        {3250, 2, 100 + far, 100, 100, 100, 95, 95},         //   the next tap starts a run
        {100, 2, 100 + far, 100, 100, 100, 96, 96},          // a time before the last: no run
    };
    ClickRuns runs;
    for (size_t i = 0; i < taps.size(); ++i) {
        const Tap& t = taps[i];
        EXPECT_EQ(runs.fingerDown(t.time, t.window, 7, t.x, t.y, t.frame), t.given) << "tap " << i;
        runs.fingerUp(7, t.upX, t.upY);
    }
}

} // namespace
