#include "platform/LKEAGLView.h"

#include "PushedEvents.h"
#include "ViewRig.h"
#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/DisplayLinkDirector.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "core/Touch.h"
#include "core/libraries/SharedLibrary.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKDevice.h"
#include "platform/LKDirectorCaller.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKES2Renderer.h"
#include "platform/LKGLError.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "scene/IMEDispatcher.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lark::Director;
using lark::EventListenerTouchAllAtOnce;
using lark::EventListenerTouchOneByOne;
using lark::LKEAGLView;
using lark::LKOverlayView;
using lark::Rect;
using lark::Size;
using lark::Touch;
using lark::Vec2;
using lark::test::PixelImage;
using lark::test::pushFinger;
using lark::test::pushKey;
using lark::test::pushMouseButton;
using lark::test::pushMouseMotion;
using lark::test::pushText;
using lark::test::pushWindowEvent;
using lark::test::Rgba;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

testing::AssertionResult rectIs(const Rect& actual, const Rect& expected) {
    if (actual.equals(expected)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "(" << actual.origin.x << ", " << actual.origin.y << ", " << actual.size.width << ", "
           << actual.size.height << "), expected (" << expected.origin.x << ", " << expected.origin.y << ", "
           << expected.size.width << ", " << expected.size.height << ")";
}

// Records the phases and design-point locations a one-by-one listener sees.
struct TouchLog {
    std::vector<std::string> phases;
    std::vector<Vec2> locations;

    EventListenerTouchOneByOne* listen(Director* director) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->touchBegan = [this](Touch* touch, lark::Event*) {
            record("began", touch);
            return true;
        };
        listener->touchMoved = [this](Touch* touch, lark::Event*) { record("moved", touch); };
        listener->touchEnded = [this](Touch* touch, lark::Event*) { record("ended", touch); };
        listener->touchCancelled = [this](Touch* touch, lark::Event*) { record("cancelled", touch); };
        director->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
        return listener;
    }
    void record(const char* phase, Touch* touch) {
        phases.push_back(phase);
        locations.push_back(touch->getLocationInView());
    }
};

TEST(LKEAGLView, MousePressAndReleaseReachATouchListenerInDesignPoints) {
    struct Case {
        const char* name;
        ViewRigOptions options;
        Vec2 press; // window pixels
        Vec2 release;
        Vec2 expectedPress; // design points, origin top left
        Vec2 expectedRelease;
    };
    auto options = [](float width, float height, float scale, lark::ResolutionPolicy policy) {
        ViewRigOptions o;
        o.width = width;
        o.height = height;
        o.scale = scale;
        o.policy = policy;
        return o;
    };
    const Case cases[] = {
        // A quarter-size frame: every pixel is four design points.
        {"fixed width, scale 1", options(160, 284, 1, lark::ResolutionPolicy::FixedWidth), Vec2(40, 71),
         Vec2(150, 280), Vec2(160, 284), Vec2(600, 1120)},
        // Points at scale 2: the window has twice the pixels of the points.
        {"fixed width, scale 2", options(160, 284, 2, lark::ResolutionPolicy::FixedWidth), Vec2(40, 71),
         Vec2(300, 560), Vec2(80, 142), Vec2(600, 1120)},
        // Show all on a wide frame: scale 0.25, the design area starts 20 pixels in.
        {"show all, bordered", options(200, 284, 1, lark::ResolutionPolicy::ShowAll), Vec2(60, 100),
         Vec2(20, 0), Vec2(160, 400), Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig(c.options);
        ASSERT_TRUE(rig.valid());
        TouchLog log;
        log.listen(rig.director());
        const Uint32 window = rig.view()->getWindowID();
        pushMouseButton(window, true, int(c.press.x), int(c.press.y));
        pushMouseMotion(window, int(c.release.x), int(c.release.y));
        pushMouseButton(window, false, int(c.release.x), int(c.release.y));
        rig.pump();
        ASSERT_EQ(log.phases, (std::vector<std::string>{"began", "moved", "ended"}));
        EXPECT_NEAR(log.locations[0].x, c.expectedPress.x, 0.01f);
        EXPECT_NEAR(log.locations[0].y, c.expectedPress.y, 0.01f);
        EXPECT_NEAR(log.locations[2].x, c.expectedRelease.x, 0.01f);
        EXPECT_NEAR(log.locations[2].y, c.expectedRelease.y, 0.01f);
    }
}

TEST(LKEAGLView, MouseMotionWithoutAPressAndOtherButtonsAreNoTouches) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    TouchLog log;
    log.listen(rig.director());
    const Uint32 window = rig.view()->getWindowID();
    pushMouseMotion(window, 10, 10);
    SDL_Event right{};
    right.type = SDL_MOUSEBUTTONDOWN;
    right.button.windowID = window;
    right.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&right);
    // A press that SDL made from a finger: the finger itself is the touch.
    SDL_Event fromTouch{};
    fromTouch.type = SDL_MOUSEBUTTONDOWN;
    fromTouch.button.windowID = window;
    fromTouch.button.which = SDL_TOUCH_MOUSEID;
    fromTouch.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&fromTouch);
    rig.pump();
    EXPECT_TRUE(log.phases.empty());

    // Losing the focus while pressed cancels the touch.
    pushMouseButton(window, true, 10, 10);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    pushMouseButton(window, false, 10, 10);
    rig.pump();
    EXPECT_EQ(log.phases, (std::vector<std::string>{"began", "cancelled"}));
}

TEST(LKEAGLView, FingersArriveAtMostTenToACallAndOneAtATimeWithoutMultipleTouch) {
    for (bool multipleTouch : {true, false}) {
        SCOPED_TRACE(multipleTouch);
        ViewRig rig;
        ASSERT_TRUE(rig.valid());
        rig.view()->setMultipleTouchEnabled(multipleTouch);
        std::vector<std::vector<Vec2>> calls;
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->touchesBegan = [&calls](const std::vector<Touch*>& touches, lark::Event*) {
            std::vector<Vec2> locations;
            for (Touch* touch : touches) {
                locations.push_back(touch->getLocationInView());
            }
            calls.push_back(locations);
        };
        rig.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
        auto fingers = [&rig](Uint32 type) {
            for (int i = 0; i < 12; ++i) {
                pushFinger(rig.view()->getWindowID(), type, i, 0.25f, float(i) / 12.0f);
            }
            rig.pump();
        };
        fingers(SDL_FINGERDOWN);
        fingers(SDL_FINGERUP); // the GL view tracks touches for the whole process
        if (!multipleTouch) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].size(), 1u);
            continue;
        }
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].size(), 10u);
        EXPECT_EQ(calls[1].size(), 2u);
        // Normalised window coordinates: a quarter of the way across is design x 160.
        EXPECT_NEAR(calls[0][0].x, 160.0f, 0.01f);
        EXPECT_NEAR(calls[1][1].y, 1136.0f * 11.0f / 12.0f, 0.5f);
    }
}

// A text-input delegate that keeps what reaches it.
class TextTaker : public lark::IMEDelegate {
public:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t length) override {
        received.push_back(std::string(text, length));
        if (onInsert) {
            onInsert(received.back());
        }
    }
    void deleteBackward() override { received.push_back("<delete>"); }
    void keyboardWillShow(lark::KeyboardNotificationInfo& info) override {
        notes.push_back({"willShow", info});
    }
    void keyboardDidShow(lark::KeyboardNotificationInfo& info) override {
        notes.push_back({"didShow", info});
    }
    void keyboardWillHide(lark::KeyboardNotificationInfo& info) override {
        notes.push_back({"willHide", info});
    }
    void keyboardDidHide(lark::KeyboardNotificationInfo& info) override {
        notes.push_back({"didHide", info});
    }

    std::function<void(const std::string&)> onInsert;
    std::vector<std::string> received;
    std::vector<std::pair<std::string, lark::KeyboardNotificationInfo>> notes;
};

// What a text taker throws.
struct Thrown {};

TEST(LKEAGLView, TypedTextReachesTheTextInputDispatcherOnlyWhileTheViewHoldsTheKeyboard) {
    ViewRigOptions options;
    options.width = 320;
    options.height = 568; // design 640 x 1136: half a pixel per design point
    ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    TextTaker taker;
    ASSERT_TRUE(taker.attachWithIME());
    const Uint32 window = rig.view()->getWindowID();

    pushText(window, "early");
    rig.pump();
    EXPECT_TRUE(taker.received.empty());

    rig.glView()->setIMEKeyboardState(true);
    EXPECT_TRUE(rig.view()->isFirstResponder());
    EXPECT_TRUE(rig.view()->isKeyboardShown());
    pushText(window, "h\xC3\xA9");
    pushKey(window, SDLK_BACKSPACE, true);
    pushKey(window, SDLK_BACKSPACE, false);
    pushKey(window, SDLK_RETURN, true);
    rig.pump();
    EXPECT_EQ(taker.received, (std::vector<std::string>{"h\xC3\xA9", "<delete>", "\n"}));

    rig.glView()->setIMEKeyboardState(false);
    EXPECT_FALSE(rig.view()->isKeyboardShown());
    pushText(window, "late");
    pushKey(window, SDLK_BACKSPACE, true);
    rig.pump();
    EXPECT_EQ(taker.received.size(), 3u);

    // The keyboard, 216 points at the bottom of a 568-point view, in design
    // points from the bottom left: 432 high, moving up from below the screen.
    ASSERT_EQ(taker.notes.size(), 4u);
    const char* const order[] = {"willShow", "didShow", "willHide", "didHide"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(taker.notes[i].first, order[i]);
    }
    const lark::KeyboardNotificationInfo& shown = taker.notes[1].second;
    EXPECT_TRUE(rectIs(shown.end, Rect(0, 0, 640, 432)));
    EXPECT_TRUE(rectIs(shown.begin, Rect(0, -432, 640, 432)));
    EXPECT_FLOAT_EQ(shown.duration, 0.25f);
    EXPECT_TRUE(rectIs(taker.notes[3].second.end, Rect(0, -432, 640, 432)));
}

TEST(LKEAGLView, TheCaretSitsAboveTheKeyboardWhileItShows) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    LKEAGLView* view = rig.view();
    // A keyboard whose top edge is at design y 400 (from the bottom).
    view->onKeyboardNotification(LKEAGLView::KeyboardNotification::DidShow, Rect(0, 284, 160, 100),
                                 Rect(0, 184, 160, 100), 0.25);
    EXPECT_TRUE(view->isKeyboardShown());
    EXPECT_TRUE(rectIs(view->caretRect(), Rect(0, 284 - (400 + LKEAGLView::kSmallSystemFontSize), 640, 0)));
    view->onKeyboardNotification(LKEAGLView::KeyboardNotification::DidHide, Rect(0, 184, 160, 100),
                                 Rect(0, 284, 160, 100), 0.25);
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_TRUE(rectIs(view->caretRect(), Rect::ZERO));
}

TEST(LKEAGLView, MarkedTextReachesTheEngineOnlyWhenCommitted) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    TextTaker taker;
    ASSERT_TRUE(taker.attachWithIME());
    LKEAGLView* view = rig.view();
    view->setMarkedText("ni");
    EXPECT_TRUE(taker.received.empty());
    view->unmarkText();
    view->unmarkText(); // nothing marked any more
    view->setMarkedText("ha");
    view->insertText("x"); // typing over marked text drops it
    view->unmarkText();
    EXPECT_EQ(taker.received, (std::vector<std::string>{"ni", "x"}));

    // What takes the committed text may mark new text, which stays marked;
    // one that throws as it takes it has it once all the same.
    taker.onInsert = [view](const std::string& text) {
        if (text == "mo") {
            view->setMarkedText("re");
        } else if (text == "oops") {
            throw Thrown();
        }
    };
    view->setMarkedText("mo");
    view->unmarkText();
    view->unmarkText();
    view->setMarkedText("oops");
    EXPECT_THROW(view->unmarkText(), Thrown);
    view->unmarkText();
    EXPECT_EQ(taker.received, (std::vector<std::string>{"ni", "x", "mo", "re", "oops"}));
}

// SDL picks its GL library as the window is made: the view asks for an
// OpenGL ES 2 context before that, so that the desktop GL library and its GLX
// dispatch are not mapped beside the ES one.
TEST(LKEAGLView, TheWindowMapsTheOpenGLESLibraryAndNotTheDesktopOne) {
    ASSERT_FALSE(lark::SharedLibrary::isMapped("libGL.so.1")) << "mapped before any window was made";
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    EXPECT_FALSE(lark::SharedLibrary::isMapped("libGL.so.1"));
    EXPECT_FALSE(lark::SharedLibrary::isMapped("libGLX.so.0"));
}

TEST(LKEAGLView, TheFirstFrameAfterAResizeShowsTheClearColour) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
    const uint32_t framesBefore = rig.director()->getTotalFrames();
    PixelImage picture;
    rig.captureNextSwap(&picture);
    rig.view()->setFrame(Rect(0, 0, 200, 300));
    rig.pump();
    EXPECT_EQ(rig.director()->getTotalFrames(), framesBefore + 1);
    EXPECT_EQ(rig.view()->surfaceSize(), Size(200, 300));
    ASSERT_EQ(picture.width, 200);
    ASSERT_EQ(picture.height, 300);
    EXPECT_TRUE(lark::test::regionNear(picture, 0, 0, 200, 300, Rgba{0, 128, 255, 255}, 1, "resize_clear"));
}

// An overlay with a picture of one colour (or, with `split`, red on its left
// half and blue on its right half).
LKOverlayView* makeOverlay(const Rect& frame, Rgba color, bool split = false) {
    const int width = 8;
    const int height = 8;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba c = color;
            if (split) {
                c = x < width / 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
            }
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    LKOverlayView* overlay = LKOverlayView::create();
    overlay->setFrame(frame);
    overlay->setPixels(pixels.data(), pixels.size(), width, height);
    return overlay;
}

TEST(LKEAGLView, OverlaysAreDrawnAfterTheRenderPassAndBeforeTheSwap) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    // Frame 160 x 284 pixels; the overlay covers (40, 40)-(120, 120) in
    // points from the top left, that is GL rows 164 to 244.
    LKOverlayView* overlay = makeOverlay(Rect(40, 40, 80, 80), Rgba{0, 255, 0, 255});
    rig.view()->addOverlay(overlay);

    PixelImage insidePass;
    auto* listener = rig.director()->getEventDispatcher()->addCustomListener(
        Director::EVENT_AFTER_DRAW,
        [&insidePass](lark::EventCustom*) { insidePass = lark::test::readPixels(0, 0, 160, 284); });
    const PixelImage presented = rig.drawAndCapture();
    rig.director()->getEventDispatcher()->removeEventListener(listener);

    EXPECT_TRUE(lark::test::pixelNear(insidePass, 80, 204, Rgba{0, 0, 0, 255}, 1, "overlay_inside_pass"));
    EXPECT_TRUE(
        lark::test::regionNear(presented, 41, 165, 78, 78, Rgba{0, 255, 0, 255}, 1, "overlay_presented"));
    EXPECT_TRUE(
        lark::test::pixelNear(presented, 20, 204, Rgba{0, 0, 0, 255}, 1, "overlay_presented_outside"));
}

// A frame whose picture would be the one on screen is not presented; every
// change of what the view adds to it (overlays, an expose, a resize) or a
// read-back waiting for it presents the next frame.
TEST(LKEAGLView, OnlyFramesThatLookDifferentOrAreAwaitedArePresented) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    LKOverlayView* overlay = makeOverlay(Rect(40, 40, 80, 80), Rgba{0, 255, 0, 255});
    overlay->retain(); // it is taken off the view and put back
    rig.view()->addOverlay(overlay);
    Director* director = rig.director();
    rig.harness().frame();
    // Whether the next frame was drawn and presented.
    auto presents = [&] {
        const uint64_t before = director->getDrawnFrames();
        rig.harness().frame();
        return director->getDrawnFrames() > before;
    };
    EXPECT_FALSE(presents());

    const std::vector<uint8_t> red(8 * 8 * 4, 255);
    PixelImage captured;
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"overlay frame", [&] { overlay->setFrame(Rect(50, 40, 80, 80)); }},
        {"overlay hidden", [&] { overlay->setHidden(true); }},
        {"overlay shown", [&] { overlay->setHidden(false); }},
        {"overlay rotation", [&] { overlay->setQuarterTurns(1); }},
        {"overlay alpha", [&] { overlay->setAlpha(0.5f); }},
        {"overlay picture", [&] { ASSERT_TRUE(overlay->setPixels(red.data(), red.size(), 8, 8)); }},
        {"overlay removed", [&] { rig.view()->removeOverlay(overlay); }},
        {"overlay added", [&] { rig.view()->addOverlay(overlay); }},
        {"screenshot", [&] { rig.captureNextSwap(&captured); }},
        {"expose",
         [&] {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_EXPOSED;
             event.window.windowID = rig.view()->getWindowID();
             rig.view()->handleEvent(event);
         }},
    };
    for (const Case& c : cases) {
        c.apply();
        EXPECT_TRUE(presents()) << c.change;
        EXPECT_FALSE(presents()) << c.change << ", settled";
    }
    EXPECT_EQ(captured.width, 160);

    // An unchanged setting is no change.
    overlay->setFrame(Rect(50, 40, 80, 80));
    overlay->setAlpha(0.5f);
    EXPECT_FALSE(presents());

    // A resize lays the surface out and draws at once, unchanged or not.
    const uint64_t before = director->getDrawnFrames();
    rig.view()->layoutSubviews();
    EXPECT_EQ(director->getDrawnFrames(), before + 1);
    overlay->release();
}

TEST(LKEAGLView, OverlaysTurnFadeHideAndStackInInsertionOrder) {
    struct Case {
        const char* name;
        int quarterTurns;
        float alpha;
        bool hidden;
        // Expected colours at the overlay's top-left and bottom-right quarters.
        Rgba topLeft;
        Rgba bottomRight;
    };
    const Rgba red{255, 0, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    const Rgba black{0, 0, 0, 255};
    const Case cases[] = {
        {"upright: red left, blue right", 0, 1, false, red, blue},
        {"a clockwise quarter turn: red on top", 1, 1, false, red, blue},
        {"a half turn: blue left", 2, 1, false, blue, red},
        {"three quarters (or -1): blue on top", -1, 1, false, blue, red},
        {"half faded over black", 0, 0.5f, false, Rgba{128, 0, 0, 255}, Rgba{0, 0, 128, 255}},
        {"hidden", 0, 1, true, black, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        ASSERT_TRUE(rig.valid());
        glClearColor(0, 0, 0, 1);
        LKOverlayView* overlay = makeOverlay(Rect(40, 40, 80, 80), red, true);
        overlay->setQuarterTurns(c.quarterTurns);
        overlay->setAlpha(c.alpha);
        overlay->setHidden(c.hidden);
        rig.view()->addOverlay(overlay);
        const PixelImage picture = rig.drawAndCapture();
        // Top-left quarter of the overlay: points (40..80, 40..80) = GL (40..80, 204..244).
        EXPECT_TRUE(lark::test::pixelNear(picture, 50, 234, c.topLeft, 2, "overlay_turn_top_left"));
        // Bottom-right quarter: points (80..120, 80..120) = GL (80..120, 164..204).
        EXPECT_TRUE(lark::test::pixelNear(picture, 110, 174, c.bottomRight, 2, "overlay_turn_bottom_right"));
    }

    // Stacking: the later overlay covers the earlier; adding the earlier
    // again brings it to the top; a removed overlay is gone.
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    LKOverlayView* green = makeOverlay(Rect(0, 0, 100, 100), Rgba{0, 255, 0, 255});
    LKOverlayView* white = makeOverlay(Rect(50, 50, 100, 100), Rgba{255, 255, 255, 255});
    rig.view()->addOverlay(green);
    rig.view()->addOverlay(white);
    PixelImage picture = rig.drawAndCapture();
    EXPECT_TRUE(
        lark::test::pixelNear(picture, 75, 284 - 75, Rgba{255, 255, 255, 255}, 1, "stack_white_on_top"));
    rig.view()->addOverlay(green);
    picture = rig.drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(picture, 75, 284 - 75, Rgba{0, 255, 0, 255}, 1, "stack_green_on_top"));
    rig.view()->removeOverlay(green);
    picture = rig.drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(picture, 25, 284 - 25, Rgba{0, 0, 0, 255}, 1, "stack_green_removed"));
    EXPECT_EQ(rig.view()->getOverlays().size(), 1u);
}

TEST(LKEAGLView, AnOverlayThatClaimsATouchKeepsItFromTheEngine) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    TouchLog engine;
    engine.listen(rig.director());
    std::vector<std::string> overlayLog;
    auto handler = [&overlayLog](const std::string& name, bool claim) {
        return [&overlayLog, name, claim](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2& at) {
            static const char* const phases[] = {"began", "moved", "ended", "cancelled"};
            overlayLog.push_back(name + " " + phases[int(phase)] + " " + std::to_string(int(at.x)) + "," +
                                 std::to_string(int(at.y)));
            return claim;
        };
    };
    LKOverlayView* bottom = makeOverlay(Rect(0, 0, 100, 100), Rgba{0, 255, 0, 255});
    bottom->setTouchHandler(handler("bottom", true));
    LKOverlayView* top = makeOverlay(Rect(50, 50, 100, 100), Rgba{0, 0, 255, 255});
    top->setTouchHandler(handler("top", false)); // looks, never claims
    LKOverlayView* hidden = makeOverlay(Rect(0, 0, 160, 284), Rgba{0, 0, 255, 255});
    hidden->setTouchHandler(handler("hidden", true));
    hidden->setHidden(true);
    rig.view()->addOverlay(bottom);
    rig.view()->addOverlay(top);
    rig.view()->addOverlay(hidden);
    const Uint32 window = rig.view()->getWindowID();

    // Inside both overlays: the top one is asked first and declines, the
    // bottom one claims and gets every later phase; the engine sees nothing.
    pushMouseButton(window, true, 60, 60);
    pushMouseMotion(window, 150, 150);
    pushMouseButton(window, false, 150, 150);
    rig.pump();
    EXPECT_EQ(overlayLog, (std::vector<std::string>{"top began 60,60", "bottom began 60,60",
                                                    "bottom moved 150,150", "bottom ended 150,150"}));
    EXPECT_TRUE(engine.phases.empty());

    // Outside every shown overlay: the engine has the touch.
    overlayLog.clear();
    pushMouseButton(window, true, 150, 20);
    pushMouseButton(window, false, 150, 20);
    rig.pump();
    EXPECT_TRUE(overlayLog.empty());
    EXPECT_EQ(engine.phases, (std::vector<std::string>{"began", "ended"}));
}

// A window taken down ends the touches in progress on it, and its overlays
// hear no more of theirs: also those of a touch that begins, in the same
// call, after an overlay's handler took the window down.
TEST(LKEAGLView, AnOverlayClaimingATouchOfAWindowTakenDownHearsNoMoreOfIt) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    LKEAGLView* second = LKEAGLView::viewWithFrame(Rect(0, 0, 160, 284), lark::kEAGLColorFormatRGBA8);
    ASSERT_NE(second, nullptr);
    const lark::RetainGuard keep(second);
    second->setMultipleTouchEnabled(true);
    second->makeKeyAndVisible();
    rig.pump();
    rig.view()->makeCurrent();

    std::vector<std::string> heard;
    LKOverlayView* left = makeOverlay(Rect(0, 0, 80, 284), Rgba{0, 255, 0, 255});
    left->setTouchHandler([&heard, second](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2&) {
        if (phase == LKOverlayView::TouchPhase::Began) {
            heard.push_back("left began");
            second->removeFromSuperview();
        } else {
            heard.push_back("left later");
        }
        return true;
    });
    LKOverlayView* right = makeOverlay(Rect(80, 0, 80, 284), Rgba{0, 0, 255, 255});
    right->setTouchHandler([&heard](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2&) {
        heard.push_back(phase == LKOverlayView::TouchPhase::Began ? "right began" : "right later");
        return true;
    });
    second->addOverlay(left);
    second->addOverlay(right);

    const std::vector<LKEAGLView::TouchPoint> touches = {{1, Vec2(40, 100)}, {2, Vec2(120, 100)}};
    second->touchesBegan(touches);
    second->touchesEnded(touches);
    rig.view()->makeCurrent();
    second->removeOverlay(left);
    second->removeOverlay(right);
    EXPECT_EQ(heard, (std::vector<std::string>{"left began", "right began"}))
        << "an overlay heard its touch after its window went";
}

// A window given another size from outside (an X client resizing it where
// no window manager keeps its size). The view keeps its frame, and the
// window shows all of it scaled by one factor to fit, centred between black
// bars: the engine's frame and the overlays over it in proportion, touches
// on the picture reaching what is drawn there, a press on a bar reaching
// nothing. The view's own size brings the first picture back.
TEST(LKEAGLView, AWindowResizedFromOutsideShowsTheWholeViewScaledToFit) {
    ViewRig rig; // 160 x 284 points at scale 1: a design point is a quarter pixel
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    // Blocks in view points (origin top left), each a layer of the scene
    // that hears the touches that begin on it.
    struct Block {
        const char* name;
        Rect frame;
        lark::Color4B color;
    };
    const Block blocks[] = {
        {"backdrop", Rect(0, 0, 160, 284), lark::Color4B(0, 0, 160, 255)},
        {"red", Rect(8, 12, 60, 90), lark::Color4B(230, 20, 20, 255)},
        {"yellow", Rect(100, 230, 52, 46), lark::Color4B(240, 220, 0, 255)},
    };
    std::vector<std::string> touched;
    lark::Scene* scene = lark::Scene::create();
    int order = 0;
    for (const Block& block : blocks) {
        // View points to design points: four to one, y up from the bottom.
        auto* layer =
            lark::LayerColor::create(block.color, block.frame.size.width * 4, block.frame.size.height * 4);
        layer->setPosition(block.frame.origin.x * 4,
                           1136 - (block.frame.origin.y + block.frame.size.height) * 4);
        scene->addChild(layer, order++);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->touchBegan = [layer, &touched, name = std::string(block.name)](Touch* touch, lark::Event*) {
            const Vec2 at = layer->convertToNodeSpace(touch->getLocation());
            const Size size = layer->getContentSize();
            if (at.x < 0 || at.y < 0 || at.x >= size.width || at.y >= size.height) {
                return false;
            }
            touched.push_back(name);
            return true;
        };
        rig.director()->getEventDispatcher()->addListenerForNode(listener, layer);
    }
    rig.director()->runWithScene(scene);
    rig.harness().frame();
    // An overlay over the view's lower left, which takes the touches on it.
    const Rect overlayFrame(20, 150, 40, 60);
    LKOverlayView* overlay = makeOverlay(overlayFrame, Rgba{0, 200, 80, 255});
    std::vector<Vec2> overlayTouches;
    overlay->setTouchHandler(
        [&overlayTouches](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2& at) {
            if (phase == LKOverlayView::TouchPhase::Began) {
                overlayTouches.push_back(at);
            }
            return true;
        });
    rig.view()->addOverlay(overlay);
    const PixelImage original = rig.drawAndCapture();
    ASSERT_EQ(original.width, 160);
    ASSERT_EQ(original.height, 284);
    SDL_Window* window = rig.view()->getWindow();

    struct Case {
        const char* name;
        int wide, high;
        // Where the view is shown, in window pixels from the top left.
        Rect shown;
    };
    const Case cases[] = {
        {"smaller, bars left and right", 100, 142, Rect(10, 0, 80, 142)},
        {"larger, bars above and below", 240, 600, Rect(0, 87, 240, 426)},
        {"larger, bars left and right", 256, 355, Rect(28, 0, 200, 355)},
        {"the view's own size", 160, 284, Rect(0, 0, 160, 284)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.resizeWindow(c.wide, c.high); // the window's size change lays the view out
        const PixelImage shown = rig.drawAndCapture();
        ASSERT_EQ(shown.width, c.wide);
        ASSERT_EQ(shown.height, c.high);
        EXPECT_EQ(rig.view()->getFrame().size, Size(160, 284));
        EXPECT_EQ(rig.view()->surfaceSize(), Size(160, 284));
        EXPECT_TRUE(lark::test::scaledNearFromTop(
            shown, original, int(c.shown.origin.x), int(c.shown.origin.y), int(c.shown.size.width),
            int(c.shown.size.height), 4,
            std::string("resized_") + std::to_string(c.wide) + "x" + std::to_string(c.high)));

        // Presses at view points, as the window shows them.
        const float scale = c.shown.size.width / 160;
        auto press = [&](const Vec2& viewPoint) {
            const int x = int(c.shown.origin.x + viewPoint.x * scale);
            const int y = int(c.shown.origin.y + viewPoint.y * scale);
            pushMouseButton(SDL_GetWindowID(window), true, x, y);
            pushMouseButton(SDL_GetWindowID(window), false, x, y);
            rig.pump();
        };
        // A finger's place is a fraction of the window's size.
        auto finger = [&](float x, float y) {
            for (Uint32 type : {Uint32(SDL_FINGERDOWN), Uint32(SDL_FINGERUP)}) {
                pushFinger(SDL_GetWindowID(window), type, 3, x / float(c.wide), y / float(c.high));
            }
            rig.pump();
        };
        touched.clear();
        overlayTouches.clear();
        press(Vec2(38, 57));                                                    // the red block's middle
        press(Vec2(126, 253));                                                  // the yellow block's middle
        press(Vec2(120, 60));                                                   // the backdrop
        press(Vec2(40, 180));                                                   // the overlay
        finger(c.shown.origin.x + 126 * scale, c.shown.origin.y + 253 * scale); // yellow again
        EXPECT_EQ(touched, (std::vector<std::string>{"red", "yellow", "backdrop", "yellow"}));
        ASSERT_EQ(overlayTouches.size(), 1u);
        EXPECT_NEAR(overlayTouches[0].x, 40, 1 / scale);
        EXPECT_NEAR(overlayTouches[0].y, 180, 1 / scale);

        // The bars show nothing of the view, and a press or a finger there
        // reaches nothing.
        if (c.shown.origin.x > 0 || c.shown.origin.y > 0) {
            touched.clear();
            overlayTouches.clear();
            const int barX = c.shown.origin.x > 0 ? int(c.shown.origin.x) / 2 : c.wide / 2;
            const int barY = c.shown.origin.y > 0 ? int(c.shown.origin.y) / 2 : c.high / 2;
            pushMouseButton(SDL_GetWindowID(window), true, barX, barY);
            pushMouseButton(SDL_GetWindowID(window), false, barX, barY);
            rig.pump();
            finger(float(barX), float(barY));
            EXPECT_TRUE(touched.empty());
            EXPECT_TRUE(overlayTouches.empty());
        }
    }
}

// The program's controller as the application's would be: background and
// foreground stop and start the director's animation.
class ForwardingDelegate : public lark::LKApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        Director::getInstance()->startAnimation();
    }
    std::vector<std::string> calls;
};

TEST(LKEAGLView, MinimisingAndRestoringTheWindowStopAndStartTheAnimation) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    ForwardingDelegate delegate;
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    application->setDelegate(&delegate);
    auto* director = static_cast<lark::DisplayLinkDirector*>(rig.director());
    const Uint32 window = rig.view()->getWindowID();

    pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    rig.pump();
    EXPECT_TRUE(application->isInBackground());
    EXPECT_TRUE(director->isAnimationStopped());
    const uint32_t frames = director->getTotalFrames();
    rig.harness().frame();
    EXPECT_EQ(director->getTotalFrames(), frames);

    pushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    rig.pump();
    EXPECT_FALSE(director->isAnimationStopped());
    rig.harness().frame();
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"background", "foreground"}));
    application->setDelegate(nullptr);
}

TEST(LKEAGLView, EscapeIsTheBackKeyAndTheFunctionKeysTurnTheDevice) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    std::vector<std::string> keys;
    auto* listener = lark::EventListenerKeyboard::create();
    listener->keyPressed = [&keys](lark::EventKeyboard::KeyCode code, lark::Event*) {
        keys.push_back("pressed " + std::to_string(int(code)));
    };
    listener->keyReleased = [&keys](lark::EventKeyboard::KeyCode code, lark::Event*) {
        keys.push_back("released " + std::to_string(int(code)));
    };
    rig.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    std::vector<int> orientations;
    lark::LKDevice* device = lark::LKDevice::currentDevice();
    const int token = device->addOrientationObserver([&orientations](int o) { orientations.push_back(o); });
    const Uint32 window = rig.view()->getWindowID();

    pushKey(window, SDLK_ESCAPE, true);
    pushKey(window, SDLK_ESCAPE, false);
    for (SDL_Keycode key : {SDLK_F3, SDLK_F4, SDLK_F4, SDLK_F6, SDLK_F1, SDLK_F7}) {
        pushKey(window, key, true);
    }
    rig.pump();
    device->removeOrientationObserver(token);
    EXPECT_EQ(keys, (std::vector<std::string>{"pressed 6", "released 6"}));
    // The same orientation twice is no change; F7 is no orientation.
    EXPECT_EQ(orientations, (std::vector<int>{3, 4, 6, 1}));
    EXPECT_EQ(device->getOrientation(), 1);
}

// With the view off the screen no window is left: the run ends, as when the last window
// is closed, and never goes on with its window hidden.
TEST(LKEAGLView, EndingTheDirectorEndsTheFrameClockTakesTheViewOffTheScreenAndEndsTheRun) {
    auto rig = std::make_unique<ViewRig>();
    ASSERT_TRUE(rig->valid());
    lark::LKDirectorCaller::sharedDirectorCaller()->startMainLoop();
    const Uint32 window = rig->view()->getWindowID();
    ASSERT_EQ(LKEAGLView::viewForWindowID(window), rig->view());
    // Counts the refreshes from the director's last pass on: a second one is a run gone on.
    int refreshes = 0;
    lark::LKDisplayLink* counter = lark::LKDisplayLink::create([&refreshes](lark::LKDisplayLink*) {
        if (++refreshes > 1) {
            lark::LKRunLoop::main()->stop();
        }
    });
    counter->addToRunLoop(lark::LKRunLoop::main());
    rig->director()->end();
    lark::LKRunLoop::main()->run(); // the pass that ends the director is the clock's last
    EXPECT_EQ(refreshes, 1);
    counter->invalidate();
    rig->harness().forget();
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(lark::LKRunLoop::main()->getDisplayLinkCount(), 0u);
    EXPECT_EQ(LKEAGLView::viewForWindowID(window), nullptr); // the window let the view go
    lark::LKRunLoop::main()->refresh();
}

TEST(LKEAGLView, SurfaceFormatsAndConversions) {
    struct Case {
        const char* name;
        std::string pixelFormat;
        GLenum depthFormat;
        GLenum expectedColor;
        bool depthBuffer;
        GLint stencilBits;
    };
    const Case cases[] = {
        {"RGBA8 with packed depth and stencil", lark::kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
         GL_RGBA8_OES, true, 8},
        {"RGB565 with 16-bit depth", lark::kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16, GL_RGB565, true, 0},
        {"no depth", lark::kEAGLColorFormatRGBA8, 0, GL_RGBA8_OES, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRigOptions options;
        options.pixelFormat = c.pixelFormat;
        options.depthFormat = c.depthFormat;
        ViewRig rig(options);
        ASSERT_TRUE(rig.valid());
        lark::LKES2Renderer* renderer = rig.view()->getRenderer();
        EXPECT_EQ(renderer->getPixelFormat(), c.expectedColor);
        EXPECT_EQ(renderer->depthBuffer() != 0, c.depthBuffer);
        GLint stencilBits = -1;
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        EXPECT_EQ(stencilBits, c.stencilBits);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(renderer->backingSize(), Size(160, 284));
        EXPECT_EQ(rig.view()->getWidth(), 160);
        EXPECT_EQ(renderer->description().find("| size = 160x284>") != std::string::npos, true);
    }

    // Points at scale 2 become pixels; view points map onto the surface.
    ViewRigOptions options;
    options.width = 100.7f;
    options.height = 50;
    options.scale = 2;
    ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    EXPECT_EQ(rig.view()->getWidth(), 200); // whole points, then pixels
    EXPECT_EQ(rig.view()->getHeight(), 100);
    EXPECT_EQ(rig.view()->convertPointFromViewToSurface(Vec2(50, 25)), Vec2(50 / 100.7f * 201, 50));
}

TEST(LKEAGLView, AGLErrorIsPrintedWithWhereItWasFound) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    glBindTexture(GL_RENDERBUFFER, 0); // not a texture target: GL_INVALID_ENUM
    testing::internal::CaptureStdout();
    EXPECT_TRUE(lark::LKCheckGLError("SomeClass::someStep", 42));
    EXPECT_FALSE(lark::LKCheckGLError("SomeClass::someStep", 43));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGL error 0x0500 in SomeClass::someStep 42\n");
}

} // namespace
