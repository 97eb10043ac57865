/*
 * Tests the XMain singleton: the quality choice and in-video flag it keeps until reset, and the
 * status bar height expressed in design units. The height test sets the platform's bar height,
 * builds a view of the screen below the bar, and reads the converted value. It sets the height
 * back to zero so later tests start without a bar.
 */
#include "state/XMain.h"

#include "ViewRig.h"
#include "platform/LKPlatformApplication.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XMain, KeepsTheQualityChoiceAndTheInVideoFlag) {
    XMain* state = XMain::getInstance();
    EXPECT_EQ(state, XMain::getInstance());
    state->setQuality(true);
    EXPECT_EQ(state->getQuality(), XMain::kQualityHigh);
    state->setQuality(false);
    EXPECT_EQ(state->getQuality(), XMain::kQualityLow);
    state->setInVideo(true);
    EXPECT_TRUE(state->isInVideo());
    state->setInVideo(false);
    EXPECT_FALSE(state->isInVideo());

    // A new launch forgets both.
    state->setQuality(true);
    state->setInVideo(true);
    // After reset the quality is none, which is distinct from low.
    state->reset();
    EXPECT_EQ(state->getQuality(), XMain::kQualityNone);
    EXPECT_FALSE(state->isInVideo());
}

TEST(XMain, TheStatusBarHeightIsInDesignUnits) {
    struct Case {
        float width, height, scale, statusBar, expected;
    };
    // The screen in points at its scale; the design is 640 wide, fixed width.
    const Case cases[] = {
        {320, 568, 1, 20, 40}, {320, 568, 2, 20, 40}, {640, 1136, 1, 20, 20},
        {320, 480, 1, 20, 40}, {320, 568, 2, 0, 0},
    };
    // A 320-point-wide screen against the 640 design gives a factor of 2, so a 20-point bar is 40
    // units at either scale. At 640 wide the same bar is 20, and a zero bar stays 0.
    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                     std::to_string(c.scale));
        platform->setStatusBarHeight(c.statusBar);
        lark::test::ViewRigOptions options;
        options.width = c.width;
        options.height = c.height - c.statusBar;
        options.scale = c.scale;
        lark::test::ViewRig rig(options);
        ASSERT_TRUE(rig.valid());
        EXPECT_NEAR(XMain::getInstance()->getStatusBarHeight(), c.expected, 0.01);
    }
    platform->setStatusBarHeight(0);
}

} // namespace
