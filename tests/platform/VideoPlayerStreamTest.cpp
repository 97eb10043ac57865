#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/Log.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKDevice.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "support/HangLimit.h"
#include "support/StreamTestServer.h"
#include "support/TempFolder.h"
#include "widgets/VideoPlayer.h"

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Whether this process has a descriptor open on the file of that device
// and inode, whatever its name.
bool openFileWithInode(dev_t device, ino_t inode) {
    bool found = false;
    if (DIR* descriptors = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(descriptors)) {
            struct stat info {};
            if (entry->d_name[0] != '.' &&
                stat((std::string("/proc/self/fd/") + entry->d_name).c_str(), &info) == 0 &&
                info.st_dev == device && info.st_ino == inode) {
                found = true;
            }
        }
        closedir(descriptors);
    }
    return found;
}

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

// libVLC without sound (the tests' machines have no sound server), the same
// for every suite of the program: the first player fixes libVLC's options.
// Not quiet: the decoding library inside libVLC prints its own errors on
// standard error, and only while libVLC is not quiet.
//
// A 640 × 1136 point screen at scale 1 with a grey background, a running
// scene, and the stream server.
class VideoStreamTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        setenv("LARK_VLC_OPTIONS", "--no-audio --aout=adummy --ignore-config", 0);
    }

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
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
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
                  std::chrono::milliseconds timeout = lark::test::hangLimit()) {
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

    std::unique_ptr<ViewRig> rig;
    lark::Scene* scene = nullptr;
    StreamTestServer server;
};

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

    // Hiding the node hides the movie view.
    EXPECT_FALSE(controller->pictureView()->isHidden());
    video->setVisible(false);
    EXPECT_TRUE(controller->pictureView()->isHidden());
    const PixelImage hidden = rig->drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(hidden, 160, hidden.height - 1 - (116 + 105), {128, 128, 128, 255}, 8,
                                      "video-hidden"));
    video->setVisible(true);
    EXPECT_FALSE(controller->pictureView()->isHidden());

    // The media's statistics: three lines in the log, the bytes read.
    testing::internal::CaptureStdout();
    const int64_t bytesRead = controller->getCurrSpeed();
    const std::string statistics = testing::internal::GetCapturedStdout();
    EXPECT_GT(bytesRead, 0);
    EXPECT_NE(statistics.find("numberOfCorruptedDataPackets = 0\n"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("numberOfDiscontinuties = "), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("streamOutputBitrate = 0.000000\n"), std::string::npos) << statistics;

    // A real pause: libVLC reports the player paused, and once the pictures
    // on their way have landed it only offers its last picture again now and
    // then, which is not shown again. Paused twice stays paused.
    ASSERT_EQ(controller->pausesReported(), 0u);
    video->pause();
    ASSERT_TRUE(runUntil([&] { return controller->pausesReported() == 1; }));
    uint64_t offered = controller->picturesOffered();
    uint64_t shown = controller->framesShown();
    ASSERT_TRUE(runUntil([&] {
        if (controller->picturesOffered() == offered) {
            return false;
        }
        rig->harness().frame(); // shows what the offers brought, if anything
        const bool repeated = controller->framesShown() == shown;
        offered = controller->picturesOffered();
        shown = controller->framesShown();
        return repeated;
    }));
    const uint64_t pausedAt = controller->framesShown();
    video->pause();
    offered = controller->picturesOffered();
    ASSERT_TRUE(runUntil([&] { return controller->picturesOffered() >= offered + 3; }));
    rig->harness().frame();
    EXPECT_EQ(controller->framesShown(), pausedAt);
    EXPECT_EQ(controller->pausesReported(), 1u);
    video->resume();
    EXPECT_TRUE(runUntil([&] { return controller->framesShown() >= pausedAt + 5; }));

    // Leaving the scene pauses the player, entering it again resumes it.
    testing::internal::CaptureStdout();
    video->retain();
    video->removeFromParentAndCleanup(false);
    ASSERT_TRUE(runUntil([&] { return controller->pausesReported() == 2; }));
    scene->addChild(video);
    video->release();
    const uint64_t enteredAt = controller->framesShown();
    const bool resumed = runUntil([&] { return controller->framesShown() >= enteredAt + 3; });
    const std::string states = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(resumed);
    const size_t paused = states.find("VideoPlayer: state paused");
    EXPECT_NE(paused, std::string::npos) << states;
    EXPECT_NE(states.find("VideoPlayer: state playing", paused), std::string::npos) << states;

    // Going away closes the connection and takes the overlays off the view.
    EXPECT_EQ(rig->view()->getOverlays().size(), 2u);
    video->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(rig->view()->getOverlays().empty());
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    EXPECT_TRUE(runUntil([&] { return server.connectionsOpen() == 0; }, lark::test::hangLimit()));
}

// The device's turns, one after the other, as the keys F1 to F6 give them.
TEST_F(VideoStreamTest, RotationTable) {
    VideoPlayer* video = addVideo(Size(640, 600), Vec2(0, 400)); // on screen from (0, 136), 640 × 600
    lark::UIVideoViewWrapperIos* controller = video->getController();
    std::vector<int> heard;
    video->setOrientationCallback([&](int landscape) { heard.push_back(landscape); });
    video->setURL(server.url("/live.ts"));
    ASSERT_TRUE(runUntil([&] { return controller->framesShown() >= 2; }));

    const lark::Rect nodeRect(0, 136, 640, 600);
    const lark::Rect screen(0, 0, 640, 1136);
    struct Case {
        int orientation;
        std::vector<int> heard;
        bool changeView; // right after the turn, before a draw
        int viewTag;
        int statusBar;
        int turns;
        lark::Rect frame;
    };
    const Case cases[] = {
        {3, {1}, true, 3, 3, 1, screen},    // landscape left: a quarter turn, the whole screen
        {4, {1}, false, 3, 3, 1, screen},   // landscape right: the same state, nothing to change
        {5, {}, false, 3, 3, 1, screen},    // face up: ignored
        {6, {}, false, 3, 3, 1, screen},    // face down: ignored
        {2, {0}, true, 0, 1, 0, nodeRect},  // upside down counts as portrait
        {1, {0}, false, 0, 1, 0, nodeRect}, // portrait again: no change
        {4, {1}, true, 3, 3, 1, screen},    // straight to landscape right
        {1, {0}, true, 0, 1, 0, nodeRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        heard.clear();
        lark::LKDevice::currentDevice()->setOrientation(c.orientation);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(controller->changeView(), c.changeView);
        rig->harness().frame();
        EXPECT_FALSE(controller->changeView());
        EXPECT_EQ(controller->viewTag(), c.viewTag);
        EXPECT_EQ(lark::LKPlatformApplication::sharedApplication()->getStatusBarOrientation(), c.statusBar);
        EXPECT_EQ(controller->pictureView()->getQuarterTurns(), c.turns);
        EXPECT_EQ(controller->backingView()->getQuarterTurns(), c.turns);
        EXPECT_TRUE(controller->movieFrame().equals(c.frame));
    }

    // Portrait: the picture fits the node's width, with black bars of 90
    // points above and below it.
    PixelImage shot = rig->drawAndCapture();
    struct Probe {
        const char* name;
        int x, y;
        Rgba colour;
    };
    const Probe portrait[] = {
        {"bar above", 320, 136 + 45, {0, 0, 0, 255}},     {"red", 160, 226 + 100, {255, 0, 0, 255}},
        {"blue", 480, 226 + 320, {0, 0, 255, 255}},       {"bar below", 320, 646 + 45, {0, 0, 0, 255}},
        {"scene outside", 320, 60, {128, 128, 128, 255}},
    };
    for (const Probe& probe : portrait) {
        EXPECT_TRUE(lark::test::pixelNear(shot, probe.x, shot.height - 1 - probe.y, probe.colour, 40,
                                          "video-portrait-bars"))
            << probe.name;
    }

    // Landscape: the picture turned a quarter clockwise fills the width of
    // the screen (975 points of its height), bars above and below.
    lark::LKDevice::currentDevice()->setOrientation(3);
    runUntil([&] { return !controller->changeView(); });
    shot = rig->drawAndCapture();
    const Probe landscape[] = {
        {"bar above", 320, 40, {0, 0, 0, 255}},
        {"picture's top left (red) at the top right", 480, 300, {255, 0, 0, 255}},
        {"picture's top right (green) at the bottom right", 480, 850, {0, 255, 0, 255}},
        {"picture's bottom left (white) at the top left", 160, 300, {255, 255, 255, 255}},
        {"picture's bottom right (blue) at the bottom left", 160, 850, {0, 0, 255, 255}},
        {"bar below", 320, 1100, {0, 0, 0, 255}},
    };
    for (const Probe& probe : landscape) {
        EXPECT_TRUE(lark::test::pixelNear(shot, probe.x, shot.height - 1 - probe.y, probe.colour, 40,
                                          "video-landscape"))
            << probe.name;
    }
    lark::LKDevice::currentDevice()->setOrientation(1);
    rig->harness().frame();
}

// Streams that go wrong: the widget shows nothing, the frame loop never
// waits, and the player goes away cleanly.
TEST_F(VideoStreamTest, BrokenStreamsShowNothingAndNeverBlockTheFrameLoop) {
    struct Case {
        const char* name;
        std::string url;
        std::string logged;
    };
    const std::string strange = "live\nstream " + std::string(5000, 's');
    const Case cases[] = {
        {"a stream that does not exist", server.url("/missing.ts"), "VideoPlayer: state"},
        {"a server that drops the connection", server.url("/drop.ts"), "VideoPlayer: state"},
        {"a stream that stalls", server.url("/stall.ts"), "VideoPlayer: state"},
        {"nobody listening", "http://127.0.0.1:1/none.ts", "VideoPlayer: state"},
        {"a refused scheme", "ftp://127.0.0.1/live.ts", "refused an address of scheme \"ftp\""},
        {"a file URL", "file:///etc/passwd", "refused an address of scheme \"file\""},
        {"not an address", "live stream", "is not an address"},
        // Named as outside text is: on one line, shortened.
        {"a long address with a line break", strange,
         "\"" + lark::shownInLog(strange) + "\" is not an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        lark::Console* console = rig->harness().director()->getConsole();
        console->setSendDebugMessages(true);
        console->takeDebugMessages();
        VideoPlayer* video = addVideo();
        lark::UIVideoViewWrapperIos* controller = video->getController();
        video->setURL(c.url);
        // Frames until the player said what went wrong, and at least 30 of them. A stream
        // that stalls holds its connection and never sends more: frames that run while it
        // is held show that the frame loop never waits on the network (one that did would
        // never finish a frame; the hang limit ends the test).
        const bool stalls = c.url == server.url("/stall.ts");
        bool saidIt = false;
        int frames = 0;
        int framesWhileHeld = 0;
        const auto atMost = Clock::now() + lark::test::hangLimit();
        while ((!saidIt || frames < 30 || (stalls && framesWhileHeld < 30)) && Clock::now() < atMost) {
            for (const std::string& line : console->takeDebugMessages()) {
                saidIt = saidIt || line.find(c.logged) != std::string::npos;
            }
            rig->harness().frame();
            ++frames;
            framesWhileHeld += server.connectionsOpen() > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const uint64_t shown = controller->framesShown();
        const bool pictureHidden = controller->pictureView()->isHidden();
        const bool backingHidden = controller->backingView()->isHidden();
        video->removeFromParent();
        rig->harness().frame();
        const bool stopped = lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown, 0u);
        EXPECT_TRUE(pictureHidden);
        EXPECT_TRUE(backingHidden);
        console->setSendDebugMessages(false);
        if (stalls) {
            EXPECT_GE(framesWhileHeld, 30) << "frames ran while the stalled stream held its connection";
        }
        EXPECT_TRUE(stopped);
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        EXPECT_TRUE(rig->view()->getOverlays().empty());
    }
    EXPECT_TRUE(runUntil([&] { return server.connectionsOpen() == 0; }, lark::test::hangLimit()));
}

TEST_F(VideoStreamTest, TenPlayersInARowLeaveNothingBehind) {
    // The first player starts libVLC for the process.
    auto playOne = [&] {
        VideoPlayer* video = addVideo();
        video->setURL(server.url("/live.ts"));
        const bool showed = runUntil([&] { return video->getController()->framesShown() >= 1; });
        video->removeFromParent();
        rig->harness().frame();
        return showed;
    };
    ASSERT_TRUE(playOne());
    ASSERT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    runUntil([&] { return server.connectionsOpen() == 0; }, lark::test::hangLimit());
    const int threadsBefore = threadCount();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(playOne());
    }
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    EXPECT_TRUE(runUntil([&] { return server.connectionsOpen() == 0; }, lark::test::hangLimit()));
    EXPECT_EQ(server.connectionsAccepted(), 11);
    EXPECT_TRUE(rig->view()->getOverlays().empty());
    // libVLC's threads end a moment after its player is released.
    EXPECT_TRUE(runUntil([&] { return threadCount() <= threadsBefore; }, lark::test::hangLimit()))
        << threadCount() << " threads, " << threadsBefore << " before";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The errors in libVLC's own log while the object lives.
class LibVlcErrors {
public:
    LibVlcErrors() {
        lark::UIVideoViewWrapperIos::setLibVlcLogListener([this](int level, const std::string& text) {
            if (level >= LIBVLC_ERROR) {
                std::lock_guard<std::mutex> lock(_mutex);
                _errors.push_back(text);
            }
        });
    }
    ~LibVlcErrors() { lark::UIVideoViewWrapperIos::setLibVlcLogListener(nullptr); }
    LibVlcErrors(const LibVlcErrors&) = delete;
    LibVlcErrors& operator=(const LibVlcErrors&) = delete;

    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::string> taken;
        taken.swap(_errors);
        return taken;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _errors;
};

// libVLC's own log through a start: a good stream starts without a single
// libVLC error; a stream that is not there still fails, in libVLC's log and
// in the player's state.
TEST_F(VideoStreamTest, AGoodStartLogsNoLibVlcErrorAndAMissingStreamStillFails) {
    auto errors = std::make_unique<LibVlcErrors>();
    auto takeErrors = [&] { return errors->take(); };

    VideoPlayer* good = addVideo();
    const auto started = Clock::now();
    good->setURL(server.url("/live.ts"));
    ASSERT_TRUE(runUntil([&] { return good->getController()->framesShown() >= 1; }));
    const auto firstPicture = std::chrono::duration_cast<std::chrono::milliseconds>(
        good->getController()->lastPictureDecodedAt() - started);
    ASSERT_TRUE(runUntil([&] { return good->getController()->framesShown() >= 5; }));
    good->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    const std::vector<std::string> startErrors = takeErrors();
    EXPECT_TRUE(startErrors.empty()) << joined(startErrors);
    std::printf("the first picture %lld ms after the start\n", static_cast<long long>(firstPicture.count()));

    testing::internal::CaptureStdout();
    lark::Console* console = rig->harness().director()->getConsole();
    console->setSendDebugMessages(true);
    console->takeDebugMessages();
    VideoPlayer* missing = addVideo();
    missing->setURL(server.url("/missing.ts"));
    bool failed = false;
    runUntil([&] {
        for (const std::string& line : console->takeDebugMessages()) {
            failed = failed || line.find("VideoPlayer: state error") != std::string::npos;
        }
        return failed;
    });
    console->setSendDebugMessages(false);
    const uint64_t shown = missing->getController()->framesShown();
    missing->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> missingErrors = takeErrors();
    errors.reset();
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown, 0u);
    EXPECT_FALSE(missingErrors.empty());
}

// Leaving a playing stream, again and again, as the video screen's back key
// does: the node leaves the scene (which pauses the player) and goes away at
// once or a few frames later. The decoder waits for a free picture most of
// the time while a stream plays; stopping must end that wait without an
// error, neither in libVLC's log nor from the decoding library, which prints
// its own on standard error ("[mpeg2video @ 0x...] get_buffer() failed").
TEST_F(VideoStreamTest, LeavingAPlayingStreamManyTimesLogsNoError) {
    struct Leave {
        const char* name;
        int framesBetween; // frames between leaving the scene and going away
    };
    const Leave leaves[] = {{"gone at once", 0}, {"gone a few frames later", 5}};
    LibVlcErrors errors;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 4; ++round) {
        for (const Leave& leave : leaves) {
            SCOPED_TRACE(std::string(leave.name) + ", round " + std::to_string(round));
            VideoPlayer* video = addVideo();
            video->setURL(server.url("/live.ts"));
            // Long enough for the decoder to fill its pictures.
            EXPECT_TRUE(runUntil([&] { return video->getController()->framesShown() >= 25; }));
            video->retain();
            video->removeFromParent();
            for (int i = 0; i < leave.framesBetween; ++i) {
                rig->harness().frame();
            }
            video->release();
            rig->harness().frame();
            EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers());
        }
    }
    std::vector<std::string> decoderLines;
    std::istringstream printed(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(printed, line);) {
        // The decoding library's own lines: "[codec @ 0xADDRESS] text".
        if (line.rfind("[", 0) == 0 && line.find(" @ 0x") != std::string::npos) {
            decoderLines.push_back(line);
        }
    }
    const std::vector<std::string> logged = errors.take();
    EXPECT_TRUE(logged.empty()) << joined(logged);
    EXPECT_TRUE(decoderLines.empty()) << joined(decoderLines);
}

// A new address replaces the media: the old connection closes, the new one
// plays; an address that is refused keeps the old media playing.
TEST_F(VideoStreamTest, ANewAddressReplacesTheMedia) {
    VideoPlayer* video = addVideo();
    lark::UIVideoViewWrapperIos* controller = video->getController();
    video->setURL(server.url("/live.ts"));
    ASSERT_TRUE(runUntil([&] { return controller->framesShown() >= 2; }));
    video->setURL(server.url("/live.ts?second"));
    EXPECT_TRUE(runUntil([&] { return server.connectionsAccepted() == 2 && server.connectionsOpen() == 1; }));
    const uint64_t shown = controller->framesShown();
    EXPECT_TRUE(runUntil([&] { return controller->framesShown() >= shown + 3; }));
    video->setURL("ftp://127.0.0.1/live.ts");
    EXPECT_EQ(video->getURL(), "ftp://127.0.0.1/live.ts");
    const uint64_t refusedAt = controller->framesShown();
    EXPECT_TRUE(runUntil([&] { return controller->framesShown() >= refusedAt + 3; }));
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

// A file name without "://" is a file in the documents folder.
TEST_F(VideoStreamTest, AFileNamePlaysFromTheDocumentsFolder) {
    lark::test::TempFolder documents;
    documents.write("clips/pattern.ts", lark::test::testPatternStream());
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    files->setDocumentsFolder(documents.path());
    VideoPlayer* video = addVideo();
    video->setFileName("clips/pattern.ts");
    EXPECT_EQ(video->getFileName(), "clips/pattern.ts");
    EXPECT_TRUE(runUntil([&] { return video->getController()->framesShown() >= 2; }));
    EXPECT_EQ(server.connectionsAccepted(), 0);
    video->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    files->setDocumentsFolder("");
}

// A video keeps the shape it shows at: stored 320 × 180 (its decoder fills
// 192 rows), or 240 × 180 of pixels a third wider than high, it shows at
// 16 : 9, aspect-fit in the node's 640 × 420 with bars above and below.
TEST_F(VideoStreamTest, APictureKeepsTheShapeItShowsAt) {
    lark::test::TempFolder documents;
    const struct {
        const char* name;
        int wide, high, pixelWide, pixelHigh;
    } cases[] = {
        {"padded.ts", 320, 180, 1, 1},
        {"wide-pixels.ts", 240, 180, 4, 3},
    };
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    files->setDocumentsFolder(documents.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string video = lark::test::shapedVideo(c.wide, c.high, c.pixelWide, c.pixelHigh);
        ASSERT_FALSE(video.empty()) << "ffmpeg cannot make the video";
        documents.write(c.name, video);
        VideoPlayer* player = addVideo();
        player->setFileName(c.name);
        lark::LKOverlayView* picture = player->getController()->pictureView();
        ASSERT_TRUE(runUntil([&] { return player->getController()->framesShown() >= 1; }));
        // 640 wide at 16 : 9, centred in the node's 420 points, once the
        // stream has told its shape (libVLC's picture may be 192 rows high).
        ASSERT_TRUE(runUntil([&] { return std::abs(picture->getFrame().size.height - 360) <= 1; }))
            << picture->getPixelsWide() << " x " << picture->getPixelsHigh() << " shown at "
            << picture->getFrame().size.width << " x " << picture->getFrame().size.height;
        EXPECT_NEAR(picture->getFrame().size.width, 640, 1);
        EXPECT_NEAR(picture->getFrame().size.height, 360, 1);
        EXPECT_NEAR(picture->getFrame().origin.y, 116 + 30, 1);
        player->removeFromParent();
        rig->harness().frame();
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    }
    files->setDocumentsFolder("");
}

// A file name that names no regular file in the documents folder (a FIFO no
// program writes, a folder, a socket, a link to a device without an end or
// to nothing) plays nothing and ends in the error event at once, with a line
// that says why, and the player stops when it leaves the scene: nothing waits
// on the name, nothing plays for ever.
TEST_F(VideoStreamTest, ANameThatIsNoFileEndsInAnErrorAndThePlayerStops) {
    lark::test::TempFolder documents;
    ASSERT_EQ(mkfifo((documents / "fifo.ts").c_str(), 0600), 0);
    documents.makeFolder("folder.ts");
    ASSERT_EQ(symlink("/dev/zero", (documents / "zero.ts").c_str()), 0);
    ASSERT_EQ(symlink((documents / "nothing").c_str(), (documents / "dangling.ts").c_str()), 0);
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = documents / "socket.ts";
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    files->setDocumentsFolder(documents.path());
    struct Case {
        const char* name;
        const char* why;
    };
    const Case cases[] = {
        {"fifo.ts", "it is not a regular file"},      {"folder.ts", "it is not a regular file"},
        {"zero.ts", "it is not a regular file"},      {"socket.ts", "it is not a regular file"},
        {"dangling.ts", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoPlayer* video = addVideo();
        bool failed = false;
        video->addEventListener([&failed](lark::Ref*, VideoPlayer::EventType event) {
            failed = failed || event == VideoPlayer::EventType::ERROR;
        });
        testing::internal::CaptureStdout();
        video->setFileName(c.name);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(logged, "VideoPlayer: " + (documents / c.name) + " cannot be played: " + c.why + "\n");
        EXPECT_TRUE(runUntil([&] { return failed; })) << "no error for a name that is no file";
        EXPECT_EQ(video->getController()->framesShown(), 0u);
        video->removeFromParent();
        rig->harness().frame();
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()))
            << "the player does not stop";
    }
    files->setDocumentsFolder("");
}

// A file checked and then swapped for a FIFO before libVLC is given its
// media (on the player's command thread, which hears the hand-over first)
// never reaches libVLC: libVLC is given the file that was checked, held
// open, and plays it, and nobody ever opens the FIFO. Once the player has
// let go of the media, the file is closed.
TEST_F(VideoStreamTest, AFileSwappedForAFifoAfterTheCheckNeverReachesLibVlc) {
    lark::test::TempFolder documents;
    documents.write("clip.ts", lark::test::testPatternStream());
    ASSERT_EQ(mkfifo((documents / "fifo").c_str(), 0600), 0);
    struct stat checked {};
    ASSERT_EQ(stat((documents / "clip.ts").c_str(), &checked), 0);
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    files->setDocumentsFolder(documents.path());

    std::mutex mutex;
    std::vector<std::string> given;
    bool givenIsTheFileChecked = false;
    bool swapped = false;
    lark::UIVideoViewWrapperIos::setMediaHandOverListener([&](const std::string& name) {
        // The FIFO takes the file's place; libVLC is handed its media next.
        const bool renamed = rename((documents / "fifo").c_str(), (documents / "clip.ts").c_str()) == 0;
        struct stat info {};
        const bool same = stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                          info.st_ino == checked.st_ino && info.st_dev == checked.st_dev;
        std::lock_guard<std::mutex> lock(mutex);
        given.push_back(name);
        givenIsTheFileChecked = same;
        swapped = renamed;
    });
    VideoPlayer* video = addVideo();
    bool failed = false;
    video->addEventListener([&failed](lark::Ref*, VideoPlayer::EventType event) {
        failed = failed || event == VideoPlayer::EventType::ERROR;
    });
    video->setFileName("clip.ts");
    const bool played = runUntil([&] { return video->getController()->framesShown() >= 2 || failed; });
    lark::UIVideoViewWrapperIos::setMediaHandOverListener(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(given.size(), 1u);
        EXPECT_TRUE(swapped);
        EXPECT_NE(given[0], documents / "clip.ts") << "libVLC was given the path";
        EXPECT_TRUE(givenIsTheFileChecked) << given[0] << " is not the file checked";
    }
    EXPECT_TRUE(played && !failed) << "the file checked did not play";
    // A reader on the FIFO would let a writer open it without waiting.
    const int writer = open((documents / "clip.ts").c_str(), O_WRONLY | O_NONBLOCK);
    const int error = errno;
    if (writer >= 0) {
        close(writer); // lets the reader that opened it go
        ADD_FAILURE() << "libVLC opened the FIFO";
    } else {
        EXPECT_EQ(error, ENXIO) << strerror(error);
    }

    // Once the player has let go of the media, the file held for it is closed.
    video->removeFromParent();
    rig->harness().frame();
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    EXPECT_FALSE(openFileWithInode(checked.st_dev, checked.st_ino)) << "the file held is still open";
    files->setDocumentsFolder("");
}

} // namespace
