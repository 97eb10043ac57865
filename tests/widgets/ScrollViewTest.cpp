// The scroll view driven by touches through the GL view: the drag threshold,
// the rubber band, the glide and the snap back, direction, zoom and the
// delegate; and its scissor clipping drawn in the GL rig.

#include "widgets/ScrollView.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/Device.h"
#include "rendering/RenderFixture.h"
#include "scene/Layer.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/Pixels.h"
#include "support/RunningSceneTest.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using lark::Color4B;
using lark::GLView;
using lark::LayerColor;
using lark::Size;
using lark::Vec2;
using lark::extension::ScrollView;
using lark::test::Rgba;
using lark::ui::Widget;

// Touches reach the view through the 3D projection's inverse: a little float noise.
constexpr float kTol = 0.1f;

class CountingDelegate : public lark::extension::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

class ScrollViewTouchTest : public lark::test::RunningSceneTest {
protected:
    /// A view of 200 × 400 at (100, 100) onto a container of the given size.
    ScrollView* makeView(const Size& content, int direction) {
        ScrollView* view = ScrollView::create(Size(200, 400));
        view->setPosition(Vec2(100, 100));
        view->getContainer()->setContentSize(content);
        view->setDirection(direction);
        view->setDelegate(&_delegate);
        _scene->addChild(view);
        return view;
    }

    /// One touch phase at a point in design (GL) coordinates.
    void touch(void (GLView::*entry)(int, intptr_t[], float[], float[]), const Vec2& at, intptr_t id = 1) {
        intptr_t ids[] = {id};
        float xs[] = {at.x};
        float ys[] = {1136 - at.y};
        (_view->*entry)(1, ids, xs, ys);
    }
    void down(const Vec2& at, intptr_t id = 1) { touch(&GLView::handleTouchesBegin, at, id); }
    void move(const Vec2& at, intptr_t id = 1) { touch(&GLView::handleTouchesMove, at, id); }
    void up(const Vec2& at, intptr_t id = 1) { touch(&GLView::handleTouchesEnd, at, id); }

    /// A finger put down at `start`, moved past the start threshold (which
    /// moves nothing), then by `step`, and lifted there.
    Vec2 drag(const Vec2& start, const Vec2& step) {
        down(start);
        const Vec2 marked = start + step * (threshold() * 1.5f / step.length());
        move(marked);
        move(marked + step);
        up(marked + step);
        return marked + step;
    }

    /// The start threshold in design points.
    static float threshold() {
        GLView* view = lark::Director::getInstance()->getGLView();
        return ScrollView::kMoveInch * lark::Device::getScreenDpi() /
               ((view->getScaleX() + view->getScaleY()) / 2);
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) {
            _harness.frame();
        }
    }

    CountingDelegate _delegate;
};

TEST_F(ScrollViewTouchTest, CreatedWithItsDefaults) {
    ScrollView* view = ScrollView::create(Size(300, 120));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewSize(), Size(300, 120));
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_TRUE(view->isBounceable());
    EXPECT_TRUE(view->isClippingToBounds());
    EXPECT_EQ(view->getDirection(), ScrollView::BOTH);
    EXPECT_EQ(view->getMinZoom(), 1.0f);
    EXPECT_EQ(view->getMaxZoom(), 1.0f);
    ASSERT_NE(view->getContainer(), nullptr);
    EXPECT_EQ(view->getContainer()->getParent(), view);
    EXPECT_EQ(view->getContainer()->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(view->getUpperBounceLimit(), Vec2(0, 0));

    // Other children go into the container; the content size is the container's.
    auto* child = lark::Layer::create();
    view->addChild(child, 3, 7);
    EXPECT_EQ(child->getParent(), view->getContainer());
    EXPECT_EQ(child->getTag(), 7);
    view->setContentSize(Size(300, 500));
    EXPECT_EQ(view->getContainer()->getContentSize(), Size(300, 500));
    EXPECT_EQ(view->getContentSize(), Size(300, 500));
    EXPECT_EQ(view->getViewSize(), Size(300, 120));
    // Setting the content size recomputes the bounce limits.
    EXPECT_EQ(view->getUpperBounceLimit(), Vec2(60, 24));
    EXPECT_EQ(view->getLowerBounceLimit(), Vec2(0 - 60, 120 - 500 - 24));

    ScrollView* plain = ScrollView::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getViewSize(), Size(200, 200));

    // A new container replaces every child and keeps the view size.
    auto* container = lark::Layer::create();
    view->setContainer(container);
    EXPECT_EQ(view->getContainer(), container);
    EXPECT_EQ(view->getChildrenCount(), 1u);
    EXPECT_EQ(container->getParent(), view);
    EXPECT_EQ(container->getAnchorPoint(), Vec2(0, 0));
    view->setContainer(container);
    EXPECT_EQ(container->getParent(), view) << "setting the same container again keeps it";
    view->setContainer(nullptr);
    EXPECT_EQ(view->getContainer(), container);
}

TEST_F(ScrollViewTouchTest, TheContainerMovesOnlyOnceTheFingerPassesTheStartThreshold) {
    const float t = threshold();
    ASSERT_GT(t, 1.0f);
    struct Case {
        const char* name;
        std::vector<float> steps; // finger heights above the start, in thresholds
        float expectedMove;       // of the container, in thresholds
        bool moved;
    };
    const Case cases[] = {
        {"short of the threshold", {0.5f, 0.9f}, 0, false},
        {"short of it downwards", {-0.95f}, 0, false},
        {"just past it: marks the start, moves nothing", {1.05f}, 0, true},
        {"past it, then two more thresholds", {1.05f, 3.05f}, 2, true},
        {"short steps add up from the start point", {0.5f, 0.9f, 1.2f, 2.2f}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(200, 1000), ScrollView::VERTICAL);
        view->setContentOffset(Vec2(0, -300));
        const Vec2 start(200, 300);
        down(start);
        for (float step : c.steps) {
            move(start + Vec2(0, step * t));
        }
        EXPECT_NEAR(view->getContentOffset().y, -300 + c.expectedMove * t, kTol);
        EXPECT_EQ(view->isTouchMoved(), c.moved);
        up(start + Vec2(0, c.steps.back() * t));
        runFrames(30);
        if (!c.moved) {
            EXPECT_EQ(view->getContentOffset().y, -300) << "a release short of the threshold glides nowhere";
        }
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTouchTest, StepsPastEitherEndOfTheRangeMoveAThirdOfTheFinger) {
    // View 400 high, container 1000: offsets run from -600 to 0.
    struct Case {
        const char* name;
        int direction;
        Vec2 from;
        Vec2 step;
        Vec2 expected;
    };
    const Case cases[] = {
        {"vertical, inside the range", ScrollView::VERTICAL, Vec2(0, -300), Vec2(0, 20), Vec2(0, -280)},
        {"vertical, above the top end", ScrollView::VERTICAL, Vec2(0, 10), Vec2(0, 20), Vec2(0, 17)},
        {"vertical, below the bottom end", ScrollView::VERTICAL, Vec2(0, -610), Vec2(0, -20), Vec2(0, -617)},
        {"horizontal, past the left end", ScrollView::HORIZONTAL, Vec2(5, 0), Vec2(20, 0), Vec2(12, 0)},
        {"both, inside", ScrollView::BOTH, Vec2(-100, -300), Vec2(20, 20), Vec2(-80, -280)},
        {"both, past both", ScrollView::BOTH, Vec2(10, 10), Vec2(20, 20), Vec2(17, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(600, 1000), c.direction);
        view->setContentOffset(c.from);
        const Vec2 start(200, 300);
        down(start);
        // Past the threshold along the step's own direction: marks the start.
        const Vec2 unit = c.step * (1.0f / c.step.length());
        const Vec2 marked = start + unit * (threshold() * 1.5f);
        move(marked);
        EXPECT_EQ(view->getContentOffset(), c.from);
        move(marked + c.step);
        EXPECT_NEAR(view->getContentOffset().x, c.expected.x, kTol);
        EXPECT_NEAR(view->getContentOffset().y, c.expected.y, kTol);
        touch(&GLView::handleTouchesCancel, marked + c.step);
        EXPECT_FALSE(view->isDragging());
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTouchTest, AVerticalViewIgnoresHorizontalFingerMotion) {
    ScrollView* view = makeView(Size(600, 1000), ScrollView::VERTICAL);
    view->setContentOffset(Vec2(0, -300));
    const int scrollsBefore = _delegate.scrolls;
    const Vec2 start(200, 300);
    down(start);
    move(start + Vec2(80, 0));
    move(start + Vec2(-60, 0));
    EXPECT_FALSE(view->isTouchMoved()) << "sideways motion never passes the threshold";
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -300));
    // Diagonal motion moves the container up and down only.
    move(start + Vec2(30, 30));
    move(start + Vec2(70, 50));
    EXPECT_EQ(view->getContentOffset().x, 0);
    EXPECT_NEAR(view->getContentOffset().y, -280, kTol);
    EXPECT_EQ(_delegate.scrolls - scrollsBefore, 2) << "each accepted step tells the delegate";
    touch(&GLView::handleTouchesCancel, start + Vec2(70, 50));
    runFrames(10);
    EXPECT_NEAR(view->getContentOffset().y, -280, kTol) << "a cancelled drag does not glide";
}

TEST_F(ScrollViewTouchTest, AShortContainerSnapsToTheTopOrLeftEdge) {
    struct Case {
        const char* name;
        int direction;
        Size content;
        Vec2 step;
        Vec2 expected;
    };
    const Case cases[] = {
        // View 200 × 400: a container 150 high sits with its top at the view's top.
        {"shorter, vertical, dragged down", ScrollView::VERTICAL, Size(200, 150), Vec2(0, -60), Vec2(0, 250)},
        {"shorter, vertical, dragged up", ScrollView::VERTICAL, Size(200, 150), Vec2(0, 60), Vec2(0, 250)},
        {"narrower, horizontal", ScrollView::HORIZONTAL, Size(120, 400), Vec2(60, 0), Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(c.content, c.direction);
        drag(Vec2(200, 300), c.step);
        // The limits were never updated (both zero): one glide step, then the animated snap.
        runFrames(30);
        EXPECT_NEAR(view->getContentOffset().x, c.expected.x, kTol);
        EXPECT_NEAR(view->getContentOffset().y, c.expected.y, kTol);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTouchTest, TheGlideDecaysFrameByFrameAndStopsInsideTheLimits) {
    ScrollView* view = makeView(Size(200, 400), ScrollView::VERTICAL);
    view->setContentSize(Size(200, 3000)); // offsets -2600 to 0; limits 80 and -2680
    ASSERT_EQ(view->getLowerBounceLimit().y, -2680);
    view->setContentOffset(Vec2(0, -1500));
    drag(Vec2(200, 300), Vec2(0, 40));
    ASSERT_NEAR(view->getContentOffset().y, -1460, kTol);
    ASSERT_NEAR(view->getScrollDistance().y, 40, kTol);
    ASSERT_EQ(view->getScrollDistance().x, 0);

    // The timer's first pass only starts it; then each frame moves by the
    // speed and keeps 0.95 of it.
    _harness.frame();
    ASSERT_NEAR(view->getContentOffset().y, -1460, kTol);
    float expected = view->getContentOffset().y;
    float speed = view->getScrollDistance().y;
    for (int frame = 0; frame < 5; ++frame) {
        _harness.frame();
        expected += speed;
        speed *= 0.95f;
        EXPECT_NEAR(view->getContentOffset().y, expected, 0.05) << "frame " << frame;
        EXPECT_NEAR(view->getScrollDistance().y, speed, kTol);
    }
    runFrames(200);
    EXPECT_LE(std::fabs(view->getScrollDistance().y), 1.0f);
    const float stopped = view->getContentOffset().y;
    EXPECT_GT(stopped, -1460 + 40 * 10) << "the glide ran on";
    EXPECT_LE(stopped, 0);
    EXPECT_GE(stopped, -2600);
    runFrames(10);
    EXPECT_EQ(view->getContentOffset().y, stopped) << "the glide has stopped";

    // A fast drag towards the top runs into the upper limit and snaps back to 0.
    drag(Vec2(200, 300), Vec2(0, 300));
    runFrames(120);
    EXPECT_NEAR(view->getContentOffset().y, 0, kTol);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(ScrollViewTouchTest, TwoFingersKeepTheScaleInTheDefaultZoomRange) {
    ScrollView* view = makeView(Size(600, 1000), ScrollView::BOTH);
    view->setContentOffset(Vec2(-50, -300));
    down(Vec2(150, 200), 1);
    down(Vec2(250, 300), 2);
    EXPECT_FALSE(view->isDragging()) << "the second finger turns the drag into a pinch";
    move(Vec2(120, 170), 1);
    move(Vec2(290, 340), 2);
    EXPECT_EQ(view->getContainer()->getScale(), 1.0f);
    EXPECT_EQ(view->getContentOffset(), Vec2(-50, -300));
    // A third finger is held but changes nothing; a fourth is refused.
    down(Vec2(200, 250), 3);
    EXPECT_EQ(view->getTouchCount(), 3u);
    down(Vec2(210, 250), 4);
    EXPECT_EQ(view->getTouchCount(), 3u);
    for (intptr_t id : {1, 2, 3, 4}) {
        up(Vec2(200, 250), id);
    }
    EXPECT_EQ(view->getTouchCount(), 0u);

    // With a zoom range the pinch scales about its centre and tells the delegate.
    view->setMaxZoom(2.0f);
    down(Vec2(150, 200), 1);
    down(Vec2(250, 200), 2);
    move(Vec2(100, 200), 1);
    move(Vec2(300, 200), 2);
    EXPECT_NEAR(view->getContainer()->getScale(), 2.0f, kTol);
    EXPECT_GE(_delegate.zooms, 1);
    up(Vec2(100, 200), 1);
    up(Vec2(300, 200), 2);
}

TEST_F(ScrollViewTouchTest, TouchesOutsideTheViewOrOnAHiddenViewAreRefused) {
    ScrollView* view = makeView(Size(200, 1000), ScrollView::VERTICAL);
    down(Vec2(50, 300)); // left of the view (it starts at x 100)
    EXPECT_EQ(view->getTouchCount(), 0u);
    up(Vec2(50, 300));
    down(Vec2(100, 100)); // its corner counts as inside
    EXPECT_EQ(view->getTouchCount(), 1u);
    up(Vec2(100, 100));
    _scene->setVisible(false);
    down(Vec2(200, 300));
    EXPECT_EQ(view->getTouchCount(), 0u) << "a hidden ancestor hides the view";
    up(Vec2(200, 300));
    _scene->setVisible(true);
    view->setTouchEnabled(false);
    down(Vec2(200, 300));
    EXPECT_EQ(view->getTouchCount(), 0u);
    up(Vec2(200, 300));
}

// A widget half outside the view: the part the view clips away takes no
// touch, and the touch goes on to what is behind (the view refuses it too).
TEST_F(ScrollViewTouchTest, AWidgetInsideTakesTouchesOnlyWhereTheViewShowsIt) {
    ScrollView* view = makeView(Size(400, 400), ScrollView::HORIZONTAL);
    Widget* widget = Widget::create();
    widget->setIgnoreSize(false);
    widget->setContentSize(Size(100, 100));
    widget->setAnchorPoint(Vec2(0, 0));
    widget->setPosition(Vec2(150, 50));
    widget->setTouchEnabled(true);
    std::vector<std::string> events;
    widget->addTouchEventListener([&events](lark::Ref*, Widget::TouchEventType type) {
        events.push_back(std::to_string(static_cast<int>(type)));
    });
    view->getContainer()->addChild(widget);
    _harness.frame();
    // The view shows x 100..300; the widget covers x 250..350, y 150..250.
    ASSERT_EQ(widget->convertToWorldSpace(Vec2(0, 0)), Vec2(250, 150));

    struct Case {
        const char* name;
        bool viewClips;
        Vec2 point;
        bool hit;
    };
    const Case cases[] = {
        {"on the widget, inside the view", true, {275, 200}, true},
        {"on the widget, clipped away", true, {325, 200}, false},
        {"the same point with the view not clipping", false, {325, 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setClippingToBounds(c.viewClips);
        events.clear();
        down(c.point);
        EXPECT_EQ(widget->isTouchHit(), c.hit);
        EXPECT_EQ(widget->isAffectedByClipping(), c.viewClips);
        EXPECT_EQ(view->getTouchCount(), 0u)
            << "the view takes no touch the widget claims, nor one outside it";
        up(c.point);
        EXPECT_EQ(events, c.hit ? (std::vector<std::string>{"0", "2"}) : std::vector<std::string>{});
    }
}

TEST_F(ScrollViewTouchTest, WithoutBounceOffsetsAreClampedAndAnAnimatedMoveEndsWhereAsked) {
    ScrollView* view = makeView(Size(200, 1000), ScrollView::VERTICAL);
    view->setBounceable(false);
    view->setContentOffset(Vec2(30, 50));
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    view->setContentOffset(Vec2(0, -900));
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -600));

    const int before = _delegate.scrolls;
    view->setContentOffset(Vec2(0, -200), true);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -600)) << "an animated move starts on the next frame";
    runFrames(20);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -200));
    const int heard = _delegate.scrolls - before;
    EXPECT_GE(heard, 3) << "every frame of the move and its end";
    runFrames(5);
    EXPECT_EQ(_delegate.scrolls - before, heard) << "nothing after the move";

    // A view that goes while its move runs leaves a container kept elsewhere unharmed.
    lark::Node* container = view->getContainer();
    container->retain();
    view->setContentOffset(Vec2(0, -500), true);
    runFrames(2);
    view->retain();
    view->removeFromParentAndCleanup(false);
    view->release(); // gone, its container (kept here) still holding the move
    _scene->addChild(container);
    runFrames(20);
    EXPECT_GT(container->getPosition().y, -500) << "the move stopped with its view";
    container->removeFromParent();
    container->release();
}

// Clipping, drawn: a 64 × 64 GL view where points and pixels coincide.
class ScrollViewClipTest : public lark::test::RenderFixture {
protected:
    void drawFrameWith(lark::Node* node) {
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(node);
        // A strip along the top, drawn after the scroll views: no scissor may be left on.
        LayerColor* strip = LayerColor::create(Color4B(255, 255, 255, 255), 64, 4);
        strip->setPosition(0, 60);
        scene->addChild(strip, 1);
        if (_director->getRunningScene()) {
            _director->replaceScene(scene);
        } else {
            _director->runWithScene(scene);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        _director->mainLoop();
    }

    static ScrollView* clipped(float x, float width) {
        ScrollView* view = ScrollView::create(Size(width, 64));
        view->setPosition(x, 0);
        return view;
    }
};

TEST_F(ScrollViewClipTest, NestedViewsClipToTheIntersectionAndRestoreTheParentScissor) {
    const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255},
        kWhite{255, 255, 255, 255};

    // Outer view over x 0-40; inner view over x 24-64 inside it (drawn red);
    // after the inner view, a green fill inside the outer container.
    ScrollView* outer = clipped(0, 40);
    ScrollView* inner = clipped(24, 40);
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255), 64, 64);
    red->setPosition(-24, 0);
    inner->addChild(red);
    outer->addChild(inner, 0);
    LayerColor* green = LayerColor::create(Color4B(0, 255, 0, 255), 12, 64);
    outer->addChild(green, 1);
    drawFrameWith(outer);
    auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, 12, 56, kGreen, 0, "scroll_nested"));
    EXPECT_TRUE(regionNear(image, 12, 0, 12, 56, kBlack, 0, "scroll_nested"));
    EXPECT_TRUE(regionNear(image, 24, 0, 16, 56, kRed, 0, "scroll_nested"));
    EXPECT_TRUE(regionNear(image, 40, 0, 24, 56, kBlack, 0, "scroll_nested"));
    EXPECT_TRUE(regionNear(image, 0, 60, 64, 4, kWhite, 0, "scroll_nested"));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // An inner view wholly outside the outer one leaves the outer scissor in place.
    ScrollView* outer2 = clipped(0, 32);
    ScrollView* far = clipped(40, 20);
    LayerColor* blue = LayerColor::create(Color4B(0, 0, 255, 255), 64, 64);
    blue->setPosition(-40, 0);
    far->addChild(blue);
    outer2->addChild(far);
    drawFrameWith(outer2);
    image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, 32, 56, kBlue, 0, "scroll_outside_parent"));
    EXPECT_TRUE(regionNear(image, 32, 0, 32, 56, kBlack, 0, "scroll_outside_parent"));
    EXPECT_TRUE(regionNear(image, 0, 60, 64, 4, kWhite, 0, "scroll_outside_parent"));

    // Clipping off: the container draws everywhere.
    ScrollView* open = clipped(0, 20);
    open->setClippingToBounds(false);
    open->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 64, 56));
    drawFrameWith(open);
    image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, 64, 56, kGreen, 0, "scroll_unclipped"));
}

} // namespace
