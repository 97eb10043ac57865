// Impatient presses given to the launched application as a user gives them:
// taps through the GL view's touch entry points, back keys through the
// platform's key path, frames from the display link. Each button that changes
// the screen, pressed twice in one frame, changes it once, and a press that
// reaches a screen being left does nothing; neither does a capture that
// completes for a screen that has been left. Each case runs in a child, as the
// back actions do: a screen stack gone wrong may end the program.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "MainScreenMap.h"
#include "PushedEvents.h"
#include "map/MapView.h"
#include "screens/MainLayer.h"
#include "screens/PlaceInfoView.h"
#include "screens/WayfenAdLayer.h"
#include "screens/XRootLayer.h"
#include "screens/XVideoLayer.h"
#include "share/ShareMenu.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;
using vallorin::test::backArrowOf;
using vallorin::test::LaunchedSession;
using vallorin::test::layerOn;
using vallorin::test::mapViewOf;
using vallorin::test::PinOnMap;
using vallorin::test::pinsWellInsideTheMap;
using vallorin::test::queueBackKey;
using vallorin::test::screenName;
using vallorin::test::tapNode;

constexpr const char* kCase = "VALLORIN_SCREEN_CHANGES";

// The video screen with its advertisements come and its stream playing.
XVideoLayer* toPlayingVideoScreen(LaunchedSession& session) {
    XVideoLayer* video = session.toVideoScreen();
    if (!video || !session.app.refreshUntil([&] {
            return video->getAdvertisements().size() >= 2 &&
                   video->getVideoPlayer()->getController()->framesShown() > 0;
        })) {
        return nullptr;
    }
    return video;
}

// One line on what the user sees now.
void report(AppRun& app, const char* when) {
    lark::Scene* running = app.director()->getRunningScene();
    std::string screen = screenName(running);
    if (WayfenAdLayer* page = layerOn<WayfenAdLayer>(running)) {
        screen += " " + std::to_string(page->getAdIndex());
    }
    std::printf("%s: the %s screen runs; share menu: %s\n", when, screen.c_str(),
                ShareMenu::getShownMenu() ? "shown" : "none");
    std::fflush(stdout);
}

TEST(ScreenChangesChild, Run) {
    const char* job = std::getenv(kCase);
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    const std::string what = job;
    LaunchedSession session;
    AppRun& app = session.app;
    if (what == "enter" || what == "timer") {
        ASSERT_TRUE(
            session.runIntroUntil(what == "enter" ? 4.1 : 5.5)); // the last slide, with the enter button
        MainLayer* intro = app.intro();
        tapNode(app, intro->getEnterButton());
        if (what == "enter") {
            tapNode(app, intro->getEnterButton());
        } else {
            // A slow frame: the last slide's period ends in it, after the press.
            app.refresh(1.0);
            std::printf("the period ended in the frame: %s\n", intro->getCurrentSlide() == 3 ? "yes" : "no");
        }
    } else {
        ASSERT_TRUE(session.toMainScreen());
        if (what == "row") {
            lark::Node* row = session.root->getPlaceView()->getRows().back();
            tapNode(app, row);
            tapNode(app, row);
        } else if (what == "pins") {
            ASSERT_TRUE(app.refreshUntil([&] {
                MapView* map = mapViewOf(session.root);
                return map && map->getDrawCount() > 0 && !map->isAnimating();
            }));
            const std::vector<PinOnMap> pins = pinsWellInsideTheMap(session.root);
            ASSERT_GE(pins.size(), 2u);
            app.tap(pins[0].head.x, pins[0].head.y);
            app.tap(pins[1].head.x, pins[1].head.y);
        } else {
            XVideoLayer* video = toPlayingVideoScreen(session);
            ASSERT_NE(video, nullptr);
            lark::Node* arrow = backArrowOf(video->getHeader());
            lark::Node* share = video->getHeader()->getMenu()->getChildren().at(0);
            // What the user does within one frame: 'a' the back arrow, 'k' the back key
            // (handled before what follows it), 's' the share item, '1' and '2' the
            // advertising pictures.
            const std::string actions = what == "pictures"        ? "12"
                                        : what == "arrow-picture" ? "a1"
                                        : what == "key-picture"   ? "k1"
                                        : what == "share-arrow"   ? "sa"
                                                                  : "sk";
            for (const char action : actions) {
                if (action == 'k') {
                    queueBackKey(app);
                    app.pump();
                } else if (action == 'a') {
                    tapNode(app, arrow);
                } else if (action == 's') {
                    tapNode(app, share);
                } else {
                    tapNode(app, video->getAdPicture(action - '0'));
                }
            }
        }
    }
    // The change is made in the next frame, and a capture completes in its drawing.
    app.refresh();
    app.refresh();
    report(app, "after");
    // What lies under it.
    app.director()->popScene();
    app.refresh();
    app.refresh();
    report(app, "under");
    std::_Exit(0);
}

TEST(ScreenChanges, SeveralPressesInOneFrameOpenOneScreen) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const vallorin::test::SessionCase cases[] = {
        {"row",
         "a camera row clicked twice",
         {"after: the video screen runs; share menu: none", "under: the main screen runs; share menu: none"}},
        {"pins",
         "two map pins clicked",
         {"after: the video screen runs; share menu: none", "under: the main screen runs; share menu: none"}},
        {"pictures",
         "two advertising pictures: the first one's page",
         {"after: the advertising 1 screen runs; share menu: none",
          "under: the main screen runs; share menu: none"}},
        {"enter",
         "the intro's enter button twice",
         {"after: the main screen runs; share menu: none", "under: the intro screen runs; share menu: none"}},
        {"timer",
         "the enter button, then the last slide's period ends",
         {"the period ended in the frame: yes", "after: the main screen runs; share menu: none",
          "under: the intro screen runs; share menu: none"}},
        {"arrow-picture",
         "the video screen's back arrow, then an advertising picture",
         {"after: the main screen runs; share menu: none", "under: the intro screen runs; share menu: none"}},
        {"key-picture",
         "a back key, then an advertising picture",
         {"after: the main screen runs; share menu: none", "under: the intro screen runs; share menu: none"}},
        {"share-arrow",
         "the share item, then the back arrow",
         {"after: the main screen runs; share menu: none", "under: the intro screen runs; share menu: none"}},
        {"share-key",
         "the share item, then a back key",
         {"after: the main screen runs; share menu: none", "under: the intro screen runs; share menu: none"}},
    };
    for (const vallorin::test::SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output =
            vallorin::test::playSessionCase("ScreenChangesChild.Run", kCase, c.job, c.lines);
        // One camera at most, and no share's outcome on a screen that was left.
        EXPECT_LE(vallorin::test::linesWith(output, "open camera ").size(), 1u) << output;
        EXPECT_TRUE(vallorin::test::linesWith(output, "toast: ").empty()) << output;
    }
}

constexpr const char* kTimingCase = "VALLORIN_SCREEN_TIMING";

// A mouse click at a node's centre, put on SDL's queue as the window system
// sends it: `clicks` as SDL counts them.
void queueClick(AppRun& app, lark::Node* node, Uint8 clicks) {
    const lark::Vec2 at = vallorin::test::worldCentre(node);
    const Uint32 window = app.view()->getWindowID();
    lark::test::pushMouseButton(window, true, int(at.x), int(1136 - at.y), clicks);
    lark::test::pushMouseButton(window, false, int(at.x), int(1136 - at.y), clicks);
}

// The buttons of the main screen's question, left to right.
std::vector<XMenuNode*> questionButtons(LaunchedSession& session) {
    std::vector<XMenuNode*> buttons;
    if (!session.questions().empty()) {
        buttons = vallorin::test::nodesOf<XMenuNode>(session.questions().front());
    }
    std::sort(buttons.begin(), buttons.end(), [](XMenuNode* a, XMenuNode* b) {
        return vallorin::test::worldCentre(a).x < vallorin::test::worldCentre(b).x;
    });
    return buttons;
}

// Presses that reach a question, or come in the frame a question comes or
// goes, or were given before the screen they reach was shown, as a user gives
// them to the launched application. Each case prints what the user sees at
// the end.
TEST(ScreenTimingChild, Run) {
    const char* job = std::getenv(kTimingCase);
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    const std::string what = job;
    LaunchedSession session;
    AppRun& app = session.app;
    // Whether the click of "during-entry" was given (its listener outlives the case's block).
    bool given = false;
    if (what == "low-twice") {
        // The definition question: 低清 pressed twice within one frame.
        ASSERT_TRUE(session.runIntroUntil(6.1));
        session.root = layerOn<XRootLayer>(app.director()->getRunningScene());
        ASSERT_NE(session.root, nullptr);
        ASSERT_TRUE(app.refreshUntil(
            [&] { return session.root->getPlaceView() && session.questions().size() == 1; }));
        // The button goes with the question at the first tap: the second tap
        // is at the same place.
        const lark::Vec2 low = vallorin::test::worldCentre(questionButtons(session).back());
        app.tap(low.x, 1136 - low.y);
        app.tap(low.x, 1136 - low.y);
    } else if (what == "key-as-shown") {
        // The back key as soon as the main screen shows, before its question
        // of the definition has come: one question at a time, the first.
        ASSERT_TRUE(session.runIntroUntil(4.1)); // the last slide, with the enter button
        tapNode(app, app.intro()->getEnterButton());
        ASSERT_TRUE(app.refreshUntil(
            [&] { return (session.root = layerOn<XRootLayer>(app.director()->getRunningScene())); }));
        queueBackKey(app);
        size_t most = 0;
        for (int i = 0; i < 10; ++i) {
            app.refresh();
            most = std::max(most, session.questions().size());
        }
        std::printf("questions at most: %zu\n", most);
    } else {
        ASSERT_TRUE(session.toMainScreen());
        lark::Node* row = session.root->getPlaceView()->getRows().back();
        if (what == "key-row") {
            // The back key, then a tap on a camera row, in one frame.
            queueBackKey(app);
            app.pump();
            tapNode(app, row);
        } else if (what == "cancel-thrice") {
            queueBackKey(app);
            ASSERT_TRUE(app.refreshUntil([&] { return session.questions().size() == 1; }));
            app.refresh();
            const lark::Vec2 cancel = vallorin::test::worldCentre(questionButtons(session).back());
            for (int i = 0; i < 3; ++i) {
                app.tap(cancel.x, 1136 - cancel.y);
            }
        } else if (what == "during-entry") {
            // A click given while the frame that brings the video screen is made,
            // where that screen's back arrow will be: the user saw the main screen.
            lark::EventListenerCustom* listener =
                lark::EventListenerCustom::create(lark::Director::EVENT_AFTER_VISIT, [&](lark::EventCustom*) {
                    XVideoLayer* video = layerOn<XVideoLayer>(app.director()->getRunningScene());
                    if (video && !given) {
                        given = true;
                        queueClick(app, backArrowOf(video->getHeader()), 1);
                    }
                });
            app.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
            tapNode(app, row);
            app.refresh();
            app.refresh();
            std::printf("given while the video screen came: %s\n", given ? "yes" : "no");
        } else if (what == "double-click") {
            // A double click on a camera row whose second click comes once the
            // video screen shows, over an advertising picture.
            queueClick(app, row, 1);
            XVideoLayer* video = nullptr;
            ASSERT_TRUE(app.refreshUntil([&] {
                video = layerOn<XVideoLayer>(app.director()->getRunningScene());
                return video && video->getAdvertisements().size() >= 2;
            }));
            app.refresh();
            queueClick(app, video->getAdPicture(2), 2);
        } else {
            XVideoLayer* video = toPlayingVideoScreen(session);
            ASSERT_NE(video, nullptr);
            lark::Node* arrow = backArrowOf(video->getHeader());
            const Uint32 window = app.view()->getWindowID();
            tapNode(app, arrow);
            if (what == "arrow-key-down") {
                // The back key goes down with the tap, and comes up after the
                // frame that left the video screen.
                lark::test::pushKey(window, SDLK_ESCAPE, true);
                app.refresh();
                lark::test::pushKey(window, SDLK_ESCAPE, false);
            } else {
                // The back key a few frames after the tap ("arrow-key"), or once
                // the main screen has been seen a while ("arrow-pause-key").
                const double pause = what == "arrow-key" ? 3 / 60.0 : 0.5;
                app.runUntil(app.elapsed() + pause);
                queueBackKey(app);
            }
        }
    }
    app.refresh();
    app.refresh();
    std::printf("after: the %s screen runs; questions: %zu\n", screenName(app.director()->getRunningScene()),
                session.root ? session.questions().size() : size_t(0));
    std::fflush(stdout);
    std::_Exit(0);
}

// A question is a change of what the user sees, as a screen is: a press
// handled in the frame a question comes or goes reaches nothing, and a
// question's button pressed twice answers once. One change a frame, the first.
TEST(ScreenTiming, AQuestionComingOrGoingTakesTheFramesOtherPresses) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const vallorin::test::SessionCase cases[] = {
        {"key-row", "the back key, then a camera row", {"after: the main screen runs; questions: 1"}},
        {"low-twice", "低清 twice on the definition question", {"after: the main screen runs; questions: 0"}},
        {"cancel-thrice",
         "取消 three times on the exit question",
         {"after: the main screen runs; questions: 0"}},
        {"key-as-shown",
         "the back key before the definition question has come",
         {"questions at most: 1", "after: the main screen runs; questions: 1"}},
    };
    for (const vallorin::test::SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output =
            vallorin::test::playSessionCase("ScreenTimingChild.Run", kTimingCase, c.job, c.lines);
        EXPECT_TRUE(vallorin::test::linesWith(output, "open camera ").empty()) << output;
    }
}

// A press acts on the screen the user saw when giving it: one given while the
// frame that brings a screen was made, the second click of a double click, or
// the back key that went down with a tap on the back arrow (or came a few
// frames after it) does nothing on the screen that came since.
TEST(ScreenTiming, APressGivenBeforeAScreenShowedDoesNothingThere) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const vallorin::test::SessionCase cases[] = {
        {"during-entry",
         "a click on the back arrow's place while the video screen comes",
         {"given while the video screen came: yes", "after: the video screen runs; questions: 0"}},
        {"double-click", "a double click on a camera row", {"after: the video screen runs; questions: 0"}},
        {"arrow-key-down",
         "the back arrow with the back key down, the key up a frame later",
         {"after: the main screen runs; questions: 0"}},
        {"arrow-key",
         "the back arrow, the back key three frames later",
         {"after: the main screen runs; questions: 0"}},
        {"arrow-pause-key",
         "the back arrow, the back key half a second later: the exit question",
         {"after: the main screen runs; questions: 1"}},
    };
    for (const vallorin::test::SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output =
            vallorin::test::playSessionCase("ScreenTimingChild.Run", kTimingCase, c.job, c.lines);
        EXPECT_EQ(vallorin::test::linesWith(output, "open camera ").size(), 1u) << output;
        EXPECT_TRUE(vallorin::test::linesWith(output, "WebView").empty()) << output;
    }
}

} // namespace
