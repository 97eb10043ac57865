#include "state/XMain.h"
#include "app/RunOptions.h"

#include "ViewRig.h"
#include "platform/LKPlatformApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Arguments it can take, read into their fields; the others refused with
// what is wrong with them.
TEST(RunOptions, ReadsTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        // Empty: taken; otherwise what the refusal says.
        std::string refused;
        bool headless;
        int frames;
        const char* screenshot;
        bool untilCameras = false;
        bool checkOnly = false;
    };
    const auto badCount = [](const std::string& count) {
        return "--frames takes a count from 1 to 1000000 in digits alone, not \"" + count + "\"";
    };
    const Case cases[] = {
        {{}, "", false, 0, ""},
        {{"--headless"}, "", true, 0, ""},
        {{"--headless", "--frames", "300", "--screenshot", "out.png"}, "", true, 300, "out.png"},
        {{"--frames", "1"}, "", false, 1, ""},
        {{"--screenshot", "out.png"}, "--screenshot needs --frames or --until-cameras", false, 0, ""},
        {{"--frames", "0"}, badCount("0"), false, 0, ""},
        {{"--frames", "-5"}, badCount("-5"), false, 0, ""},
        {{"--frames", "12x"}, badCount("12x"), false, 0, ""},
        // A count is digits alone: no sign, no blanks.
        {{"--frames", "+5"}, badCount("+5"), false, 0, ""},
        {{"--frames", " 5"}, badCount(" 5"), false, 0, ""},
        {{"--frames", "5 "}, badCount("5 "), false, 0, ""},
        {{"--frames", "0005"}, "", false, 5, ""},
        {{"--frames", "1000000"}, "", false, 1000000, ""},
        {{"--frames", "1000001"}, badCount("1000001"), false, 0, ""},
        {{"--frames", "99999999999999999999"}, badCount("99999999999999999999"), false, 0, ""},
        {{"--frames"}, "--frames needs a count", false, 0, ""},
        {{"--frames", "3", "--screenshot"}, "--screenshot needs a path", false, 0, ""},
        {{"--frames", "3", "--screenshot", ""}, "--screenshot needs a path", false, 0, ""},
        {{"--window"}, "unknown option --window", false, 0, ""},
        {{"headless"}, "stray argument \"headless\"", false, 0, ""},
        // Until the camera list is read: alone, within a count, or with a screenshot.
        {{"--until-cameras"}, "", false, 0, "", true},
        {{"--headless", "--until-cameras", "--frames", "60"}, "", true, 60, "", true},
        {{"--until-cameras", "--screenshot", "out.png"}, "", false, 0, "out.png", true},
        {{"--until-cameras", "x"}, "stray argument \"x\"", false, 0, "", true},
        // Only a check: the same rules for the rest.
        {{"--check", "--headless", "--frames", "2"}, "", true, 2, "", false, true},
        {{"--check", "--frames", "0"}, badCount("0"), false, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vallorin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* arg : argv) {
            line += std::string(arg) + " ";
        }
        SCOPED_TRACE(line);
        RunOptions options;
        std::string problem;
        EXPECT_EQ(options.parse(static_cast<int>(argv.size()), argv.data(), &problem), c.refused.empty());
        EXPECT_EQ(problem, c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(options.headless, c.headless);
            EXPECT_EQ(options.frames, c.frames);
            EXPECT_EQ(options.screenshot, c.screenshot);
            EXPECT_EQ(options.untilCameras, c.untilCameras);
            EXPECT_EQ(options.checkOnly, c.checkOnly);
        }
    }
}

} // namespace
