/*
 * Drives OMGToast inside a ViewRig, a 320 by 568 point window whose frames advance a test clock in
 * 1/20 s steps. A toast's life is read from its content view: alpha rises from 0 to 1, holds for
 * the given duration, falls, and then the view leaves the window's overlays. Pixel captures check
 * the grey fill, the white text and the untouched black outside. Other tests cover taps, stacking,
 * device turns, quarter-turned screens, size against measured text, SystemCallLinux's helpers and
 * the single log line. Where a test reads a toast after it is removed, it retains the toast first
 * and releases it at the end.
 */
#include "device/OMGToast.h"

#include "device/SystemCallLinux.h"

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "platform/LKDevice.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKScreen.h"
#include "platform/SystemFont.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKOverlayView;
using lark::Rect;
using lark::test::PixelImage;
using lark::test::pushMouseButton;
using lark::test::Rgba;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// A phone screen of 320 × 568 points at scale 1, cleared to black.
ViewRigOptions phone(float scale = 1) {
    // The scale changes only pixel counts; the later checks in points still use the 320 by 568
    // layout.
    ViewRigOptions options;
    options.width = 320;
    options.height = 568;
    options.scale = scale;
    return options;
}

// The toast's fill (20 % grey at 75 %) over black.
const Rgba kFillOverBlack{38, 38, 38, 255};
// kFillOverBlack's 38 is 255 × 0.2 × 0.75 = 38.25, rounded down. kBlack is what the black clear
// leaves wherever nothing draws.
const Rgba kBlack{0, 0, 0, 255};

// Runs frames of 1/20 s on the rig's clock until `seconds` have passed since `clock` began.
void runTo(ViewRig& rig, double& clock, double seconds) {
    // `clock` is shared across calls, so each target counts from the test's start. The 1e-9 slack
    // absorbs float drift: after ten 0.05 steps the clock is only about 0.5, and without the slack
    // a target of 0.5 could run an eleventh frame.
    while (clock + 1e-9 < seconds) {
        rig.harness().frame(0.05);
        clock += 0.05;
    }
}

// The brightest red channel inside a rectangle given in points (scale 1, origin top left).
int brightestIn(const PixelImage& picture, const Rect& frame) {
    int brightest = 0;
    // `frame` counts rows from the top in points, but row 0 of the capture is at the bottom, hence
    // height - 1 - y. Points index pixels directly, so this holds only at scale 1.
    for (int y = int(frame.origin.y); y < int(frame.origin.y + frame.size.height); ++y) {
        for (int x = int(frame.origin.x); x < int(frame.origin.x + frame.size.width); ++x) {
            brightest = std::max<int>(brightest, picture.at(x, picture.height - 1 - y).r);
        }
    }
    return brightest;
}

float midX(const Rect& r) {
    return r.origin.x + r.size.width / 2;
}

float midY(const Rect& r) {
    return r.origin.y + r.size.height / 2;
}

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(OMGToast, FadesInStaysForItsDurationAndFadesOut) {
    ViewRig rig(phone());
    ASSERT_TRUE(rig.valid());
    // The black clear is what makes kFillOverBlack and kBlack the colours to expect.
    glClearColor(0, 0, 0, 1);
    rig.director()->getConsole()->setSendDebugMessages(true);

    // The toast comes back already among the overlays at alpha 0. The retain keeps it readable
    // after the window lets it go.
    OMGToast* toast = OMGToast::showWithText("路况良好 road clear", 2.0);
    ASSERT_NE(toast, nullptr);
    toast->retain();
    LKOverlayView* view = toast->getContentView();
    const Rect frame = view->getFrame();
    EXPECT_TRUE(rig.view()->getOverlays().contains(view));
    EXPECT_FLOAT_EQ(view->getAlpha(), 0.0f);
    EXPECT_NEAR(midX(frame), 160, 0.5);
    EXPECT_NEAR(midY(frame), 284, 0.5);
    // The text is logged as soon as the toast is shown, before any frame runs.
    EXPECT_TRUE(logged(rig.director()->getConsole()->takeDebugMessages(), "路况良好 road clear"));

    double clock = 0;
    // Three frames in, alpha must lie strictly between 0.05 and 0.95, so the toast is part way
    // through fading in.
    runTo(rig, clock, 0.15);
    EXPECT_GT(view->getAlpha(), 0.05f) << "fading in";
    EXPECT_LT(view->getAlpha(), 0.95f) << "fading in";

    runTo(rig, clock, 0.5);
    EXPECT_FLOAT_EQ(view->getAlpha(), 1.0f);
    PixelImage picture = rig.drawAndCapture();
    // Adds 1/60 s to the test clock for the capture, so the later targets stay in step with the
    // rig's time.
    clock += 1.0 / 60;
    // 567 - y turns a point row into a capture row for a height of 568. The sample sits 3 points
    // inside the left edge at mid height, where there is fill but no text.
    EXPECT_TRUE(lark::test::pixelNear(picture, int(frame.origin.x + 3), 567 - int(midY(frame)),
                                      kFillOverBlack, 3, "toast_fill"));
    EXPECT_GT(brightestIn(picture, frame), 200) << "white text on the box";
    // A point 4 to the left of the frame must still be pure black, so the toast draws nothing
    // outside its frame.
    EXPECT_TRUE(lark::test::pixelNear(picture, int(frame.origin.x) - 4, 567 - int(midY(frame)), kBlack, 1,
                                      "toast_outside"));

    // Alpha still at 1 at 1.9 s shows the hold lasts the full 2.0 s given. At 2.15 s the toast is
    // fading but still an overlay.
    runTo(rig, clock, 1.9);
    EXPECT_FLOAT_EQ(view->getAlpha(), 1.0f) << "still showing just before its duration ends";
    runTo(rig, clock, 2.15);
    EXPECT_LT(view->getAlpha(), 0.95f) << "fading out";
    EXPECT_GT(view->getAlpha(), 0.05f) << "fading out";
    EXPECT_TRUE(rig.view()->getOverlays().contains(view));

    runTo(rig, clock, 2.5);
    EXPECT_FALSE(rig.view()->getOverlays().contains(view));
    EXPECT_FALSE(toast->isShown());
    picture = rig.drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(picture, int(frame.origin.x + 3), 567 - int(midY(frame)), kBlack, 1,
                                      "toast_gone"));
    // The one remaining reference is the test's own retain.
    EXPECT_EQ(toast->getReferenceCount(), 1u) << "nothing holds a removed toast but its owner";
    toast->release();
}

TEST(OMGToast, ATapHidesItAtOnceAndTheLaterScheduledHideChangesNothing) {
    ViewRig rig(phone());
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    int engineTouches = 0;
    // The listener counts the touches that get past the toast to the engine.
    auto* listener = lark::EventListenerTouchOneByOne::create();
    listener->touchBegan = [&engineTouches](lark::Touch*, lark::Event*) {
        ++engineTouches;
        return true;
    };
    rig.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    OMGToast* toast = OMGToast::showWithText("点击关闭", 3.0);
    toast->retain();
    LKOverlayView* view = toast->getContentView();
    const Rect frame = view->getFrame();
    double clock = 0;
    runTo(rig, clock, 0.5);
    ASSERT_FLOAT_EQ(view->getAlpha(), 1.0f);

    // A press and release at the frame's centre; pump delivers both.
    pushMouseButton(rig.view()->getWindowID(), true, int(midX(frame)), int(midY(frame)));
    pushMouseButton(rig.view()->getWindowID(), false, int(midX(frame)), int(midY(frame)));
    rig.pump();
    EXPECT_EQ(engineTouches, 0) << "the toast keeps its tap from the engine";
    // The hide starts at once on a tap: 0.15 s later alpha is below 0.95, and by 0.9 s the view is
    // gone, long before the 3.0 s duration.
    runTo(rig, clock, 0.65);
    EXPECT_LT(view->getAlpha(), 0.95f);
    runTo(rig, clock, 0.9);
    EXPECT_FALSE(rig.view()->getOverlays().contains(view));
    const PixelImage picture = rig.drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(picture, int(frame.origin.x + 3), 567 - int(midY(frame)), kBlack, 1,
                                      "toast_tapped_away"));

    // Past the scheduled hide: it fades a transparent view and removes it again, to no effect.
    runTo(rig, clock, 3.5);
    EXPECT_FALSE(rig.view()->getOverlays().contains(view));
    EXPECT_FLOAT_EQ(view->getAlpha(), 0.0f);
    EXPECT_EQ(toast->getReferenceCount(), 1u);
    toast->release();

    // Outside any toast the engine has the touch.
    pushMouseButton(rig.view()->getWindowID(), true, 10, 10);
    pushMouseButton(rig.view()->getWindowID(), false, 10, 10);
    rig.pump();
    // With the toast gone, a tap at 10,10 reaches the listener and raises the count to 1.
    EXPECT_EQ(engineTouches, 1);
    // The listener's lambda holds a reference to the local engineTouches, so it has to be removed
    // before the test returns.
    rig.director()->getEventDispatcher()->removeEventListener(listener);
}

TEST(OMGToast, StackedToastsKeepTheirOwnTimesAndATurnOfTheDeviceHidesThemAll) {
    ViewRig rig(phone());
    ASSERT_TRUE(rig.valid());
    OMGToast* first = OMGToast::showWithText("第一条", 2.0);
    double clock = 0;
    runTo(rig, clock, 0.5);
    // The second toast is shown at 0.5 s, while the first, shown at 0 for 2.0 s, is still up.
    OMGToast* second = OMGToast::showWithText("第二条", 1.0);
    first->retain();
    second->retain();
    // Two centred toasts share a vertical centre, so a new toast does not push the one already
    // showing aside.
    EXPECT_EQ(midY(first->getContentView()->getFrame()), midY(second->getContentView()->getFrame()));
    EXPECT_EQ(rig.view()->getOverlays().size(), 2u);

    runTo(rig, clock, 1.9);
    EXPECT_FALSE(second->isShown()) << "shown at 0.5 for 1 s, gone by 1.8";
    EXPECT_TRUE(first->isShown());
    runTo(rig, clock, 2.4);
    EXPECT_FALSE(first->isShown());
    first->release();
    second->release();

    // A turn of the device hides every toast that shows.
    OMGToast* a = OMGToast::showWithText("横屏", 5.0);
    OMGToast* b = OMGToast::showWithTextFromTop("竖屏", 20, 5.0);
    a->retain();
    b->retain();
    runTo(rig, clock, 3.0);
    ASSERT_TRUE(a->isShown() && b->isShown());
    // Turning to landscape hides both toasts, the centred one and the one placed from the top; 0.4
    // s later no overlay is left.
    lark::LKDevice::currentDevice()->setOrientation(lark::LKDevice::OrientationLandscapeLeft);
    runTo(rig, clock, 3.4);
    EXPECT_FALSE(a->isShown());
    EXPECT_FALSE(b->isShown());
    EXPECT_TRUE(rig.view()->getOverlays().empty());
    // Restores portrait, then runs past the 5 s hides scheduled when a and b were shown at about
    // 2.4 s, so those hides fire while the test still holds both toasts.
    lark::LKDevice::currentDevice()->setOrientation(lark::LKDevice::OrientationPortrait);
    runTo(rig, clock, 8.5);
    a->release();
    b->release();
}

TEST(OMGToast, SizeFollowsTheTextAndPlacementFollowsTheOffsets) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ViewRig rig(phone(scale));
        ASSERT_TRUE(rig.valid());

        lark::SystemFont font;
        // The font is sized at kFontSize times the scale and wraps at kMaxTextWidth times the
        // scale, so `measured` is in pixels.
        ASSERT_TRUE(font.initWithName("Helvetica", int(std::lround(OMGToast::kFontSize * scale))));
        const std::string shortText = "OK";
        const lark::Size measured =
            lark::Device::measureText(shortText, font, OMGToast::kMaxTextWidth * scale, 0);

        OMGToast* small = OMGToast::showWithText(shortText);
        // Size in points is the measured pixels divided by the scale, plus 12 points of padding.
        // The content view's pixel size is that size times the scale, rounded up.
        EXPECT_FLOAT_EQ(small->getSize().width, measured.width / scale + 12);
        EXPECT_FLOAT_EQ(small->getSize().height, measured.height / scale + 12);
        EXPECT_EQ(small->getContentView()->getPixelsWide(), int(std::ceil(small->getSize().width * scale)));
        EXPECT_EQ(small->getContentView()->getPixelsHigh(), int(std::ceil(small->getSize().height * scale)));

        // 120 'w' characters cannot fit on one line of kMaxTextWidth. The toast must stay within
        // kMaxTextWidth + 12 yet grow past two single-line heights less one padding.
        const std::string longText(120, 'w');
        OMGToast* wide = OMGToast::showWithTextFromTop(longText, 40);
        EXPECT_LE(wide->getSize().width, OMGToast::kMaxTextWidth + 12);
        EXPECT_GT(wide->getSize().width, OMGToast::kMaxTextWidth / 2);
        EXPECT_GT(wide->getSize().height, 2 * small->getSize().height - 12) << "wrapped onto several lines";
        // Placed from the top, origin y equals the 40 point offset and the toast stays centred on
        // x = 160.
        EXPECT_FLOAT_EQ(wide->getContentView()->getFrame().origin.y, 40);
        EXPECT_NEAR(midX(wide->getContentView()->getFrame()), 160, 0.5);

        OMGToast* low = OMGToast::showWithTextFromBottom(shortText, 30);
        // Placed from the bottom, the toast's lower edge is 568 - 30 = 538.
        EXPECT_FLOAT_EQ(low->getContentView()->getFrame().getMaxY(), 568 - 30);

        // Empty text leaves only the 12 point padding in both directions.
        OMGToast* empty = OMGToast::showWithText("");
        EXPECT_FLOAT_EQ(empty->getSize().width, 12);
        EXPECT_FLOAT_EQ(empty->getSize().height, 12);
        double clock = 0;
        // None of these four gave a duration, and all are gone by 2.5 s.
        runTo(rig, clock, 2.5);
        EXPECT_TRUE(rig.view()->getOverlays().empty());
    }
}

// Over a turned screen the toast's picture turns as much and its offsets
// count from the turned screen's top and bottom.
TEST(OMGToast, OverATurnedScreenItTurnsAndPlacesItselfInTheTurnedScreen) {
    ViewRig rig(phone());
    ASSERT_TRUE(rig.valid());
    struct Case {
        int turns;
        float centreX, centreY; // show(): the screen's centre whatever the turn
        // Where the turned screen's top is: the frame's edge 40 points from it.
        std::function<float(const Rect&)> fromTop;
        std::function<float(const Rect&)> fromBottom;
    };
    const Case cases[] = {
        {0, 160, 284, [](const Rect& r) { return r.origin.y; },
         [](const Rect& r) { return 568 - r.getMaxY(); }},
        {1, 160, 284, [](const Rect& r) { return 320 - r.getMaxX(); },
         [](const Rect& r) { return r.origin.x; }},
        {2, 160, 284, [](const Rect& r) { return 568 - r.getMaxY(); },
         [](const Rect& r) { return r.origin.y; }},
        {3, 160, 284, [](const Rect& r) { return r.origin.x; },
         [](const Rect& r) { return 320 - r.getMaxX(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        // Passing turns + 4 shows that the setter reduces its argument to 0 to 3, so 5 reads back
        // as 1.
        OMGToast::setScreenQuarterTurns(c.turns + 4); // kept as 0 to 3
        EXPECT_EQ(OMGToast::getScreenQuarterTurns(), c.turns);
        OMGToast* centred = OMGToast::showWithText("横屏提示");
        const Rect frame = centred->getContentView()->getFrame();
        const lark::Size size = centred->getSize();
        // The content view turns by the same count. For odd counts its frame swaps the toast's own
        // width and height.
        EXPECT_EQ(centred->getContentView()->getQuarterTurns(), c.turns);
        EXPECT_FLOAT_EQ(frame.size.width, c.turns % 2 ? size.height : size.width);
        EXPECT_FLOAT_EQ(frame.size.height, c.turns % 2 ? size.width : size.height);
        EXPECT_NEAR(midX(frame), c.centreX, 0.5);
        EXPECT_NEAR(midY(frame), c.centreY, 0.5);
        // Offsets count from the turned screen's top. With one turn that top is the right edge, so
        // 320 - maxX must be 40.
        OMGToast* top = OMGToast::showWithTextFromTop("上", 40);
        EXPECT_NEAR(c.fromTop(top->getContentView()->getFrame()), 40, 0.01);
        OMGToast* bottom = OMGToast::showWithTextFromBottom("下", 40);
        EXPECT_NEAR(c.fromBottom(bottom->getContentView()->getFrame()), 40, 0.01);
    }
    // The turn count is kept by OMGToast rather than by the rig, so it is set back to 0 before the
    // toasts run out.
    OMGToast::setScreenQuarterTurns(0);
    double clock = 0;
    runTo(rig, clock, 2.5);
    EXPECT_TRUE(rig.view()->getOverlays().empty());
}

TEST(SystemCallLinux, StatusBarHeightTelephoneAndToast) {
    ViewRig rig(phone(2));
    ASSERT_TRUE(rig.valid());
    rig.director()->getConsole()->setSendDebugMessages(true);
    auto* application = lark::LKPlatformApplication::sharedApplication();
    SystemCallLinux* calls = SystemCallLinux::getInstance();
    // Two calls to getInstance return the same object.
    EXPECT_EQ(calls, SystemCallLinux::getInstance());
    EXPECT_FLOAT_EQ(calls->getStatusBarHeight(), 0);
    // Set back to 0 right after the check, so the status bar height set on the shared application
    // does not carry into later checks.
    application->setStatusBarHeight(20);
    EXPECT_FLOAT_EQ(calls->getStatusBarHeight(), 40) << "in pixels: points times the screen's scale";
    application->setStatusBarHeight(0);

    EXPECT_EQ(SystemCallLinux::telephoneAddress("+86 10-1234"), "tel://+86%2010-1234");
    calls->callPhone("110");
    EXPECT_TRUE(logged(rig.director()->getConsole()->takeDebugMessages(), "tel://110"));

    // The free showToast puts up one toast that is still shown at 0.9 s and gone after its fade by
    // 1.4 s.
    showToast("分享成功");
    ASSERT_EQ(rig.view()->getOverlays().size(), 1u);
    EXPECT_TRUE(logged(rig.director()->getConsole()->takeDebugMessages(), "分享成功"));
    double clock = 0;
    runTo(rig, clock, 0.9);
    EXPECT_EQ(rig.view()->getOverlays().size(), 1u);
    runTo(rig, clock, 1.4);
    EXPECT_TRUE(rig.view()->getOverlays().empty()) << "the system toast lasts one second";
}

// A toast's text may carry a server's words or a picture's address: its log
// line stays one line of bounded length, cut between two characters.
TEST(OMGToast, ItsLogLineIsOneBoundedLine) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    std::string longText;
    // Each character of the two-character word is 3 bytes in UTF-8, so the text is 900 bytes.
    for (int i = 0; i < 150; ++i) {
        longText += "路况";
    }
    // A line feed is expected to show as '?'. A long text is expected cut after 198 bytes, which
    // is 66 three-byte characters, so the cut falls between two characters; its total byte count,
    // 900, follows the cut.
    const struct {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"a line feed", "line one\nline two", "toast: line one?line two\n"},
        {"a long text", longText,
         "toast: " + longText.substr(0, 198) + " ... (" + std::to_string(longText.size()) +
             " bytes in all)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drains earlier messages, so only this toast's lines are counted.
        harness.director()->getConsole()->takeDebugMessages();
        ASSERT_NE(OMGToast::showWithText(c.text), nullptr);
        std::vector<std::string> toastLines;
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            // rfind at position 0 is a prefix test for "toast: ".
            if (line.rfind("toast: ", 0) == 0) {
                toastLines.push_back(line);
            }
        }
        ASSERT_EQ(toastLines.size(), 1u);
        EXPECT_EQ(toastLines.front(), c.line);
        EXPECT_EQ(std::count(c.line.begin(), c.line.end(), '\n'), 1);
        // The line stays within kShownInLogLimit plus room for the prefix and the byte-count note.
        EXPECT_LT(toastLines.front().size(), lark::kShownInLogLimit + 120);
    }
    harness.frame();
}

TEST(OMGToast, WithoutAWindowItIsOnlyLogged) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    OMGToast* toast = OMGToast::showWithText("无窗口");
    ASSERT_NE(toast, nullptr);
    // With only a DirectorHarness there is no window, so the toast is returned but never shown;
    // its text is still logged.
    EXPECT_FALSE(toast->isShown());
    EXPECT_TRUE(logged(harness.director()->getConsole()->takeDebugMessages(), "无窗口"));
    harness.frame();
}

} // namespace
