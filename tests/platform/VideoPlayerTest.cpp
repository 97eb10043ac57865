/*
 * Tests the VideoPlayer widget and its iOS video controller under a test view rig. The tests check
 * how the node's design-point rectangle becomes the movie view's screen frame, when that frame is
 * refreshed, how play events and settings pass between widget and controller, what a clone carries
 * over, and that the widget's overlays go away with it. Each test builds a rig or director
 * harness, creates a player, drives frames by hand and reads state back from the controller. The
 * fixture checks after each test that players have stopped within the hang limit.
 */
#include "widgets/VideoPlayer.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "platform/LKDevice.h"
#include "platform/LKOverlayView.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Scene.h"
#include "support/HangLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lark::Rect;
using lark::Size;
using lark::Vec2;
using lark::experimental::ui::VideoPlayer;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// Nobody listens there: the player exists but never shows a picture.
const char* const kSilentURL = "http://127.0.0.1:1/camera.ts";

class VideoPlayerTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The last argument of setenv is 0, so an LARK_VLC_OPTIONS value already in the
        // environment is kept; otherwise playback runs muted and ignores the libVLC config.
        setenv("LARK_VLC_OPTIONS", "--no-audio --aout=adummy --ignore-config", 0);
    }
    void TearDown() override {
        // Fails the test if the controller's players have not stopped within the hang limit, so
        // playback started by one test cannot run on into the next.
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    }
};

// The node's rectangle in design points becomes the movie view's frame in
// screen points at the first draw (origin top left, truncated).
TEST_F(VideoPlayerTest, TheFirstDrawBringsTheMovieViewToTheNodesRectangle) {
    // Screen size is in points and scale is pixels per point; anchor, position and size describe
    // the node in design points; frame is the expected movie view rectangle in screen points.
    struct Case {
        const char* name;
        float screenWide, screenHigh, scale;
        Vec2 anchor;
        Vec2 position;
        Size size;
        Rect frame;
    };
    // For the last case the screen is a quarter of 640 x 1136. x is 10.7 * 0.25 = 2.675, cut to 2.
    // y is (1136 - 20.3 - 44.4) * 0.25 = 267.825, cut to 267. Width 8.325 becomes 8 and height
    // 11.1 becomes 11.
    const Case cases[] = {
        {"screen of design size", 640, 1136, 1, {0, 0}, {0, 600}, {640, 420}, {0, 116, 640, 420}},
        {"a quarter of the design size", 160, 284, 1, {0, 0}, {0, 600}, {640, 420}, {0, 29, 160, 105}},
        {"the same at two pixels a point", 160, 284, 2, {0, 0}, {0, 600}, {640, 420}, {0, 29, 160, 105}},
        {"anchored at its centre", 640, 1136, 1, {0.5f, 0.5f}, {320, 568}, {100, 50}, {270, 543, 100, 50}},
        {"fractions are cut off", 160, 284, 1, {0, 0}, {10.7f, 20.3f}, {33.3f, 44.4f}, {2, 267, 8, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRigOptions options;
        options.width = c.screenWide;
        options.height = c.screenHigh;
        options.scale = c.scale;
        ViewRig rig(options);
        ASSERT_TRUE(rig.valid());
        lark::Scene* scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        VideoPlayer* video = VideoPlayer::create();
        video->setContentSize(c.size);
        video->setAnchorPoint(c.anchor);
        video->setPosition(c.position);
        scene->addChild(video);
        video->setURL(kSilentURL);
        lark::UIVideoViewWrapperIos* controller = video->getController();
        // Before any draw, the controller reports a pending view change with an empty frame; the
        // first frame applies it and clears the flag.
        EXPECT_TRUE(controller->changeView());
        EXPECT_TRUE(controller->movieFrame().equals(Rect()));
        rig.harness().frame();
        EXPECT_FALSE(controller->changeView());
        EXPECT_TRUE(controller->movieFrame().equals(c.frame))
            << controller->movieFrame().origin.x << ", " << controller->movieFrame().origin.y << ", "
            << controller->movieFrame().size.width << " x " << controller->movieFrame().size.height;
        // Detaches the player and draws once more so that its removal is handled while this case's
        // rig still exists.
        scene->removeAllChildren();
        rig.harness().frame();
    }
}

TEST_F(VideoPlayerTest, AMovedNodeIsFollowedOnlyAfterTheNextTurn) {
    ViewRigOptions options;
    options.width = 640;
    options.height = 1136;
    ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    VideoPlayer* video = VideoPlayer::create();
    video->setContentSize(Size(640, 420));
    video->setAnchorPoint(Vec2(0, 0));
    video->setPosition(Vec2(0, 600));
    scene->addChild(video);
    video->setURL(kSilentURL);
    rig.harness().frame();
    const Rect first(0, 116, 640, 420);
    EXPECT_TRUE(video->getController()->movieFrame().equals(first));

    // Moving the node alone does not refresh the movie frame, so the next draw still shows the
    // first rectangle.
    video->setPosition(Vec2(0, 0));
    rig.harness().frame();
    EXPECT_TRUE(video->getController()->movieFrame().equals(first));

    // A turn and back: the next draw carries the new place.
    lark::LKDevice::currentDevice()->setOrientation(3);
    rig.harness().frame();
    lark::LKDevice::currentDevice()->setOrientation(1);
    rig.harness().frame();
    // At position (0, 0) with height 420 on a 1136-point screen, the top edge is 1136 - 420 = 716.
    EXPECT_TRUE(video->getController()->movieFrame().equals(Rect(0, 716, 640, 420)));
    scene->removeAllChildren();
    rig.harness().frame();
}

TEST_F(VideoPlayerTest, PlayEventsAndSettings) {
    lark::test::DirectorHarness harness;
    VideoPlayer* video = VideoPlayer::create();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->description(), "Widget");
    std::vector<VideoPlayer::EventType> events;
    video->addEventListener([&](lark::Ref* sender, VideoPlayer::EventType event) {
        EXPECT_EQ(sender, video);
        events.push_back(event);
    });
    // onPlayEvent(0) marks the player as playing and emits PLAYING; the controller's videoFinished
    // clears that and emits COMPLETED. The listener gets both, in that order, with the widget as
    // sender.
    video->onPlayEvent(0);
    EXPECT_TRUE(video->isPlaying());
    video->getController()->videoFinished();
    EXPECT_FALSE(video->isPlaying());
    EXPECT_EQ(events, (std::vector<VideoPlayer::EventType>{VideoPlayer::EventType::PLAYING,
                                                           VideoPlayer::EventType::COMPLETED}));

    // The keep-ratio flag reaches the controller only when it changes.
    video->getController()->setKeepRatioEnabled(true);
    // Setting false on a fresh widget changes nothing, so the true set directly on the controller
    // survives; true followed by false does pass through.
    video->setKeepRatioEnabled(false);
    EXPECT_TRUE(video->getController()->isKeepRatioEnabled());
    video->setKeepRatioEnabled(true);
    video->setKeepRatioEnabled(false);
    EXPECT_FALSE(video->getController()->isKeepRatioEnabled());

    // A full-screen request does not stick: the getter still reports false afterwards.
    video->setFullScreenEnabled(true);
    EXPECT_FALSE(video->isFullScreenEnabled());
    EXPECT_EQ(video->getController()->supportedInterfaceOrientations(), 26);
    EXPECT_TRUE(video->getController()->prefersStatusBarHidden());

    // No source: nothing to ask libVLC about.
    EXPECT_EQ(video->getController()->getCurrSpeed(), 0);
    EXPECT_EQ(video->getURL(), "");
}

TEST_F(VideoPlayerTest, ACloneCopiesTheSourceAndCallbacksButHasItsOwnController) {
    lark::test::DirectorHarness harness;
    VideoPlayer* video = VideoPlayer::create();
    int events = 0;
    int turns = 0;
    video->addEventListener([&](lark::Ref*, VideoPlayer::EventType) { ++events; });
    video->setOrientationCallback([&](int) { ++turns; });
    video->setKeepRatioEnabled(true);
    video->setURL(kSilentURL);
    video->onPlayEvent(0);

    // The copy takes the URL, keep-ratio flag, playing state and event listener but not the
    // orientation callback. Its onPlayEvent(3) reaches the shared listener, and with the
    // original's earlier event the count becomes 2.
    auto* copy = dynamic_cast<VideoPlayer*>(video->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getURL(), kSilentURL);
    EXPECT_TRUE(copy->isKeepRatioEnabled());
    EXPECT_TRUE(copy->isPlaying());
    EXPECT_NE(copy->getController(), video->getController());
    copy->onPlayEvent(3);
    EXPECT_EQ(events, 2);
    EXPECT_FALSE(copy->getOrientationCallback());

    // A model of another class copies nothing special.
    lark::ui::Widget* plain = lark::ui::Widget::create();
    VideoPlayer* fresh = VideoPlayer::create();
    // Properties copied from a plain Widget leave the player's URL empty.
    fresh->copyProperties(plain);
    EXPECT_EQ(fresh->getURL(), "");
}

TEST_F(VideoPlayerTest, TheMovieViewLivesAsLongAsTheWidget) {
    ViewRig rig;
    ASSERT_TRUE(rig.valid());
    auto* video = new VideoPlayer(); // no scene needed
    ASSERT_TRUE(video->init());
    // init alone adds two overlays to the rig's view: the first has an empty frame and the second
    // is hidden.
    ASSERT_EQ(rig.view()->getOverlays().size(), 2u);
    EXPECT_TRUE(rig.view()->getOverlays().at(0)->getFrame().equals(Rect()));
    EXPECT_TRUE(rig.view()->getOverlays().at(1)->isHidden());
    // Dropping the only reference removes both overlays from the view.
    video->release();
    EXPECT_TRUE(rig.view()->getOverlays().empty());
}

} // namespace
