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

#include "core/Director.h"
#include "core/FileUtils.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <gtest/gtest.h>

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

} // namespace
