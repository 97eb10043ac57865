// The members that the widgets call on themselves and on each other, which a
// subclass overrides (the press looks, the size hook, the renderers' update,
// the cloning hook, placement, enter and exit, colour), each overridden to
// change what called it: take the widget away, or its parent or a sibling,
// let go of the last hold on it, or throw. The caller stays sound, reads
// nothing freed, passes over what left meanwhile, and tells the callbacks
// nothing of a widget taken away.

#include "core/GLView.h"
#include "scene/Scene.h"
#include "support/RunningSceneTest.h"
#include "widgets/Layout.h"
#include "widgets/LayoutComponent.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Scale9Sprite.h"
#include "widgets/ScrollView.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Node;
using lark::Size;
using lark::Vec2;
using lark::extension::ScrollView;
using lark::ui::Layout;
using lark::ui::LayoutComponent;
using lark::ui::LinearLayoutParameter;
using lark::ui::Scale9Sprite;
using lark::ui::Widget;
using Log = std::vector<std::string>;

struct Thrown {};

// A widget (or layout) whose overridden members run what the test gives
// them, after the base's own work. Its copies get the same hooks. `gone`
// tells when it was destroyed.
template <class Base> class Hooked : public Base {
public:
    using Hook = std::function<void(Hooked*)>;

    static Hooked* make(const std::string& name, bool* gone = nullptr) {
        auto* widget = new Hooked(gone);
        widget->init();
        widget->autorelease();
        widget->setName(name);
        return widget;
    }
    ~Hooked() override {
        if (_gone) {
            *_gone = true;
        }
    }

    Hook pressed, normal, sizeChanged, renderers, special, placed, scaledX, entered, exited, began,
        unprotected;
    int renderersCalls = 0;

    using Base::setPosition;
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override {
        const bool claimed = Base::onTouchBegan(touch, event);
        run(began);
        return claimed;
    }
    void onPressStatePressed() override { run(pressed); }
    void onPressStateNormal() override { run(normal); }
    void onSizeChanged() override {
        Base::onSizeChanged();
        run(sizeChanged);
    }
    void updateRenderers() override {
        ++renderersCalls;
        run(renderers);
    }
    void copySpecialProperties(Widget* model) override {
        Base::copySpecialProperties(model);
        run(special);
    }
    Widget* createCloneInstance() override {
        Hooked* copy = make(this->getName() + " copy");
        copy->special = special;
        return copy;
    }
    void setPosition(float x, float y) override {
        Base::setPosition(x, y);
        run(placed);
    }
    void setScaleX(float scale) override {
        Base::setScaleX(scale);
        run(scaledX);
    }
    void removeProtectedChild(Node* child, bool cleanup) override {
        Base::removeProtectedChild(child, cleanup);
        run(unprotected);
    }
    void onEnter() override {
        Base::onEnter();
        run(entered);
    }
    void onExit() override {
        Base::onExit();
        run(exited);
    }

private:
    explicit Hooked(bool* gone) : _gone(gone) {}
    void run(const Hook& hook) {
        if (hook) {
            const Hook copy = hook;
            copy(this);
        }
    }
    bool* _gone;
};

using HookedWidget = Hooked<Widget>;
using HookedLayout = Hooked<Layout>;

// A hook that makes the change once, at its first call (or its n-th).
auto once(std::function<void()> change, int onCall = 1) {
    auto calls = std::make_shared<int>(0);
    return [change = std::move(change), calls, onCall](auto*) {
        if (++*calls == onCall) {
            change();
        }
    };
}

class OverriddenHookTest : public lark::test::RunningSceneTest {
protected:
    // A widget of 100 × 50 at (100, 100), taking touches, whose callbacks
    // write into the log.
    HookedWidget* button(Node* parent, bool* gone = nullptr) {
        HookedWidget* widget = HookedWidget::make("w", gone);
        widget->setIgnoreSize(false);
        widget->setContentSize(Size(100, 50));
        widget->setAnchorPoint(Vec2(0, 0));
        widget->setPosition(Vec2(100, 100));
        widget->setTouchEnabled(true);
        widget->addTouchEventListener([this](lark::Ref*, Widget::TouchEventType type) {
            log.push_back("event " + std::to_string(static_cast<int>(type)));
        });
        widget->addClickEventListener([this](lark::Ref*) { log.push_back("click"); });
        parent->addChild(widget);
        return widget;
    }
    void finger(void (lark::GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 1;
        float flippedY = 1136 - y;
        (_view->*phase)(1, &id, &x, &flippedY);
    }
    void down(float x, float y) { finger(&lark::GLView::handleTouchesBegin, x, y); }
    void move(float x, float y) { finger(&lark::GLView::handleTouchesMove, x, y); }
    void up(float x, float y) { finger(&lark::GLView::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { finger(&lark::GLView::handleTouchesCancel, x, y); }

    static Node* plainNode() {
        auto* node = new Node();
        node->autorelease();
        return node;
    }

    Log log;
};

// A press look that takes the widget away (from its parent, or its parent
// off the stage) ends the press without a word; one that disables it ends
// the press as a cancel, before any word of its beginning.
TEST_F(OverriddenHookTest, PressLooksThatChangeTheWidgetEndItsPress) {
    enum Gesture { Tap, DragOutAndUp, DragOutAndBack, Cancelled };
    enum Look { Pressed, Normal };
    enum Change { TakeAway, TakeParentOffStage, Disable };
    struct Case {
        const char* name;
        Look look;
        int onCall; // the look's call that changes the widget
        Change change;
        Gesture gesture;
        Log expected;
    };
    const Case cases[] = {
        {"pressed look at the press takes it away", Pressed, 1, TakeAway, Tap, {}},
        {"pressed look at the press takes its parent off the stage", Pressed, 1, TakeParentOffStage, Tap, {}},
        {"pressed look at the press disables it", Pressed, 1, Disable, Tap, {"event 3"}},
        {"normal look at the release takes it away", Normal, 1, TakeAway, Tap, {"event 0"}},
        {"normal look as the finger leaves takes it away", Normal, 1, TakeAway, DragOutAndUp, {"event 0"}},
        {"pressed look as the finger comes back takes it away",
         Pressed,
         2,
         TakeAway,
         DragOutAndBack,
         {"event 0", "event 1"}},
        {"normal look at a cancel takes it away", Normal, 1, TakeAway, Cancelled, {"event 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* parent = plainNode();
        _scene->addChild(parent);
        HookedWidget* widget = button(parent);
        widget->retain(); // read after the gesture, whatever took it away
        std::function<void()> change;
        switch (c.change) {
        case TakeAway:
            change = [widget] { widget->removeFromParent(); };
            break;
        case TakeParentOffStage:
            change = [parent] { parent->removeFromParent(); };
            break;
        case Disable:
            change = [widget] { widget->setEnabled(false); };
            break;
        }
        (c.look == Pressed ? widget->pressed : widget->normal) = once(change, c.onCall);
        _harness.frame();

        down(150, 125);
        switch (c.gesture) {
        case Tap:
            up(150, 125);
            break;
        case DragOutAndUp:
            move(400, 400);
            up(400, 400);
            break;
        case DragOutAndBack:
            move(400, 400);
            move(150, 125);
            up(150, 125);
            break;
        case Cancelled:
            cancel(150, 125);
            break;
        }
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(widget->isHighlighted());
        widget->release();
        _scene->removeAllChildren();
        _harness.frame();
    }
}

// A touch handler left by an exception ends the press of its touch: an
// override that throws once the base began the press, and a callback that
// throws while the normal look's hook throws too (as the press ends on the
// way out), whose exception is the one that goes on.
TEST_F(OverriddenHookTest, TouchHandlersLeftByAnExceptionEndTheirPress) {
    struct Case {
        const char* name;
        bool overrideThrows;
    };
    const Case cases[] = {
        {"the override of onTouchBegan throws after the base", true},
        {"the began callback throws, and the normal look throws as the press ends", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        HookedWidget* widget = button(_scene);
        if (c.overrideThrows) {
            widget->began = once([] { throw Thrown{}; });
        } else {
            widget->addTouchEventListener([](lark::Ref*, Widget::TouchEventType) { throw Thrown{}; });
            widget->normal = once([] { throw 1; });
        }
        EXPECT_THROW(down(150, 125), Thrown);
        EXPECT_FALSE(widget->isHighlighted());
        // The platform lifts the finger that the exception left down.
        cancel(150, 125);
        EXPECT_FALSE(widget->isHighlighted());
        // The next tap is a whole press of its own.
        log.clear();
        widget->addTouchEventListener([this](lark::Ref*, Widget::TouchEventType type) {
            log.push_back("event " + std::to_string(static_cast<int>(type)));
        });
        down(150, 125);
        up(150, 125);
        EXPECT_EQ(log, (Log{"event 0", "event 2", "click"}));
        widget->removeFromParent();
    }
}

// A size hook that lets go of the last hold on the widget (or on the layout
// whose size walk called it): the widget's own size setters finish on a
// widget that is still whole, and it goes once they are done.
TEST_F(OverriddenHookTest, SizeHooksThatLetGoOfTheirWidget) {
    struct Case {
        const char* name;
        std::function<void(bool* gone)> run;
    };
    const Case cases[] = {
        {"setSizePercent",
         [this](bool* gone) {
             HookedWidget* widget = button(_scene, gone);
             widget->sizeChanged = once([widget] { widget->removeFromParent(); });
             _harness.frame();
             widget->setSizePercent(Vec2(0.5f, 0.5f));
         }},
        {"refitToParentSize",
         [this](bool* gone) {
             HookedWidget* widget = button(_scene, gone);
             widget->setSizeType(Widget::SizeType::PERCENT);
             widget->sizeChanged = once([widget] { widget->removeFromParent(); });
             _harness.frame();
             widget->refitToParentSize(Size(300, 300));
         }},
        {"setSizePercent through the layout component, which the hook drops",
         [this](bool* gone) {
             HookedWidget* widget = button(_scene, gone);
             widget->setLayoutComponentEnabled(true);
             widget->obtainLayoutComponent();
             widget->sizeChanged = once([widget] {
                 widget->removeComponent(LayoutComponent::kName);
                 widget->removeFromParent();
             });
             _harness.frame();
             widget->setSizePercent(Vec2(0.5f, 0.5f));
         }},
        {"a layout's size walk, whose child takes the layout away",
         [this](bool* gone) {
             HookedLayout* layout = HookedLayout::make("layout", gone);
             layout->setContentSize(Size(200, 200));
             _scene->addChild(layout);
             HookedWidget* child = button(layout);
             child->setSizeType(Widget::SizeType::PERCENT);
             child->sizeChanged = once([layout] { layout->removeFromParent(); });
             _harness.frame();
             layout->setContentSize(Size(300, 300));
         }},
    };
    const size_t sceneChildren = _scene->getChildrenCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        c.run(&gone);
        EXPECT_TRUE(gone);
        EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
        _harness.frame();
    }
}

// A child whose size hook moves its sibling under another node: the old
// parent's size walk no longer fits the sibling to itself.
TEST_F(OverriddenHookTest, TheSizeWalkPassesOverChildrenThatLeft) {
    Widget* parent = Widget::create();
    parent->setIgnoreSize(false);
    parent->setContentSize(Size(400, 400));
    _scene->addChild(parent);
    HookedWidget* mover = button(parent);
    HookedWidget* moved = button(parent);
    for (Widget* child : {static_cast<Widget*>(mover), static_cast<Widget*>(moved)}) {
        child->setSizeType(Widget::SizeType::PERCENT);
        child->setSizePercent(Vec2(0.5f, 0.5f));
    }
    ASSERT_EQ(moved->getContentSize(), Size(200, 200));
    Node* elsewhere = plainNode();
    elsewhere->retain();
    mover->sizeChanged = once([moved, elsewhere] {
        moved->retain();
        moved->removeFromParent();
        elsewhere->addChild(moved);
        moved->release();
    });
    parent->setContentSize(Size(200, 200));
    EXPECT_EQ(mover->getContentSize(), Size(100, 100));
    EXPECT_EQ(moved->getParent(), elsewhere);
    EXPECT_EQ(moved->getContentSize(), Size(200, 200));
    elsewhere->release();
}

// Cloning calls the copy's own members; one that takes children away from
// the model, or the model itself, leaves the cloning sound: it copies what
// is still there when its turn comes.
TEST_F(OverriddenHookTest, CloningWalksAHeldModel) {
    struct Case {
        const char* name;
        bool takeTheModel; // else the model's later children
        size_t copiedChildren;
    };
    const Case cases[] = {
        {"the first child's copy takes the model's other children away", false, 1},
        {"the first child's copy takes the model away", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool modelGone = false;
        HookedLayout* model = HookedLayout::make("model", &modelGone);
        _scene->addChild(model);
        std::vector<HookedWidget*> children;
        for (int i = 0; i < 3; ++i) {
            children.push_back(button(model));
        }
        const bool takeTheModel = c.takeTheModel;
        children[0]->special = once([model, children, takeTheModel] {
            if (takeTheModel) {
                model->removeFromParent();
                return;
            }
            children[1]->removeFromParent();
            children[2]->removeFromParent();
        });
        _harness.frame();
        Widget* copy = model->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getChildrenCount(), c.copiedChildren);
        EXPECT_EQ(modelGone, c.takeTheModel);
        _scene->removeAllChildren();
        _harness.frame();
    }
}

// A parameter whose copy, as it is made, gives the widget another parameter
// in place of the one being copied.
class ReplacingParameter : public LinearLayoutParameter {
public:
    static ReplacingParameter* make(Widget* owner) {
        return lark::makeRef(new ReplacingParameter(owner), [](ReplacingParameter*) { return true; });
    }
    LayoutParameter* createCloneInstance() override { return make(_owner); }
    void copyProperties(LayoutParameter* source) override {
        if (_owner->getLayoutParameter() == source) {
            _owner->setLayoutParameter(LinearLayoutParameter::create());
        }
        LinearLayoutParameter::copyProperties(source);
    }

private:
    explicit ReplacingParameter(Widget* owner) : _owner(owner) {}
    Widget* _owner;
};

TEST_F(OverriddenHookTest, ALayoutParameterCopiedWhileItsWidgetReplacesIt) {
    Widget* model = Widget::create();
    model->retain();
    ReplacingParameter* parameter = ReplacingParameter::make(model);
    lark::ui::LayoutMargin margin;
    margin.left = 7;
    parameter->setMargin(margin);
    parameter->setGravity(LinearLayoutParameter::RIGHT);
    model->setLayoutParameter(parameter);
    _harness.frame();
    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getMargin().left, 7);
    EXPECT_EQ(copied->getGravity(), LinearLayoutParameter::RIGHT);
    model->release();
}

// A layout's own changes of its children call the child's enter and exit,
// which may let go of the layout: the change finishes on a layout that is
// still whole.
TEST_F(OverriddenHookTest, ChildrenChangesThatLetGoOfTheLayout) {
    enum Change { Add, Remove, RemoveAll, RemoveAllWithCleanup };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"addChild, whose enter takes the layout away", Add},
        {"removeChild, whose exit takes the layout away", Remove},
        {"removeAllChildren", RemoveAll},
        {"removeAllChildrenWithCleanup", RemoveAllWithCleanup},
    };
    const size_t sceneChildren = _scene->getChildrenCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        HookedLayout* layout = HookedLayout::make("layout", &gone);
        _scene->addChild(layout);
        HookedWidget* child = HookedWidget::make("child");
        const auto takeLayoutAway = once([layout] { layout->removeFromParent(); });
        if (c.change == Add) {
            child->entered = takeLayoutAway;
            child->retain();
            _harness.frame();
            layout->addChild(child);
            child->release();
        } else {
            layout->addChild(child);
            child->exited = takeLayoutAway;
            _harness.frame();
            if (c.change == Remove) {
                layout->removeChild(child);
            } else if (c.change == RemoveAll) {
                layout->removeAllChildren();
            } else {
                layout->removeAllChildrenWithCleanup(true);
            }
        }
        EXPECT_TRUE(gone);
        EXPECT_EQ(_scene->getChildrenCount(), sceneChildren);
    }
}

// A layout pass that a child's placement leaves by an exception is made
// again at the next pass: the children after it get their places.
TEST_F(OverriddenHookTest, ALayoutPassLeftByAnExceptionIsMadeAgain) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::VERTICAL);
    layout->setContentSize(Size(100, 300));
    _scene->addChild(layout);
    std::vector<HookedWidget*> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(HookedWidget::make("child"));
        children.back()->setIgnoreSize(false);
        children.back()->setContentSize(Size(100, 50));
        layout->addChild(children.back());
    }
    children[0]->placed = once([] { throw Thrown{}; });
    EXPECT_THROW(layout->forceDoLayout(), Thrown);
    layout->doLayout();
    // Anchored at their centres, from the top down.
    EXPECT_EQ(children[0]->getPosition(), Vec2(50, 275));
    EXPECT_EQ(children[1]->getPosition(), Vec2(50, 225));
    EXPECT_EQ(children[2]->getPosition(), Vec2(50, 175));
}

// The renderers' update is one call a frame, whatever the layout's clipping.
TEST_F(OverriddenHookTest, ALayoutUpdatesItsRenderersOnceAFrame) {
    struct Case {
        const char* name;
        bool clipping;
        int32_t type;
    };
    const Case cases[] = {
        {"not clipping", false, Layout::STENCIL},
        {"clipping by the stencil", true, Layout::STENCIL},
        {"clipping by the scissor box", true, Layout::SCISSOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedLayout* layout = HookedLayout::make("layout");
        layout->setContentSize(Size(100, 100));
        layout->setClippingType(c.type);
        layout->setClippingEnabled(c.clipping);
        _scene->addChild(layout);
        _harness.frame();
        layout->renderersCalls = 0;
        _harness.frame();
        EXPECT_EQ(layout->renderersCalls, 1);
        layout->removeFromParent();
    }
}

// A child whose placement moves a later sibling under another node: the
// managers do not place the sibling, which is no longer the layout's.
TEST_F(OverriddenHookTest, LayoutManagersPassOverChildrenThatLeft) {
    for (const int32_t type : {Layout::VERTICAL, Layout::HORIZONTAL, Layout::RELATIVE}) {
        SCOPED_TRACE(type);
        Layout* layout = Layout::create();
        layout->setLayoutType(type);
        layout->setContentSize(Size(300, 300));
        _scene->addChild(layout);
        HookedWidget* mover = HookedWidget::make("mover");
        HookedWidget* moved = HookedWidget::make("moved");
        for (HookedWidget* child : {mover, moved}) {
            child->setIgnoreSize(false);
            child->setContentSize(Size(50, 50));
            layout->addChild(child);
        }
        moved->setPosition(Vec2(-5, -5));
        Node* elsewhere = plainNode();
        elsewhere->retain();
        mover->placed = once([moved, elsewhere] {
            moved->retain();
            moved->removeFromParent();
            elsewhere->addChild(moved);
            moved->release();
        });
        layout->forceDoLayout();
        EXPECT_EQ(moved->getParent(), elsewhere);
        EXPECT_EQ(moved->getPosition(), Vec2(-5, -5));
        elsewhere->release();
        layout->removeFromParent();
    }
}

// A scroll view whose container takes itself away as the view moves or
// zooms it: the view stops there, without a container.
class OpenScrollView : public ScrollView {
public:
    static OpenScrollView* make() {
        return lark::makeRef(new OpenScrollView(),
                             [](OpenScrollView* view) { return view->initWithSize(Size(200, 200)); });
    }
    using ScrollView::decelerationStep;
    void glideBy(const Vec2& distance) { _scrollDistance = distance; }
};

// A view whose removal of its children throws as it takes a new container:
// the container is not held for ever.
class ThrowingScrollView : public ScrollView {
public:
    static ThrowingScrollView* make() {
        return lark::makeRef(new ThrowingScrollView(),
                             [](ThrowingScrollView* view) { return view->initWithSize(Size(200, 200)); });
    }
    void removeAllChildrenWithCleanup(bool cleanup) override {
        ScrollView::removeAllChildrenWithCleanup(cleanup);
        throw Thrown{};
    }
};

TEST_F(OverriddenHookTest, AContainerSetByAThrowingViewIsLetGoOf) {
    ThrowingScrollView* view = ThrowingScrollView::make();
    _scene->addChild(view);
    bool gone = false;
    HookedWidget* container = HookedWidget::make("container", &gone);
    EXPECT_THROW(view->setContainer(container), Thrown);
    view->removeFromParent();
    _harness.frame();
    EXPECT_TRUE(gone);
}

TEST_F(OverriddenHookTest, AScrollViewWhoseContainerLeavesAsItMoves) {
    for (const bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "zoom" : "glide");
        OpenScrollView* view = OpenScrollView::make();
        _scene->addChild(view);
        view->setMaxZoom(2.0f);
        HookedWidget* container = HookedWidget::make("container");
        container->setIgnoreSize(false);
        container->setContentSize(Size(400, 400));
        view->setContainer(container);
        _harness.frame();
        const auto leave = once([view, container] { view->removeChild(container); });
        if (zoom) {
            container->scaledX = leave;
            view->setZoom(1.5f);
        } else {
            container->placed = leave;
            view->glideBy(Vec2(10, 0));
            view->decelerationStep(1.0f / 60);
        }
        EXPECT_EQ(view->getContainer(), nullptr);
        EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
        view->removeFromParent();
    }
}

// A child of a nine-slice sprite whose colour hook takes its later siblings
// away, or a sprite whose own colour hook takes itself away: the cascades
// pass over the siblings that left and finish on a sprite that is whole.
class TintedNode : public Node {
public:
    static TintedNode* make() {
        auto* node = new TintedNode();
        node->autorelease();
        return node;
    }
    void updateColor() override {
        ++updates;
        if (hook) {
            const std::function<void()> copy = hook;
            copy();
        }
    }
    std::function<void()> hook;
    int updates = 0;
};

class TintedSprite : public Scale9Sprite {
public:
    using Scale9Sprite::setScale;
    void setScaleX(float scale) override {
        Scale9Sprite::setScaleX(scale);
        runOnce(scaledX);
    }
    std::function<void()> scaledX;
    void setContentSize(const Size& size) override {
        Scale9Sprite::setContentSize(size);
        runOnce(sized);
    }
    std::function<void()> sized;

    static TintedSprite* make(bool* gone) {
        auto* sprite = new TintedSprite(gone);
        sprite->init();
        sprite->autorelease();
        return sprite;
    }
    ~TintedSprite() override { *_gone = true; }
    void updateColor() override { runOnce(hook); }
    std::function<void()> hook;

private:
    explicit TintedSprite(bool* gone) : _gone(gone) {}
    // Each hook runs once: it is disarmed before its call.
    static void runOnce(std::function<void()>& hook) {
        if (const std::function<void()> armed = std::exchange(hook, nullptr)) {
            armed();
        }
    }
    bool* _gone;
};

// The scale of both axes is set axis by axis, each a member a subclass may
// override: one that lets go of the node leaves the rest of the setter on a
// node that is still whole.
TEST_F(OverriddenHookTest, ScaleSettersWhoseFirstAxisLetsGoOfTheNode) {
    for (const bool nineSlice : {false, true}) {
        for (const bool bothAxes : {false, true}) {
            SCOPED_TRACE(std::string(nineSlice ? "nine-slice sprite" : "widget") +
                         (bothAxes ? ", setScale(x, y)" : ", setScale(s)"));
            bool gone = false;
            Node* node = nullptr;
            if (nineSlice) {
                TintedSprite* sprite = TintedSprite::make(&gone);
                sprite->scaledX = [sprite] { sprite->removeFromParent(); };
                node = sprite;
            } else {
                HookedWidget* widget = HookedWidget::make("w", &gone);
                widget->scaledX = once([widget] { widget->removeFromParent(); });
                node = widget;
            }
            _scene->addChild(node);
            _harness.frame();
            if (bothAxes) {
                node->setScale(2.0f, 3.0f);
            } else {
                node->setScale(2.0f);
            }
            EXPECT_TRUE(gone);
        }
    }
}

// Setters that call a member of their own object, which a subclass
// overrides to let go of the object, finish on an object still whole.
TEST_F(OverriddenHookTest, SettersWhoseOwnMembersLetGoOfTheirObject) {
    {
        SCOPED_TRACE("a nine-slice sprite's preferred size, through its size setter");
        bool gone = false;
        TintedSprite* sprite = TintedSprite::make(&gone);
        _scene->addChild(sprite);
        sprite->sized = [sprite] { sprite->removeFromParent(); };
        _harness.frame();
        sprite->setPreferredSize(Size(40, 30));
        EXPECT_TRUE(gone);
    }
    {
        SCOPED_TRACE("a layout's background colour type, through the removal of the old background");
        bool gone = false;
        HookedLayout* layout = HookedLayout::make("layout", &gone);
        layout->setBackgroundColorType(Layout::SOLID);
        _scene->addChild(layout);
        layout->unprotected = once([layout] { layout->removeFromParent(); });
        _harness.frame();
        layout->setBackgroundColorType(Layout::GRADIENT);
        EXPECT_TRUE(gone);
    }
}

TEST_F(OverriddenHookTest, NineSliceCascadesOverChildrenThatChangeTheTree) {
    enum Cascade { Opacity, Colour, OpacityOff, ColourOff };
    for (const Cascade cascade : {Opacity, Colour, OpacityOff, ColourOff}) {
        for (const bool takeItself : {false, true}) {
            SCOPED_TRACE(std::to_string(cascade) + (takeItself ? ": the sprite takes itself away"
                                                               : ": a child takes its siblings away"));
            bool gone = false;
            TintedSprite* sprite = TintedSprite::make(&gone);
            sprite->setCascadeOpacityEnabled(true);
            sprite->setCascadeColorEnabled(true);
            _scene->addChild(sprite);
            std::vector<TintedNode*> children;
            for (int i = 0; i < 3; ++i) {
                children.push_back(TintedNode::make());
                sprite->addChild(children.back());
            }
            _harness.frame();
            if (takeItself) {
                sprite->hook = [sprite] { sprite->removeFromParent(); };
            } else {
                children[0]->hook = [&children] {
                    children[1]->removeFromParent();
                    children[2]->removeFromParent();
                    children[0]->hook = nullptr;
                };
            }
            switch (cascade) {
            case Opacity:
                sprite->setOpacity(128);
                break;
            case Colour:
                sprite->setColor(lark::Color3B(10, 20, 30));
                break;
            case OpacityOff:
                sprite->setCascadeOpacityEnabled(false);
                break;
            case ColourOff:
                sprite->setCascadeColorEnabled(false);
                break;
            }
            if (takeItself) {
                // The sprite's own colour hook runs only on a cascade down to it.
                EXPECT_EQ(gone, cascade == Opacity || cascade == Colour);
            } else {
                EXPECT_EQ(sprite->getChildrenCount(), 1u);
                EXPECT_GT(children[0]->updates, 0);
            }
            _scene->removeAllChildren();
            _harness.frame();
        }
    }
}

} // namespace
