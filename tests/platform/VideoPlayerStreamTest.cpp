#include "ViewRig.h"
#include "core/Director.h"
#include "platform/LKDevice.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "support/StreamTestServer.h"
#include "widgets/VideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>

namespace {

using lark::Size;
using lark::Vec2;
using lark::experimental::ui::VideoPlayer;
using lark::test::PixelImage;
using lark::test::Rgba;
using lark::test::StreamTestServer;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using Clock = std::chrono::steady_clock;

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// A 640 × 1136 point screen at scale 1 with a grey background, a running
// scene, and the stream server.
class VideoStreamTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { setenv("LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet", 0); }

    void SetUp() override {
        ViewRigOptions options;
        options.width = 640;
        options.height = 1136;
        rig = std::make_unique<ViewRig>(options);
        ASSERT_TRUE(rig->valid());
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        scene = lark::Scene::create();
        rig->director()->runWithScene(scene);
        rig->harness().frame();
        ASSERT_TRUE(server.start()) << "ffmpeg or the loopback port is missing";
    }
    void TearDown() override {
        rig->director()->getRunningScene()->removeAllChildren();
        rig->harness().frame();
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers());
        server.stop();
        rig.reset();
    }

    // A 640 × 420 video with its lower-left corner at (0, 600) in design
    // points: on screen from (0, 116), 640 × 420 points.
    VideoPlayer* addVideo(const Size& size = Size(640, 420), const Vec2& at = Vec2(0, 600)) {
        VideoPlayer* video = VideoPlayer::create();
        video->setContentSize(size);
        video->setAnchorPoint(Vec2(0, 0));
        video->setPosition(at);
        scene->addChild(video);
        return video;
    }

    // Runs frames until `done` or the timeout; answers `done`'s last answer.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            rig->harness().frame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    void runFor(std::chrono::milliseconds time) {
        runUntil([] { return false; }, time);
    }

    std::unique_ptr<ViewRig> rig;
    lark::Scene* scene = nullptr;
    StreamTestServer server;
};

// Screen points (origin top left) to GL pixels of the captured picture.
Rgba screenPixel(const PixelImage& image, int x, int y) {
    return image.at(x, image.height - 1 - y);
}

TEST_F(VideoStreamTest, ALiveStreamShowsAtTheNodesRectangleAndPausesAndGoesAway) {
    VideoPlayer* video = addVideo();
    lark::UIVideoViewWrapperIos* controller = video->getController();
    video->setURL(server.url("/live.ts"));
    EXPECT_TRUE(controller->backingView()->isHidden()); // nothing before the first picture
    ASSERT_TRUE(runUntil([&] { return controller->framesShown() >= 3; }));

    const PixelImage shot = rig->drawAndCapture();
    struct Probe {
        const char* name;
        int x, y;
        Rgba colour;
    };
    const Probe probes[] = {
        {"top-left quadrant red", 160, 116 + 105, {255, 0, 0, 255}},
        {"top-right quadrant green", 480, 116 + 105, {0, 255, 0, 255}},
        {"bottom-left quadrant white", 160, 116 + 315, {255, 255, 255, 255}},
        {"bottom-right quadrant blue", 480, 116 + 315, {0, 0, 255, 255}},
        {"above the video: the scene", 320, 100, {128, 128, 128, 255}},
        {"below the video: the scene", 320, 560, {128, 128, 128, 255}},
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(lark::test::pixelNear(shot, probe.x, shot.height - 1 - probe.y, probe.colour, 40,
                                          "video-live-stream"))
            << probe.name;
    }

    // A real pause: no new pictures; resume continues.
    video->pause();
    runFor(std::chrono::milliseconds(400)); // a picture on its way may still land
    const uint64_t pausedAt = controller->framesShown();
    runFor(std::chrono::milliseconds(800));
    EXPECT_EQ(controller->framesShown(), pausedAt);
    video->pause(); // paused twice stays paused
    runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(controller->framesShown(), pausedAt);
    video->resume();
    EXPECT_TRUE(runUntil([&] { return controller->framesShown() >= pausedAt + 5; }));

    // Going away closes the connection and takes the overlays off the view.
    EXPECT_EQ(rig->view()->getOverlays().size(), 2u);
    video->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(rig->view()->getOverlays().empty());
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers());
    EXPECT_TRUE(runUntil([&] { return server.connectionsOpen() == 0; }, std::chrono::seconds(5)));
}

} // namespace
