// Impatient back actions given to the launched application as a user gives
// them: back keys through the platform's key path, taps through the GL view,
// frames from the display link. Several back actions handled in one frame
// leave one screen, and the director's end, for whatever reason, ends the
// process. Each case runs in a child: before the mend the director ended
// under the test, or the process ended, or never did.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "LaunchedSession.h"
#include "net/XHttp.h"
#include "screens/MainLayer.h"
#include "screens/PlaceInfoView.h"
#include "screens/WayfenAdLayer.h"
#include "screens/XRootLayer.h"
#include "screens/XVideoLayer.h"
#include "state/ProcessExit.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "support/HangLimit.h"
#include "widgets/VideoPlayer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;
using vallorin::test::backArrowOf;
using vallorin::test::layerOn;
using vallorin::test::queueBackKey;
using vallorin::test::screenName;
using vallorin::test::tapNode;

constexpr const char* kCase = "VALLORIN_BACK_ACTIONS";

struct Session : vallorin::test::LaunchedSession {
    // One line on what the user sees now; the process ends when the window was taken down.
    void report(const char* when) {
        if (!lark::LKEAGLView::viewForWindowID(0)) {
            std::printf("%s: the window was taken down\n", when);
            std::fflush(stdout);
            std::_Exit(0);
        }
        std::printf("%s: the %s screen runs; dialogs on the main screen: %zu\n", when,
                    screenName(app.director()->getRunningScene()), questions().size());
        std::fflush(stdout);
    }
};

TEST(BackActionsChild, Run) {
    const char* job = std::getenv(kCase);
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    const std::string what = job;
    Session session;
    AppRun& app = session.app;
    if (what == "intro") {
        ASSERT_TRUE(session.runIntroUntil(4.1)); // the last slide, with the enter button
        tapNode(app, app.intro()->getEnterButton());
        queueBackKey(app);
        app.refresh();
        app.refresh();
        if (!lark::LKEAGLView::viewForWindowID(0)) {
            std::printf("after: the window was taken down\n");
        } else {
            std::printf("after: the %s screen runs\n", screenName(app.director()->getRunningScene()));
        }
        std::fflush(stdout);
        std::_Exit(0);
    }
    ASSERT_TRUE(session.toMainScreen());
    if (what == "pop" || what == "end") {
        // The director ends while a video plays and a reply never comes.
        XVideoLayer* video = session.toVideoScreen();
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(
            app.refreshUntil([&] { return video->getVideoPlayer()->getController()->framesShown() > 0; }));
        vallorin::test::DemoCityProcess slowCity({"--force", "/Index/cameralist.html:delay=60000"});
        ASSERT_TRUE(slowCity.running());
        XHttp::getInstance()->sendGet(slowCity.url(XHttp::kCameraListPath), "");
        ASSERT_TRUE(slowCity.waitForRequests(XHttp::kCameraListPath, 1));
        lark::Director* director = app.director();
        if (what == "pop") {
            // The video screen, the main screen, then the intro: the last scene.
            for (int i = 0; i < 3; ++i) {
                director->popScene();
            }
        } else {
            director->end();
        }
        // As the program's main does: the platform's run until it ends, then the exit.
        lark::LKRunLoop::main()->run();
        std::printf("the run loop ended\n");
        std::fflush(stdout);
        ProcessExit::leave(0);
    }
    if (what == "main") {
        for (int i = 0; i < 3; ++i) {
            queueBackKey(app);
        }
    } else if (what == "row") {
        tapNode(app, session.root->getPlaceView()->getRows().back());
        for (int i = 0; i < 3; ++i) {
            queueBackKey(app);
        }
    } else {
        XVideoLayer* video = session.toVideoScreen();
        ASSERT_NE(video, nullptr);
        lark::Node* arrow = backArrowOf(video->getHeader());
        if (what == "advertising") {
            ASSERT_TRUE(app.refreshUntil([&] {
                return video->getAdvertisements().size() > 3 &&
                       video->getVideoPlayer()->getController()->framesShown() > 0;
            }));
            tapNode(app, video->getAdPicture(1));
            WayfenAdLayer* page = nullptr;
            ASSERT_TRUE(app.refreshUntil(
                [&] { return (page = layerOn<WayfenAdLayer>(app.director()->getRunningScene())); }));
            arrow = backArrowOf(page->getHeader());
        }
        ASSERT_NE(arrow, nullptr);
        // What the user does within one frame: 'k' the back key, 'a' a tap on the back arrow.
        const std::string actions = what == "keys" ? "kkk" : what == "mixed" ? "akk" : "aaa";
        for (const char action : actions) {
            if (action == 'k') {
                queueBackKey(app);
            } else {
                tapNode(app, arrow);
            }
        }
    }
    // The queued keys are handled at the next pump, then the frame runs.
    app.refresh();
    app.refresh();
    session.report("after");
    if (what == "row") {
        // Back from the video screen the row opened.
        queueBackKey(app);
        app.refresh();
        app.refresh();
        session.report("back");
    }
    std::_Exit(0);
}

TEST(BackActions, SeveralInOneFrameLeaveOnlyTheScreenTheyReached) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const vallorin::test::SessionCase cases[] = {
        {"keys",
         "three back keys on the video screen",
         {"after: the main screen runs; dialogs on the main screen: 0"}},
        {"arrow",
         "three taps on its back arrow",
         {"after: the main screen runs; dialogs on the main screen: 0"}},
        {"mixed",
         "a tap on its back arrow and two back keys",
         {"after: the main screen runs; dialogs on the main screen: 0"}},
        {"advertising",
         "three taps on the advertising page's back arrow",
         {"after: the main screen runs; dialogs on the main screen: 0"}},
        {"main",
         "three back keys on the main screen: one question",
         {"after: the main screen runs; dialogs on the main screen: 1"}},
        {"row",
         "a camera row and three back keys: the main screen is being left",
         {"after: the video screen runs; dialogs on the main screen: 0",
          "back: the main screen runs; dialogs on the main screen: 0"}},
        {"intro",
         "the intro's enter button and a back key: the intro is being left",
         {"after: the main screen runs"}},
    };
    for (const vallorin::test::SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        vallorin::test::playSessionCase("BackActionsChild.Run", kCase, c.job, c.lines);
    }
}

// The director's end, by popping its last scene or by its end, ends the platform's run,
// and the process leaves as from the exit question: at once, with status 0.
TEST(BackActions, TheDirectorsEndEndsTheProcess) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    for (const char* job : {"pop", "end"}) {
        SCOPED_TRACE(job);
        vallorin::test::playSessionCase("BackActionsChild.Run", kCase, job, {"the run loop ended"});
    }
}

} // namespace
