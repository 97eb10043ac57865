/*
 * Launches the app through AppRun and checks what it sets up and how the intro behaves. AppRun
 * exposes the director, the view, the intro's MainLayer, and temporary bundle and writable
 * folders, and drives frames, input and elapsed time. Each test makes its own AppRun, checks
 * launched(), then checks GL and view setup, file search order, the timed slide sequence, swipes,
 * the enter button and minimising. Screen checks go through expectSlideShown, which compares
 * captured pixels with the slide colours. The back-key test runs in a gtest death-test child so
 * that the process may exit.
 */
#include "IntroRun.h"

#include "DemoCityProcess.h"
#include "PushedEvents.h"
#include "net/XHttp.h"

#include "screens/MainLayer.h"
#include "share/ShareComponent.h"
#include "toolkit/XMenuSprite.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLContextAttributes.h"
#include "core/GLView.h"
#include "platform/LKDirectorCaller.h"
#include "platform/LKEAGLView.h"
#include "platform/LKPlatformApplication.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/Pixels.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using lark::test::PixelImage;
using lark::test::pushKey;
using lark::test::pushWindowEvent;
using lark::test::Rgba;
using vallorin::test::AppRun;
using vallorin::test::kEnterColor;
using vallorin::test::kSlideColors;

// The enter button's centre in GL pixels (640 points wide at scale 1, no status bar).
constexpr int kEnterX = 320;
// GL y counts upwards from the bottom edge.
constexpr int kEnterY = 60;
// The same place in view points (origin top left).
constexpr float kEnterViewY = 1136 - 60;

// What the screen shows: the slide over the whole screen, the button (or the
// slide) at the button's place.
void expectSlideShown(const PixelImage& picture, int slide, bool button, const std::string& name) {
    // Samples the centre and two points just inside opposite corners of the 640 by 1136 frame,
    // each compared with pixelNear's tolerance argument of 3.
    const Rgba& color = kSlideColors[slide];
    EXPECT_TRUE(lark::test::pixelNear(picture, 320, 700, color, 3, name));
    EXPECT_TRUE(lark::test::pixelNear(picture, 2, 2, color, 3, name)) << "bottom-left corner";
    EXPECT_TRUE(lark::test::pixelNear(picture, 637, 1133, color, 3, name)) << "top-right corner";
    // With button false this point must show the slide colour, so a hidden button must draw
    // nothing there.
    EXPECT_TRUE(lark::test::pixelNear(picture, kEnterX, kEnterY, button ? kEnterColor : color, 3, name))
        << "the enter button";
}

TEST(AppStart, TheLaunchSetsUpTheViewTheEngineAndTheIntro) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    lark::Director* director = app.director();

    // The GL context must ask for 8 bits per colour channel, a 24-bit depth buffer and an 8-bit
    // stencil buffer.
    const lark::GLContextAttributes attributes = lark::GLView::getContextAttributes();
    EXPECT_EQ(attributes.redBits, 8);
    EXPECT_EQ(attributes.greenBits, 8);
    EXPECT_EQ(attributes.blueBits, 8);
    EXPECT_EQ(attributes.alphaBits, 8);
    EXPECT_EQ(attributes.depthBits, 24);
    EXPECT_EQ(attributes.stencilBits, 8);

    lark::GLView* glView = director->getGLView();
    ASSERT_NE(glView, nullptr);
    EXPECT_EQ(glView->getEAGLView(), app.view());
    EXPECT_EQ(glView->getDesignResolutionSize().width, 640);
    EXPECT_EQ(glView->getDesignResolutionSize().height, 1136);
    EXPECT_EQ(glView->getResolutionPolicy(), lark::ResolutionPolicy::FixedWidth);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_EQ(lark::LKDirectorCaller::sharedDirectorCaller()->getInterval(), 1);
    EXPECT_NE(lark::LKDirectorCaller::sharedDirectorCaller()->getDisplayLink(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(app.view()->getWindow()), "Vallorin");

    RootViewController* controller = app.controller().viewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getView(), app.view());
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 2);
    EXPECT_FALSE(controller->shouldAutorotate());
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(1));
    for (int orientation : {2, 3, 4}) {
        EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(orientation)) << orientation;
    }
    EXPECT_EQ(controller->preferredStatusBarStyle(), 1);
    EXPECT_FALSE(controller->prefersStatusBarHidden());

    // Only the last three imported names are compared, in order, so clients imported before them
    // do not fail the test.
    const std::vector<std::string> clients = {"WeChat", "Tencent Weibo", "QQ"};
    const std::vector<std::string>& imported = ShareComponent::getInstance()->getImportedClients();
    // This assertion keeps imported.end() - 3 inside the vector.
    ASSERT_GE(imported.size(), clients.size());
    EXPECT_EQ(std::vector<std::string>(imported.end() - 3, imported.end()), clients);
    EXPECT_EQ(ShareComponent::getInstance()->getConnections().size(), 6u);

    ASSERT_NE(app.intro(), nullptr) << "the intro is the first scene";
    EXPECT_EQ(app.intro()->getCurrentSlide(), 0);

    // Turning the device never turns the window.
    const lark::Rect frame = app.view()->getFrame();
    // Each key is pressed and released, and refresh lets the app handle it before the frame is
    // compared with its size at launch and the GL frame width with 640.
    for (SDL_Keycode key : {SDLK_F3, SDLK_F4, SDLK_F2, SDLK_F1}) {
        pushKey(app.view()->getWindowID(), key, true);
        pushKey(app.view()->getWindowID(), key, false);
        app.refresh();
        EXPECT_EQ(app.view()->getFrame().size.width, frame.size.width);
        EXPECT_EQ(app.view()->getFrame().size.height, frame.size.height);
        EXPECT_EQ(director->getGLView()->getFrameSize().width, 640);
    }
}

TEST(AppStart, BundleResourcesComeBeforeTheWritableFolderAndItsLayerFolder) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    lark::FileUtils* files = lark::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    EXPECT_EQ(writable, app.writable().path());
    // The empty path is the bundle root, so the bundle root is searched first, then the writable
    // folder, its Layer/ subfolder, and last the bundle's Layer/.
    const std::vector<std::string> expected = {"", writable, writable + "Layer/", "Layer/"};
    EXPECT_EQ(files->getSearchPaths(), expected);

    struct Case {
        const char* name;
        std::vector<std::string> placedIn;
        std::string foundIn;
    };
    // Each file sits in some folders and must resolve to the first of them in search order. For
    // example, writable-and-layer.txt is absent from the bundle root, so the writable folder wins.
    // Each case uses its own name, so files from earlier cases cannot interfere.
    const Case cases[] = {
        {"everywhere.txt", {"B:", "W:", "W:Layer/", "B:Layer/"}, "B:"},
        {"writable-and-layer.txt", {"W:", "W:Layer/", "B:Layer/"}, "W:"},
        {"both-layers.txt", {"W:Layer/", "B:Layer/"}, "W:Layer/"},
        {"bundle-layer.txt", {"B:Layer/"}, "B:Layer/"},
    };
    // "B:" places a file in the bundle, "W:" in the writable folder.
    auto folderOf = [&](const std::string& place) -> const lark::test::TempFolder& {
        // The first character picks the folder. The two-character prefix is dropped below, leaving
        // "" or "Layer/" as the subfolder.
        return place[0] == 'B' ? app.bundle() : app.writable();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& place : c.placedIn) {
            folderOf(place).write(place.substr(2) + c.name, place);
        }
        // The expected full path is the chosen folder joined with the subfolder and name.
        EXPECT_EQ(files->fullPathForFilename(c.name), folderOf(c.foundIn) / (c.foundIn.substr(2) + c.name));
    }
}

TEST(AppStart, TheSlidesShowInTurnAndTheNextScreenFollowsSixSecondsAfterTheFirstFrame) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    MainLayer* intro = app.intro();
    ASSERT_NE(intro, nullptr);

    struct Step {
        double at;
        int slide;
    };
    // Each slide lasts 2 s, giving slide 0 before 2.0, slide 1 before 4.0 and slide 2 before 6.0.
    // Each boundary is sampled 0.1 s on either side, and the button shows only on slide 2.
    const Step steps[] = {{0.0, 0}, {1.9, 0}, {2.1, 1}, {3.9, 1}, {4.1, 2}, {5.9, 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        app.runUntil(step.at);
        EXPECT_EQ(intro->getCurrentSlide(), step.slide);
        EXPECT_EQ(app.director()->getRunningScene(), app.introScene());
        const PixelImage picture = app.capture();
        expectSlideShown(picture, step.slide, step.slide == 2, "intro_" + std::to_string(step.slide));
        // Exact comparison of doubles works here because the values are the same literals as in
        // steps.
        if (step.at == 1.9 || step.at == 3.9 || step.at == 5.9) {
            picture.savePng(lark::test::testOutputDir() + "/intro-slide-" + std::to_string(step.slide + 1) +
                            ".png");
        }
    }

    app.runUntil(6.1);
    lark::Scene* next = app.director()->getRunningScene();
    EXPECT_NE(next, app.introScene()) << "the next screen is pushed after the last slide's period";
    ASSERT_NE(next, nullptr);
    // After the last slide's period the slide index moves past the last slide, to 3.
    EXPECT_EQ(intro->getCurrentSlide(), 3);
    EXPECT_FALSE(intro->isRunning());

    // Off stage, the intro's timer is gone: nothing more is pushed.
    app.runUntil(12);
    EXPECT_EQ(app.director()->getRunningScene(), next);
    EXPECT_EQ(intro->getCurrentSlide(), 3);
}

TEST(AppStart, OnlyAHorizontalMoveOfMoreThanTenPointsChangesTheSlide) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    MainLayer* intro = app.intro();
    ASSERT_NE(intro, nullptr);

    struct Move {
        float dx;
        int slide;
    };
    // Positive moves go right (back), negative left (on); both ends hold.
    const Move moves[] = {{-10, 0}, {10, 0},   {-10.5f, 1}, {10, 1},     {-10, 1}, {10.5f, 0}, {10.5f, 0},
                          {0, 0},   {-300, 1}, {-10.5f, 2}, {-10.5f, 2}, {10, 2},  {10.5f, 1}, {120, 0}};
    for (const Move& move : moves) {
        SCOPED_TRACE(move.dx);
        const int before = intro->getCurrentSlide();
        // Swipes from x 320 to 320 + dx at the same height.
        app.swipe(320, 320 + move.dx);
        EXPECT_EQ(intro->getCurrentSlide(), move.slide) << "from slide " << before;
        EXPECT_EQ(intro->getEnterButton()->isVisible(), move.slide == 2);
        EXPECT_EQ(intro->getEnterButton()->isTouchEnabled(), move.slide == 2);
        // The refresh between swipes lets each move's effects settle before the next press.
        app.refresh();
    }
    // A vertical move is no swipe.
    const lark::LKEAGLView::TouchPoint down{0, lark::Vec2(320, 300)}, up{0, lark::Vec2(325, 900)};
    app.view()->touchesBegan({down});
    app.view()->touchesEnded({up});
    EXPECT_EQ(intro->getCurrentSlide(), 0);
}

TEST(AppStart, ASwipeRestartsThePeriodOfTheSlideItLandsOn) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    MainLayer* intro = app.intro();
    ASSERT_NE(intro, nullptr);

    // Slide 1 would normally start at 2.0. The swipe at 1.5 starts its 2 s period at once, so the
    // next change falls at 3.5, checked at 3.4 and 3.6.
    app.runUntil(1.5);
    app.swipe(400, 200);
    ASSERT_EQ(intro->getCurrentSlide(), 1);
    app.runUntil(3.4);
    EXPECT_EQ(intro->getCurrentSlide(), 1) << "1.9 s after the swipe";
    app.runUntil(3.6);
    EXPECT_EQ(intro->getCurrentSlide(), 2) << "2.1 s after the swipe";

    // A swipe left on the last slide shows it again and restarts its period.
    app.runUntil(5.0);
    app.swipe(400, 200);
    EXPECT_EQ(intro->getCurrentSlide(), 2);
    app.runUntil(6.9);
    EXPECT_EQ(app.director()->getRunningScene(), app.introScene());
    app.runUntil(7.1);
    EXPECT_NE(app.director()->getRunningScene(), app.introScene());
}

TEST(AppStart, TheEnterButtonIsShownAndPressableOnlyOnTheLastSlide) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    MainLayer* intro = app.intro();
    ASSERT_NE(intro, nullptr);
    XMenuSprite* button = intro->getEnterButton();
    ASSERT_NE(button, nullptr);

    // On slides 0 and 1 a tap at the button's place must do nothing. The two refreshes give a
    // pushed scene time to appear, and the swipe then moves to the next slide.
    for (int slide = 0; slide < 2; ++slide) {
        SCOPED_TRACE(slide);
        EXPECT_EQ(intro->getCurrentSlide(), slide);
        EXPECT_FALSE(button->isVisible());
        EXPECT_FALSE(button->isTouchEnabled());
        app.tap(320, kEnterViewY);
        app.refresh();
        app.refresh();
        EXPECT_EQ(app.director()->getRunningScene(), app.introScene()) << "a hidden button cannot be pressed";
        EXPECT_EQ(intro->getCurrentSlide(), slide);
        app.swipe(400, 200);
    }

    ASSERT_EQ(intro->getCurrentSlide(), 2);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isTouchEnabled());
    // The position is in GL points and matches kEnterX and kEnterY.
    EXPECT_NEAR(button->getPosition().x, 320, 0.01);
    EXPECT_NEAR(button->getPosition().y, 60, 0.01);
    expectSlideShown(app.capture(), 2, true, "intro_enter_button");

    app.tap(320, kEnterViewY);
    app.refresh();
    EXPECT_NE(app.director()->getRunningScene(), app.introScene()) << "the button pushes the next screen";
}

TEST(AppStart, MinimisingStopsTheFramesAndRestoringResumesThemWithTheSceneIntact) {
    AppRun app;
    ASSERT_TRUE(app.launched());
    MainLayer* intro = app.intro();
    ASSERT_NE(intro, nullptr);
    // At 2.5 slide 1 has run 0.5 s of its 2 s period, leaving 1.5 s.
    app.runUntil(2.5);
    ASSERT_EQ(intro->getCurrentSlide(), 1);

    const uint32_t window = app.view()->getWindowID();
    pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    app.pump();
    EXPECT_TRUE(lark::LKPlatformApplication::sharedApplication()->isInBackground());
    // The frame count taken while minimised must not grow during ten more seconds of app time.
    const uint32_t frames = app.director()->getTotalFrames();
    app.runUntil(12.5); // ten seconds in the background
    EXPECT_EQ(app.director()->getTotalFrames(), frames) << "no frame while minimised";
    EXPECT_EQ(intro->getCurrentSlide(), 1);

    pushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    app.pump();
    EXPECT_FALSE(lark::LKPlatformApplication::sharedApplication()->isInBackground());
    const PixelImage picture = app.capture();
    // Capturing after the restore draws a frame, so the count must rise.
    EXPECT_GT(app.director()->getTotalFrames(), frames);
    EXPECT_EQ(app.director()->getRunningScene(), app.introScene());
    EXPECT_EQ(intro->getCurrentSlide(), 1) << "the time away does not count";
    expectSlideShown(picture, 1, false, "intro_restored");

    // The slide's period goes on from where it stopped: 1.5 s were left.
    app.runUntil(app.elapsed() + 1.4);
    EXPECT_EQ(intro->getCurrentSlide(), 1);
    app.runUntil(app.elapsed() + 0.2);
    EXPECT_EQ(intro->getCurrentSlide(), 2);
}

// The back key on the intro leaves at once with status 0, even while the
// HTTP worker waits on a slow reply: the fallback exit after the key's
// handling never runs.
void pressBackOnTheIntro() {
    // The demo server holds back its reply on the camera-list path, so the HTTP worker is still
    // waiting when the key arrives.
    vallorin::test::DemoCityProcess slowCity({"--force", "/Index/cameralist.html:delay=60000"});
    AppRun app;
    // The distinct exit statuses tell the death test which step failed. std::_Exit ends the
    // process without running destructors or atexit handlers.
    if (!app.launched() || !app.intro() || !slowCity.running()) {
        std::_Exit(2);
    }
    XHttp::getInstance()->sendGet(slowCity.url(XHttp::kCameraListPath), "");
    // Waiting until the server has seen the request makes sure the transfer is under way before
    // the back key.
    if (!slowCity.waitForRequests(XHttp::kCameraListPath, 1)) {
        std::_Exit(4);
    }
    app.runUntil(0.5);
    pushKey(app.view()->getWindowID(), SDLK_ESCAPE, true);
    pushKey(app.view()->getWindowID(), SDLK_ESCAPE, false);
    // Pumping delivers the queued key events. Reaching the next line means the key did not end the
    // process.
    app.pump();
    std::_Exit(3);
}

TEST(AppStartDeathTest, TheBackKeyOnTheIntroEndsTheProcessWithStatusZeroAtOnce) {
    // The threadsafe style runs the child by re-executing the test binary for this test alone,
    // instead of forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 0 from within the key's handling: the fallback exit after it (status 3) never
    // runs. That leaving never waits for the transfer under way is HttpClientExit's to show,
    // with a transfer that never ends.
    EXPECT_EXIT(pressBackOnTheIntro(), ::testing::ExitedWithCode(0), "");
}

} // namespace
