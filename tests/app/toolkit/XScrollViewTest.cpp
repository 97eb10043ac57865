#include "toolkit/XScrollView.h"

#include "FrameLoop.h"
#include "ToolkitFixture.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/Rect.h"
#include "platform/Device.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "widgets/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lark::Size;
using lark::Vec2;
using vallorin::test::SceneFixture;

// Touches reach the view through the 3D projection's inverse: a little float noise.
constexpr float kTol = 0.1f;

// What a container's hook throws.
struct Thrown {};

// A container whose next move throws once it is armed (every setter of the
// position ends in this one).
class ThrowingContainer : public XLayer {
public:
    static ThrowingContainer* create() { return lark::makeRef<ThrowingContainer>(); }
    using XLayer::setPosition;
    void setPosition(float x, float y) override {
        if (armed) {
            armed = false;
            throw Thrown();
        }
        XLayer::setPosition(x, y);
    }
    bool armed = false;
};

// A view of 640 x 400 whose lower-left corner is at (0, 300), showing a
// container of the given height (a plain layer unless one is given) with one
// 640 x 60 row at the container's top.
class XScrollViewTest : public SceneFixture {
public:
    XScrollView* show(float height, XLayer* given = nullptr) {
        view = XScrollView::create();
        view->setContentSize(Size(640, 400));
        view->setPosition(0, 300);
        container = given ? given : XLayer::create();
        container->setContentSize(Size(640, height));
        row = XMenuLayer::create(
            lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 640, 60), nullptr, nullptr,
            [this](XMenuNode*, XTouchType type) { phases.push_back(static_cast<int>(type)); });
        row->setPosition(320, height - 30);
        container->getMenu()->addChild(row);
        view->setContainer(container);
        scene->addChild(view);
        harness.frame();
        return view;
    }

    float offset() const { return view->getScrollView()->getContentOffset().y; }
    void setOffset(float y) { view->getScrollView()->setContentOffset(Vec2(0, y), false); }
    bool draggable() const { return view->getScrollView()->isTouchEnabled(); }
    // The world height of the container's top edge.
    float topEdge() const { return 300 + offset() + container->getContentSize().height; }

    static float threshold() {
        return lark::extension::ScrollView::kMoveInch * lark::Device::getScreenDpi() /
               lark::Director::getInstance()->getGLView()->getScaleX();
    }

    XScrollView* view = nullptr;
    XLayer* container = nullptr;
    XMenuLayer* row = nullptr;
    std::vector<int> phases;
};

TEST_F(XScrollViewTest, TheContentStartsAtTheTopAndDragsOnlyWhenTaller) {
    struct Case {
        float height;
        bool draggable;
    };
    for (const Case& c : {Case{200, false}, Case{400, false}, Case{1000.6f, true}}) {
        SCOPED_TRACE(c.height);
        show(c.height);
        EXPECT_EQ(view->getContainer(), container);
        EXPECT_EQ(container->getParent(), view->getScrollView());
        EXPECT_EQ(container->getViewSize(), Size(640, 400));
        EXPECT_NEAR(topEdge(), 700, kTol) << "top edge at the view's top";
        EXPECT_EQ(draggable(), c.draggable);
        EXPECT_EQ(view->getLastHeight(), int(c.height));

        const float before = offset();
        press(320, 500);
        move(320, 500 + 2 * threshold());
        move(320, 500 + 6 * threshold());
        release(320, 500 + 6 * threshold());
        for (int i = 0; i < 30; ++i) {
            harness.frame();
        }
        if (c.draggable) {
            EXPECT_GT(offset(), before) << "dragged up";
        } else {
            EXPECT_EQ(offset(), before) << "too short to drag";
        }
        view->removeFromParent();
    }
}

TEST_F(XScrollViewTest, AContainerThatChangesSizeKeepsItsTopEdgeOrSnapsIntoTheView) {
    struct Case {
        const char* name;
        float from;     // offset before
        float height;   // new container height (from 1000)
        float expected; // offset after
        bool draggable;
    };
    const Case cases[] = {
        {"rows appended, scrolled to the middle", -300, 1200, -500, true},
        {"rows appended, at the top", -600, 1300, -900, true},
        {"fractions dropped", -300, 1100.7f, -400, true},
        {"shrunk below the position: bottom meets bottom", -100, 700, 0, true},
        {"shrunk to the view's height", -300, 400, 0, false},
        {"shrunk below the view: top meets top", -300, 300, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(1000);
        setOffset(c.from);
        container->setContentSize(Size(640, c.height));
        EXPECT_EQ(offset(), c.expected);
        EXPECT_EQ(draggable(), c.draggable);
        EXPECT_EQ(view->getLastHeight(), int(c.height));
        // The scroll view's bounce limits follow the new content size.
        EXPECT_NEAR(view->getScrollView()->getLowerBounceLimit().y, 400 - c.height - 80, 1.0);
        view->removeFromParent();
    }

    // Another layer's size change is not this view's business.
    show(1000);
    setOffset(-300);
    XLayer* stranger = XLayer::create();
    stranger->setViewSize(Size(640, 400));
    stranger->setContentSize(Size(640, 2000));
    EXPECT_EQ(offset(), -300);
}

TEST_F(XScrollViewTest, ReEnteringAlignsAContainerThatChangedWhileCovered) {
    show(1000);
    ASSERT_EQ(offset(), -600);
    harness.director()->pushScene(lark::Scene::create());
    harness.frame();
    ASSERT_FALSE(view->isRunning());
    container->setContentSize(Size(640, 1300)); // nobody listens while covered
    EXPECT_EQ(offset(), -600);
    harness.director()->popScene();
    harness.frame();
    ASSERT_TRUE(view->isRunning());
    EXPECT_EQ(offset(), -900);
    EXPECT_NEAR(topEdge(), 700, kTol);
    EXPECT_EQ(view->getChildrenCount(), 2u) << "the menu and one scroll view: nothing built twice";
}

TEST_F(XScrollViewTest, ADragAfterAPressCancelsThePress) {
    show(1000);
    // A tap on the row is a press and a release.
    press(320, 670);
    release(320, 670);
    EXPECT_EQ(phases, (std::vector<int>{0, 2}));
    phases.clear();

    // Pressed, then dragged a little: the list moves, the finger stays on the
    // row, and the row hears no release.
    const float marked = 660 + 1.5f * threshold();
    press(320, 660);
    move(320, marked);
    move(320, marked + 10);
    EXPECT_NEAR(offset(), -590, kTol);
    release(320, marked + 10);
    for (int i = 0; i < 30; ++i) {
        harness.frame();
    }
    for (int phase : phases) {
        EXPECT_NE(phase, 2) << "no release reported";
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), 0);

    // Offsets set by the view itself cancel nothing: a tap after a re-alignment still counts.
    phases.clear();
    container->setContentSize(Size(640, 1100));
    const float rowY = row->getParent()->convertToWorldSpace(row->getPosition()).y;
    ASSERT_GT(rowY, 300);
    ASSERT_LT(rowY, 700);
    press(320, rowY);
    release(320, rowY);
    EXPECT_EQ(phases, (std::vector<int>{0, 2}));

    // The content's menus switched off: the row hears nothing.
    phases.clear();
    view->setContentActivity(false);
    press(320, rowY);
    release(320, rowY);
    EXPECT_TRUE(phases.empty());
    view->setContentActivity(true);
    press(320, rowY);
    release(320, rowY);
    EXPECT_EQ(phases, (std::vector<int>{0, 2}));
}

// A move of the view's own (which cancels no press) that the container's
// hook throws from leaves the user's drags as they were: they still do.
TEST_F(XScrollViewTest, AnOwnMoveThatThrowsLeavesTheUsersDragsCancellingPresses) {
    auto* throwing = ThrowingContainer::create();
    show(1000, throwing);
    throwing->armed = true;
    EXPECT_THROW(view->scrollToTop(), Thrown);

    const float marked = 660 + 1.5f * threshold();
    press(320, 660);
    move(320, marked);
    move(320, marked + 10);
    release(320, marked + 10);
    for (int i = 0; i < 30; ++i) {
        harness.frame();
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), 0);
    for (int phase : phases) {
        EXPECT_NE(phase, 2) << "no release reported";
    }
}

TEST_F(XScrollViewTest, AContainerGivenBeforeTheFirstEntryIsKeptUntilThen) {
    XScrollView* waiting = XScrollView::create();
    waiting->retain();
    waiting->setContentSize(Size(640, 400));
    XLayer* content = XLayer::create();
    content->setContentSize(Size(640, 900));
    waiting->setContainer(content);
    EXPECT_EQ(waiting->getContainer(), content);
    EXPECT_EQ(waiting->getScrollView(), nullptr);
    // A frame drains the pool: the view keeps the container alive.
    harness.frame();
    scene->addChild(waiting);
    harness.frame();
    ASSERT_NE(waiting->getScrollView(), nullptr);
    EXPECT_EQ(waiting->getContainer(), content);
    EXPECT_EQ(waiting->getScrollView()->getContentOffset().y, -500);
    EXPECT_TRUE(waiting->getScrollView()->isTouchEnabled());
    waiting->removeFromParent();
    waiting->release();
}

// A list dragged up with the mouse: its rows out of the view are clipped
// away, and a tap there goes to what the user sees, a button of the screen
// just above the view, and to none of them. Inside the view the rows still
// take their taps.
TEST(XScrollViewClipping, RowsScrolledOutOfTheViewTakeNoTouch) {
    lark::test::ViewRigOptions options;
    options.width = 320;
    options.height = 568;
    lark::test::ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    std::vector<std::string> released;
    const auto item = [&released](const std::string& name) {
        return XMenuLayer::create(lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 640, 60),
                                  nullptr, nullptr, [&released, name](XMenuNode*, XTouchType type) {
                                      if (type == XTouchType::ReleasedInside) {
                                          released.push_back(name);
                                      }
                                  });
    };
    XLayer* screen = XLayer::create();
    scene->addChild(screen);
    XMenuLayer* button = item("button");
    button->setPosition(320, 730); // 700 to 760, over the view's top edge at 700
    screen->getMenu()->addChild(button);
    XScrollView* view = XScrollView::create();
    view->setContentSize(Size(640, 400));
    view->setPosition(0, 300);
    XLayer* container = XLayer::create();
    container->setContentSize(Size(640, 20 * 63));
    std::vector<XMenuLayer*> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(item("row " + std::to_string(i)));
        rows.back()->setPosition(320, i * 63 + 30.0f);
        container->getMenu()->addChild(rows.back());
    }
    view->setContainer(container);
    screen->addChild(view);
    rig.harness().frame();

    vallorin::test::UserInput user(rig);
    Vec2 finger(320, 400);
    user.press(finger.x, finger.y);
    rig.harness().frame();
    for (int step = 0; step < 20; ++step) {
        finger.y += 10;
        user.drag(finger.x, finger.y);
        rig.harness().frame();
    }
    user.release(finger.x, finger.y);
    float last = view->getScrollView()->getContentOffset().y;
    ASSERT_TRUE(vallorin::test::runFramesUntil(rig.harness(), [&] {
        const float now = view->getScrollView()->getContentOffset().y;
        const bool resting = now == last;
        last = now;
        return resting;
    }));
    ASSERT_GT(view->getScrollView()->getContentOffset().y, 20 * -63 + 400 + 100)
        << "the list was not dragged";

    // The row under a point, clipped or not.
    const auto rowAt = [&rows](float y) -> XMenuLayer* {
        for (XMenuLayer* row : rows) {
            const Vec2 low = row->convertToWorldSpace(Vec2(0, 0));
            if (lark::Rect(low.x, low.y, 640, 60).containsPoint(Vec2(320, y))) {
                return row;
            }
        }
        return nullptr;
    };
    struct Case {
        const char* name;
        float y;
        bool onButton;
    };
    for (const Case& c :
         {Case{"on the button, over a row clipped away", 720, true},
          Case{"on the button, over another", 750, true}, Case{"inside the view", 650, false}}) {
        SCOPED_TRACE(c.name);
        float y = c.y;
        while (!rowAt(y) && y < c.y + 5) {
            y += 1; // off the gap between two rows
        }
        XMenuLayer* row = rowAt(y);
        ASSERT_NE(row, nullptr);
        released.clear();
        user.tap(320, y);
        const std::string expected =
            c.onButton ? "button"
                       : "row " + std::to_string(std::find(rows.begin(), rows.end(), row) - rows.begin());
        EXPECT_EQ(released, std::vector<std::string>{expected});
    }
}

} // namespace
