#include "platform/VLCInstance.h"

#include "ViewRig.h"
#include "core/Director.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKRunLoop.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "support/HangLimit.h"
#include "support/StreamTestServer.h"
#include "widgets/VideoPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// libVLC is loaded once in a process: each case runs in a fresh child
// process of this test program (gtest's threadsafe death tests), where
// nothing has loaded it yet, and ends with a status that says what it saw.

namespace {

using lark::VLCInstance;
using lark::experimental::ui::VideoPlayer;

// Holds libVLC's loading back until released: the loading thread says it
// has come, and waits. Never destroyed: the loading thread may still wait
// in it as the child ends.
class HeldLoading {
public:
    HeldLoading() {
        VLCInstance::setBeforeLoadingHook([this] {
            std::unique_lock<std::mutex> lock(_mutex);
            _come = true;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _released; });
        });
    }
    bool waitUntilCome() {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, lark::test::hangLimit(), [this] { return _come; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _come = false;
    bool _released = false;
};

// A child's answer: 0, or the status of what went wrong, said on standard error.
int failed(int status, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return status;
}

// Ends the child should a wait on libVLC block this thread: the frame loop
// runs here, and it must never wait for the loading.
void endIfBlocked() {
    alarm(static_cast<unsigned>(lark::test::hangLimit().count()));
}

VideoPlayer* addVideo(lark::Scene* scene, const std::string& url, int* errors) {
    VideoPlayer* video = VideoPlayer::create();
    video->setContentSize(lark::Size(640, 420));
    video->setAnchorPoint(lark::Vec2(0, 0));
    video->setPosition(lark::Vec2(0, 600));
    video->addEventListener([errors](lark::Ref*, VideoPlayer::EventType type) {
        *errors += type == VideoPlayer::EventType::ERROR;
    });
    scene->addChild(video);
    video->setURL(url);
    return video;
}

// While libVLC's loading is held back: a player made and taken away stops at
// once; another draws its frames, shows nothing and fails nothing; once the
// loading goes on, it plays.
int playersWhileTheLoadingIsHeld() {
    endIfBlocked();
    setenv("LARK_VLC_OPTIONS", "--no-audio --aout=adummy --ignore-config", 1);
    auto* held = new HeldLoading();
    lark::test::StreamTestServer server;
    if (!server.start()) {
        return failed(10, "ffmpeg or the loopback port is missing");
    }
    lark::test::ViewRigOptions options;
    options.width = 640;
    options.height = 1136;
    lark::test::ViewRig rig(options);
    if (!rig.valid()) {
        return failed(11, "no view");
    }
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();

    int errors = 0;
    VideoPlayer* gone = addVideo(scene, server.url("/live.ts"), &errors);
    rig.harness().frame();
    if (!held->waitUntilCome()) {
        return failed(12, "the first player did not start libVLC's loading");
    }
    gone->removeFromParent();
    rig.harness().frame();
    if (!lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit())) {
        return failed(13, "a player taken away while libVLC loads did not stop");
    }

    VideoPlayer* video = addVideo(scene, server.url("/live.ts"), &errors);
    lark::UIVideoViewWrapperIos* controller = video->getController();
    const unsigned before = rig.director()->getTotalFrames();
    for (int i = 0; i < 30; ++i) {
        rig.harness().frame();
    }
    if (rig.director()->getTotalFrames() != before + 30 || VLCInstance::isSettled()) {
        return failed(14, "the frames did not go on while libVLC was held, or it settled");
    }
    if (controller->framesShown() != 0 || errors != 0 || !controller->hasPlayer()) {
        return failed(15, "a player waiting for libVLC showed a picture, failed, or has no player");
    }

    held->release();
    const auto until = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (controller->framesShown() < 3 && std::chrono::steady_clock::now() < until) {
        rig.harness().frame();
    }
    if (controller->framesShown() < 3 || errors != 0) {
        return failed(16, "the waiting player did not play once libVLC was loaded");
    }
    return 0;
}

TEST(VLCInstance, PlayersMadeWhileItLoadsWaitOnTheirOwnThreadsAndPlayOnceItHas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(playersWhileTheLoadingIsHeld()), testing::ExitedWithCode(0), "");
}

// A launch that asks for libVLC, as the application's does.
class VideoLaunch : public lark::LKApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override {
        lark::LKPlatformApplication::sharedApplication()->loadVideoLibraryAfterFirstFrame();
        startedAtLaunch = VLCInstance::loadingStarted();
        return true;
    }
    bool startedAtLaunch = true;
};

// The platform application starts the loading once its first refresh is
// over, not during the launch or that refresh.
int loadingAfterTheFirstFrame() {
    endIfBlocked();
    auto* held = new HeldLoading();
    lark::LKPlatformApplication* application = lark::LKPlatformApplication::sharedApplication();
    std::vector<bool> startedAtRefresh;
    lark::LKDisplayLink* watcher =
        lark::LKDisplayLink::create([application, &startedAtRefresh](lark::LKDisplayLink* self) {
            startedAtRefresh.push_back(VLCInstance::loadingStarted());
            if (startedAtRefresh.size() == 3) {
                self->invalidate();
                application->terminate();
            }
        });
    watcher->addToRunLoop(lark::LKRunLoop::main());
    VideoLaunch launch;
    if (application->run(&launch) != 0) {
        return failed(10, "the run failed");
    }
    if (launch.startedAtLaunch || startedAtRefresh != std::vector<bool>{false, true, true}) {
        return failed(11, "the loading did not start right after the first refresh");
    }
    if (!held->waitUntilCome()) {
        return failed(12, "no thread came to load libVLC");
    }
    return 0;
}

TEST(VLCInstance, TheApplicationStartsLoadingItOnceTheFirstFrameIsShown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(loadingAfterTheFirstFrame()), testing::ExitedWithCode(0), "");
}

} // namespace
