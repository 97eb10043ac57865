// Calls out of the widgets driven from outside (touches through the GL view,
// frames): a container, a delegate or a callback that does one hostile thing
// at one call site, and what must still hold afterwards.

#include "widgets/ScrollView.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/GLView.h"
#include "platform/Device.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/RunningSceneTest.h"
#include "widgets/Layout.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::GLView;
using lark::Node;
using lark::Size;
using lark::Vec2;
using lark::extension::ScrollView;

// Runs a hook once armed, and disarms it first: the hook may arm it again.
void runArmed(std::function<void()>& hook) {
    if (std::function<void()> armed = std::exchange(hook, nullptr)) {
        armed();
    }
}

// A container whose members the view calls run a hook first, once armed,
// then do their work on the container.
class HookedContainer : public lark::Layer {
public:
    static HookedContainer* create() {
        return lark::makeRef(new (std::nothrow) HookedContainer(),
                             [](HookedContainer* c) { return c->init(); });
    }
    using lark::Layer::setPosition;
    void setPosition(const Vec2& position) override {
        runArmed(onSetPosition);
        lark::Layer::setPosition(position);
    }
    void setContentSize(const Size& size) override {
        runArmed(onSetContentSize);
        lark::Layer::setContentSize(size);
    }
    lark::Action* runAction(lark::Action* action) override {
        runArmed(onRunAction);
        return lark::Layer::runAction(action);
    }
    std::function<void()> onSetPosition;
    std::function<void()> onSetContentSize;
    std::function<void()> onRunAction;
};

class CountingDelegate : public lark::extension::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

// Touches through the GL view, on a running scene.
class StageProbe : public lark::test::RunningSceneTest {
protected:
    void touch(void (GLView::*entry)(int, intptr_t[], float[], float[]), const Vec2& at) {
        intptr_t ids[] = {1};
        float xs[] = {at.x};
        float ys[] = {1136 - at.y};
        (_view->*entry)(1, ids, xs, ys);
    }
};

class ScrollViewCallOutProbe : public StageProbe {
protected:
    static float threshold() {
        GLView* view = lark::Director::getInstance()->getGLView();
        return ScrollView::kMoveInch * lark::Device::getScreenDpi() /
               ((view->getScaleX() + view->getScaleY()) / 2);
    }
    /// A view of 200 x 400 at (100, 100) on the scene, its container hooked.
    ScrollView* makeView(HookedContainer* container) {
        ScrollView* view = ScrollView::create(Size(200, 400), container);
        view->setPosition(Vec2(100, 100));
        view->setContentSize(Size(200, 1200));
        view->setDelegate(&_delegate);
        _scene->addChild(view);
        return view;
    }
    CountingDelegate _delegate;
};

// A finger drags the view; as the drag moves the container, the container's
// own setter takes the view off the stage (the scene held its last
// reference). The view's move must end there, without reading the view.
TEST_F(ScrollViewCallOutProbe, ContainerSetterThatTakesTheViewAwayDuringADrag) {
    HookedContainer* container = HookedContainer::create();
    container->retain();                                     // only the view goes
    const size_t sceneChildren = _scene->getChildrenCount(); // the scene's camera
    ScrollView* view = makeView(container);
    _harness.frame();

    const Vec2 start(200, 300);
    touch(&GLView::handleTouchesBegin, start);
    container->onSetPosition = [view] { view->removeFromParent(); };
    touch(&GLView::handleTouchesMove, start + Vec2(0, threshold() * 2));
    EXPECT_EQ(container->getParent(), nullptr);
    EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
    touch(&GLView::handleTouchesEnd, start + Vec2(0, threshold() * 2));
    _harness.frame();
    container->release();
}

// The same drag, where the container's setter takes the container itself out
// of the view (the view held its last reference): the view gives up its
// container, and the setter's own call must still find its object.
TEST_F(ScrollViewCallOutProbe, ContainerSetterThatTakesItselfOutDuringADrag) {
    HookedContainer* container = HookedContainer::create();
    ScrollView* view = makeView(container);
    _harness.frame();
    ASSERT_EQ(container->getReferenceCount(), 1u);

    const Vec2 start(200, 300);
    touch(&GLView::handleTouchesBegin, start);
    container->onSetPosition = [container] { container->removeFromParent(); };
    touch(&GLView::handleTouchesMove, start + Vec2(0, threshold() * 2));
    EXPECT_EQ(view->getContainer(), nullptr);
    touch(&GLView::handleTouchesEnd, start + Vec2(0, threshold() * 2));
    _harness.frame();
}

// The view's other members that call into its container: its content size
// and an animated offset. The container's member takes the view off the
// stage (the scene held its last reference) or takes itself out of the view
// (the view held its last reference). The view's member must end there, and
// a move that never became the view's must not call the view as it ends.
TEST_F(ScrollViewCallOutProbe, ContainerMembersThatTakeTheViewAwayOrTheContainerOut) {
    enum class Member { ContentSize, AnimatedOffset };
    for (const Member member : {Member::ContentSize, Member::AnimatedOffset}) {
        for (const bool viewAway : {true, false}) {
            SCOPED_TRACE(std::string(member == Member::ContentSize ? "content size" : "animated offset") +
                         (viewAway ? ", the view taken away" : ", the container taken out"));
            HookedContainer* container = HookedContainer::create();
            const size_t sceneChildren = _scene->getChildrenCount(); // the scene's camera
            ScrollView* view = makeView(container);
            if (viewAway) {
                container->retain(); // only the view goes
            }
            _harness.frame();
            const int scrolls = _delegate.scrolls;
            const Vec2 at = container->getPosition();
            std::function<void()>& hook =
                member == Member::ContentSize ? container->onSetContentSize : container->onRunAction;
            if (viewAway) {
                hook = [view] { view->removeFromParent(); };
            } else {
                hook = [container] { container->removeFromParent(); };
            }
            if (member == Member::ContentSize) {
                view->setContentSize(Size(200, 2400));
            } else {
                view->setContentOffset(Vec2(0, -100), true);
            }
            if (viewAway) {
                EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
                EXPECT_EQ(container->getParent(), nullptr);
            } else {
                ASSERT_EQ(_scene->getChildrenCount(), sceneChildren + 1);
                EXPECT_EQ(view->getContainer(), nullptr);
            }
            // Well past a move's end: nothing calls the view, nothing moves the container.
            for (int i = 0; i < 30; ++i) {
                _harness.frame();
            }
            EXPECT_EQ(_delegate.scrolls, scrolls);
            if (viewAway) {
                EXPECT_EQ(container->getPosition(), at);
                container->release();
            } else {
                view->removeFromParent();
            }
        }
    }
}

// A layout whose clipping switch runs a hook first, once armed, and whose
// protected children's adding runs one once it is done.
class HookedLayout : public lark::ui::Layout {
public:
    static HookedLayout* create() {
        return lark::makeRef(new (std::nothrow) HookedLayout(), [](HookedLayout* l) { return l->init(); });
    }
    void setClippingEnabled(bool enabled) override {
        runArmed(hook);
        lark::ui::Layout::setClippingEnabled(enabled);
    }
    using lark::ui::Layout::addProtectedChild;
    void addProtectedChild(Node* child, int32_t localZOrder, int32_t tag) override {
        lark::ui::Layout::addProtectedChild(child, localZOrder, tag);
        runArmed(onAddProtectedChild);
    }
    std::function<void()> hook;
    std::function<void()> onAddProtectedChild;
};

// A layout's clipping type turns its clipping off and on again through its
// overridable switch: a switch that takes the layout away (the scene held
// its last reference) must not leave the second turn on a freed layout.
using LayoutCallOutProbe = StageProbe;

TEST_F(LayoutCallOutProbe, ClippingTypeWhoseSwitchTakesTheLayoutAway) {
    HookedLayout* layout = HookedLayout::create();
    layout->setClippingEnabled(true);
    const size_t sceneChildren = _scene->getChildrenCount();
    _scene->addChild(layout);
    _harness.frame();
    ASSERT_EQ(layout->getReferenceCount(), 1u);
    layout->hook = [layout] { layout->removeFromParent(); };
    layout->setClippingType(lark::ui::Layout::SCISSOR);
    EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
}

// A layout's background image is added as a protected child, through the
// overridable adding, before the layout sets it up: an adding that takes
// the layout away (the scene held its last reference) must not leave the
// rest on a freed layout. Both members that add the image.
TEST_F(LayoutCallOutProbe, BackgroundImageWhoseAddingTakesTheLayoutAway) {
    using lark::ui::Layout;
    const std::vector<std::pair<const char*, std::function<void(Layout*)>>> members = {
        {"the image", [](Layout* l) { l->setBackgroundImage("no-such-picture.png", Layout::LOCAL); }},
        {"its slicing", [](Layout* l) { l->setBackgroundImageScale9Enabled(true); }},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.first);
        HookedLayout* layout = HookedLayout::create();
        const size_t sceneChildren = _scene->getChildrenCount();
        _scene->addChild(layout);
        _harness.frame();
        ASSERT_EQ(layout->getReferenceCount(), 1u);
        layout->onAddProtectedChild = [layout] { layout->removeFromParent(); };
        member.second(layout);
        EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
    }
}

// What a throwing touch handler throws.
struct Thrown {};

// A finger lifted from a widget that another listener (an overlay above the
// scene, which watches touches without taking them) also follows: the
// overlay's end throws. The finger's end is a change already made: the
// widget must still hear it, and its press must not stay open with its
// pressed look.
using WidgetCallOutProbe = StageProbe;

TEST_F(WidgetCallOutProbe, ATouchEndThatAnOverlayThrowsFromStillEndsTheWidgetsPress) {
    using lark::ui::Widget;
    std::vector<std::string> heard;
    Widget* widget = Widget::create();
    widget->setIgnoreSize(false);
    widget->setContentSize(Size(100, 100));
    widget->setAnchorPoint(Vec2(0, 0));
    widget->setPosition(Vec2(100, 100));
    widget->setTouchEnabled(true);
    widget->addTouchEventListener([&heard](lark::Ref*, Widget::TouchEventType type) {
        heard.push_back("event " + std::to_string(static_cast<int>(type)));
    });
    widget->addClickEventListener([&heard](lark::Ref*) { heard.push_back("click"); });
    _scene->addChild(widget);

    auto* overlay = lark::EventListenerTouchOneByOne::create();
    overlay->setSwallowTouches(false);
    overlay->touchBegan = [](lark::Touch*, lark::Event*) { return true; };
    overlay->touchEnded = [](lark::Touch*, lark::Event*) { throw Thrown{}; };
    _harness.director()->getEventDispatcher()->addListenerWithFixedPriority(overlay, -1);
    _harness.frame();

    const Vec2 at(150, 150);
    touch(&GLView::handleTouchesBegin, at);
    ASSERT_TRUE(widget->isHighlighted());
    EXPECT_THROW(touch(&GLView::handleTouchesEnd, at), Thrown);
    EXPECT_FALSE(widget->isHighlighted()) << "the press is left open with its pressed look";
    EXPECT_EQ(heard, (std::vector<std::string>{"event 0", "event 2", "click"}));
    _harness.director()->getEventDispatcher()->removeEventListener(overlay);
}

} // namespace
