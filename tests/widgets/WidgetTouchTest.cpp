/*
 * Tests how a Widget handles touches: which touches it claims, the highlight and callbacks across
 * the phases of a press, passing phases up to parent widgets, listener registration, callbacks
 * that throw or remove the widget, and whether the click follows ENDED. Recording writes its
 * press-state hooks and the phases its children pass up into a shared Log, and the fixture's
 * widget helper adds touch and click callbacks that write to the same vector. This lets the tests
 * check the exact order of hooks and callbacks. WidgetTouchTest calls the widget's handlers
 * directly, while the RunningSceneTest fixtures feed touches through the GL view and the event
 * dispatcher.
 */
#include "core/EventListenerTouchOneByOne.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "core/Touch.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/RunningSceneTest.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::Node;
using lark::Size;
using lark::Vec2;
using lark::ui::Widget;
using Log = std::vector<std::string>;

// Autoreleased, so whichever node it is added to becomes its owner.
Node* plainNode() {
    auto* node = new Node();
    node->autorelease();
    return node;
}

// A widget that records its press-state hooks and the phases its children
// pass up; it can act as a clipping layout.
class Recording : public Widget {
public:
    // clips sets what clipsChildren returns, so a Recording can stand in as a clipping layout in
    // the hit tests.
    static Recording* make(Log* log, const std::string& label, bool clips = false) {
        auto* widget = new Recording(log, label, clips);
        widget->init();
        widget->autorelease();
        return widget;
    }
    void onPressStateNormal() override { record("normal"); }
    void onPressStatePressed() override { record("pressed"); }
    void onPressStateDisabled() override { record("disabled"); }
    // Logs the phase as an integer and the sender's name, then calls the base version so the phase
    // keeps travelling up past this widget.
    void passTouchEventToParent(int phase, Widget* sender, lark::Touch* touch) override {
        record("child phase " + std::to_string(phase) + " from " + sender->getName());
        Widget::passTouchEventToParent(phase, sender, touch);
    }

    // Exposes the protected _touchListener so the registration test can inspect it.
    lark::EventListenerTouchOneByOne* listener() const { return _touchListener; }

protected:
    bool clipsChildren() const override { return _clips; }

private:
    // The label becomes the node's name, which is what the "from" part of the phase log prints.
    Recording(Log* log, std::string label, bool clips) : _log(log), _label(std::move(label)), _clips(clips) {
        setName(_label);
    }
    // A null log turns recording off, as the tests that pass nullptr need.
    void record(const std::string& what) {
        if (_log) {
            _log->push_back(_label + " " + what);
        }
    }
    Log* _log;
    std::string _label;
    bool _clips;
};

class WidgetTouchTest : public ::testing::Test {
public:
    // root and touch are created with new and released in TearDown. The table tests empty root
    // between cases with removeAllChildren.
    void SetUp() override {
        root = new Node();
        touch = new lark::Touch();
    }
    void TearDown() override {
        touch->release();
        root->release();
    }
    // A widget of 100 × 50 whose lower-left corner sits at (x, y) in its parent.
    Recording* widget(const std::string& label, Node* parent, float x, float y, bool clips = false) {
        // The anchor at (0, 0) makes the position the lower-left corner. The callbacks log "label
        // event N", where N is the event type's integer value, and "label click".
        Recording* w = Recording::make(&log, label, clips);
        w->setIgnoreSize(false);
        w->setContentSize(Size(100, 50));
        w->setAnchorPoint(Vec2(0, 0));
        w->setPosition(Vec2(x, y));
        w->addTouchEventListener([this, label](lark::Ref*, Widget::TouchEventType type) {
            log.push_back(label + " event " + std::to_string(static_cast<int>(type)));
        });
        w->addClickEventListener([this, label](lark::Ref*) { log.push_back(label + " click"); });
        parent->addChild(w);
        return w;
    }
    // Reuses the single Touch with id 0 and overwrites its location, so every call returns the
    // same pointer.
    lark::Touch* at(float x, float y) {
        touch->setTouchInfo(0, x, y);
        return touch;
    }

    lark::test::DirectorHarness harness;
    Node* root = nullptr;
    lark::Touch* touch = nullptr;
    Log log;
};

// Who claims a touch that begins at a world point.
TEST_F(WidgetTouchTest, TouchBeganHitTable) {
    struct Case {
        const char* name;
        std::function<Recording*(WidgetTouchTest&)> build; // answers the widget touched
        Vec2 point;
        bool claimed;
    };
    // The plain widget covers x 10..110 and y 20..70. The rows show that both edges count as hits:
    // 110 and 70 are claimed, while 110.01 and 70.01 are not.
    auto plain = [](WidgetTouchTest& t) { return t.widget("w", t.root, 10, 20); };
    const Case cases[] = {
        {"inside", plain, {60, 45}, true},
        {"lower-left corner", plain, {10, 20}, true},
        {"right edge", plain, {110, 40}, true},
        {"top edge", plain, {50, 70}, true},
        {"top-right corner", plain, {110, 70}, true},
        {"just right of it", plain, {110.01f, 40}, false},
        {"just above it", plain, {50, 70.01f}, false},
        {"below it", plain, {50, 19.9f}, false},
        {"invisible widget",
         [&](WidgetTouchTest& t) {
             Recording* w = plain(t);
             w->setVisible(false);
             return w;
         },
         {60, 45},
         false},
        {"disabled widget",
         [&](WidgetTouchTest& t) {
             Recording* w = plain(t);
             w->setEnabled(false);
             return w;
         },
         {60, 45},
         false},
        {"invisible plain ancestor",
         [](WidgetTouchTest& t) {
             // The hidden ancestor is a plain Node and not a widget, yet its invisibility still
             // keeps the touch from being claimed.
             Node* hidden = plainNode();
             hidden->setVisible(false);
             t.root->addChild(hidden);
             return t.widget("w", hidden, 10, 20);
         },
         {60, 45},
         false},
        {"disabled ancestor widget two levels up",
         [](WidgetTouchTest& t) {
             // A disabled widget two levels up blocks the claim, even with a plain node in
             // between.
             Recording* outer = t.widget("outer", t.root, 0, 0);
             outer->setEnabled(false);
             Node* between = plainNode();
             outer->addChild(between);
             return t.widget("w", between, 10, 20);
         },
         {60, 45},
         false},
        {"enabled ancestor widget, plain node between",
         [](WidgetTouchTest& t) {
             Recording* outer = t.widget("outer", t.root, 0, 0);
             Node* between = plainNode();
             outer->addChild(between);
             return t.widget("w", between, 10, 20);
         },
         {60, 45},
         true},
        {"outside a clipping parent",
         [](WidgetTouchTest& t) {
             // The layout covers x 0..100, the widget x 50..150 inside it.
             Recording* layout = t.widget("layout", t.root, 0, 0, true);
             // The widget covers world x 50..150 but the clipping layout ends at 100, so a touch
             // at x 120 is refused.
             return t.widget("w", layout, 50, 0);
         },
         {120, 25},
         false},
        {"inside a clipping parent",
         [](WidgetTouchTest& t) {
             Recording* layout = t.widget("layout", t.root, 0, 0, true);
             return t.widget("w", layout, 50, 0);
         },
         {90, 25},
         true},
        {"outside a parent that does not clip",
         [](WidgetTouchTest& t) {
             Recording* layout = t.widget("layout", t.root, 0, 0, false);
             return t.widget("w", layout, 50, 0);
         },
         {120, 25},
         true},
    };
    // The log is cleared after each build, so only what onTouchBegan itself records is compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording* w = c.build(*this);
        log.clear();
        const bool claimed = w->onTouchBegan(at(c.point.x, c.point.y), nullptr);
        EXPECT_EQ(claimed, c.claimed);
        EXPECT_EQ(w->isTouchHit(), c.claimed);
        EXPECT_EQ(w->isHighlighted(), c.claimed);
        // Only a claimed touch fires anything.
        if (c.claimed) {
            // Event type 0 is the BEGAN callback, the first one a claimed touch fires.
            EXPECT_NE(std::find(log.begin(), log.end(), "w event 0"), log.end());
        } else {
            EXPECT_EQ(log, Log{});
        }
        root->removeAllChildren();
    }
}

TEST_F(WidgetTouchTest, NestedClippingLayoutsBothBoundTheHit) {
    // Outer clips x 0..100; inner (x 60..160 in world) clips too; the widget
    // covers x 80..180 in world.
    Recording* outer = widget("outer", root, 0, 0, true);
    // inner sits at 60 inside outer, so it covers world x 60..160. w sits at 20 inside inner, so
    // it covers world x 80..180. Both layouts clip.
    Recording* inner = widget("inner", outer, 60, 0, true);
    Recording* w = widget("w", inner, 20, 0);

    // The touch at x 120 is inside w and inner but beyond outer's 100, so the outer clip alone is
    // enough to refuse it.
    EXPECT_FALSE(w->onTouchBegan(at(120, 25), nullptr)); // inside inner, outside outer
    EXPECT_TRUE(w->isAffectedByClipping());
    EXPECT_TRUE(inner->isAffectedByClipping());
    EXPECT_FALSE(w->onTouchBegan(at(70, 25), nullptr)); // inside both layouts, outside the widget
    EXPECT_TRUE(w->onTouchBegan(at(90, 25), nullptr));
    EXPECT_TRUE(w->isAffectedByClipping());
    EXPECT_TRUE(inner->isAffectedByClipping());
    // Only widgets that have a clipping ancestor are affected: outer sits directly under the plain
    // root.
    EXPECT_FALSE(outer->isAffectedByClipping());
}

// One claimed touch through its phases: the highlight follows the finger,
// the parent widget hears began, moved and ended, the click needs the
// finger inside at the end.
TEST_F(WidgetTouchTest, PhasesOfAClaimedTouch) {
    struct Case {
        const char* name;
        std::function<void(WidgetTouchTest&, Widget*)> run;
        Log expected;
    };
    const Case cases[] = {
        {"out and back in, released inside",
         [](WidgetTouchTest& t, Widget* w) {
             // Trace of the expected log: the touch begins inside (pressed, phase 0, event 0).
             // Moving to x 500 leaves w (normal). The move to x 600 changes no highlight.
             // Returning to x 60 presses again. Ending inside gives normal, event 2 and the click.
             // Each move passes phase 1 to the parent.
             w->onTouchBegan(t.at(50, 25), nullptr);
             w->onTouchMoved(t.at(500, 25), nullptr);
             w->onTouchMoved(t.at(600, 25), nullptr);
             w->onTouchMoved(t.at(60, 25), nullptr);
             w->onTouchEnded(t.at(60, 25), nullptr);
         },
         {"w pressed", "parent child phase 0 from w", "w event 0", "w normal", "parent child phase 1 from w",
          "w event 1", "parent child phase 1 from w", "w event 1", "w pressed", "parent child phase 1 from w",
          "w event 1", "parent child phase 2 from w", "w normal", "w event 2", "w click"}},
        {"released outside: cancelled, no click",
         [](WidgetTouchTest& t, Widget* w) {
             // Ending outside still passes phase 2 up to the parent, but the widget fires event 3
             // (cancel) with no click. There is no second "normal" because the highlight was
             // already off.
             w->onTouchBegan(t.at(50, 25), nullptr);
             w->onTouchMoved(t.at(500, 25), nullptr);
             w->onTouchEnded(t.at(500, 25), nullptr);
         },
         {"w pressed", "parent child phase 0 from w", "w event 0", "w normal", "parent child phase 1 from w",
          "w event 1", "parent child phase 2 from w", "w event 3"}},
        {"cancelled: nothing passed to the parent",
         [](WidgetTouchTest& t, Widget* w) {
             // A cancelled touch fires event 3 and turns the highlight off, but it passes no phase
             // up to the parent.
             w->onTouchBegan(t.at(50, 25), nullptr);
             w->onTouchCancelled(t.at(50, 25), nullptr);
         },
         {"w pressed", "parent child phase 0 from w", "w event 0", "w normal", "w event 3"}},
        {"not propagating: the parent hears nothing",
         [](WidgetTouchTest& t, Widget* w) {
             // With propagation off, the parent's phase entries disappear, while the widget's own
             // hooks, events and click stay.
             w->setPropagateTouchEvents(false);
             w->onTouchBegan(t.at(50, 25), nullptr);
             w->onTouchEnded(t.at(50, 25), nullptr);
         },
         {"w pressed", "w event 0", "w normal", "w event 2", "w click"}},
        {"not bright: every highlight change is the disabled hook",
         [](WidgetTouchTest& t, Widget* w) {
             // setBright(false) runs a hook of its own, so the log is cleared afterwards. From
             // then on, both turning the highlight on and turning it off run the disabled hook.
             w->setBright(false);
             t.log.clear();
             w->onTouchBegan(t.at(50, 25), nullptr);
             w->onTouchEnded(t.at(50, 25), nullptr);
         },
         {"w disabled", "parent child phase 0 from w", "w event 0", "parent child phase 2 from w",
          "w disabled", "w event 2", "w click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1000 × 1000 parent keeps points like x 500 and 600 inside it while they are outside
        // the 100 × 50 widget.
        Recording* parent = widget("parent", root, 0, 0);
        parent->setContentSize(Size(1000, 1000));
        Recording* w = widget("w", parent, 0, 0);
        log.clear();
        c.run(*this, w);
        EXPECT_EQ(log, c.expected);
        root->removeAllChildren();
    }
}

TEST_F(WidgetTouchTest, PhasesTravelUpThroughPlainWidgets) {
    Recording* top = widget("top", root, 0, 0);
    // middle is a plain Widget that does not record. Its absence from the expected log shows the
    // phase passed through it and reached top.
    Widget* middle = Widget::create();
    top->addChild(middle);
    Recording* w = widget("w", middle, 0, 0);
    log.clear();
    w->onTouchBegan(at(10, 10), nullptr);
    EXPECT_EQ(log, (Log{"w pressed", "top child phase 0 from w", "w event 0"}));
}

TEST_F(WidgetTouchTest, ACallbackMayRemoveTheWidget) {
    Recording* w = widget("w", root, 0, 0);
    w->addTouchEventListener(
        [](lark::Ref* sender, Widget::TouchEventType) { static_cast<Widget*>(sender)->removeFromParent(); });
    EXPECT_TRUE(w->onTouchBegan(at(10, 10), nullptr)); // would use a freed widget without the guard
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

TEST_F(WidgetTouchTest, HighlightRunsAHookOnlyOnARealChange) {
    Recording* w = widget("w", root, 0, 0);
    log.clear();
    // The first false matches the current state and runs no hook. The second true is also a
    // repeat, so only the two real changes are logged.
    w->setHighlighted(false);
    w->setHighlighted(true);
    w->setHighlighted(true);
    w->setHighlighted(false);
    EXPECT_EQ(log, (Log{"w pressed", "w normal"}));
    EXPECT_EQ(w->getBrightStyle(), Widget::BrightStyle::NORMAL);
}

TEST_F(WidgetTouchTest, TouchEnabledRegistersOneListener) {
    // A nullptr log, because this test checks only the listener.
    Recording* w = Recording::make(nullptr, "w");
    // Disabling a widget that never had touch on leaves it without a listener.
    w->setTouchEnabled(false); // nothing to remove
    EXPECT_EQ(w->listener(), nullptr);
    w->setTouchEnabled(true);
    lark::EventListenerTouchOneByOne* first = w->listener();
    ASSERT_NE(first, nullptr);
    // Enabling a second time keeps the same listener instead of registering another.
    w->setTouchEnabled(true);
    EXPECT_EQ(w->listener(), first);
    EXPECT_TRUE(first->isSwallowTouches());
    // The test takes its own reference so it can still read the count after the widget drops the
    // listener, then gives it back with the final release.
    first->retain();
    const uint32_t held = first->getReferenceCount();
    w->setTouchEnabled(false);
    EXPECT_EQ(w->listener(), nullptr);
    EXPECT_EQ(first->getReferenceCount(), held - 2); // the widget's and the dispatcher's
    first->release();
}

// A callback that throws, in each phase, after doing what a callback
// might: the exception reaches the caller of the handler, the press ends
// there without a word, and the widget is left as a returning callback
// leaves it: not highlighted, and the next tap goes through whole.
TEST_F(WidgetTouchTest, ACallbackThatThrowsLeavesThePressSound) {
    // A local exception type, so the test can be sure the exception that reaches it came from the
    // callback.
    struct Thrown {};
    struct Case {
        const char* name;
        std::function<void(WidgetTouchTest&, Widget*)> gesture; // throws Thrown
        Widget::TouchEventType throwAt;                         // or a click (ENDED then the click callback)
        bool atClick;
        std::function<void(Widget*)> before; // what the callback does before it throws
        Log expected;
    };
    // The move to x 55 stays inside the widget, so the tap stays pressed until it ends.
    auto tap = [](WidgetTouchTest& t, Widget* w) {
        w->onTouchBegan(t.at(50, 25), nullptr);
        w->onTouchMoved(t.at(55, 25), nullptr);
        w->onTouchEnded(t.at(55, 25), nullptr);
    };
    auto cancelled = [](WidgetTouchTest& t, Widget* w) {
        w->onTouchBegan(t.at(50, 25), nullptr);
        w->onTouchCancelled(t.at(50, 25), nullptr);
    };
    const auto nothing = [](Widget*) {};
    const auto stopTouches = [](Widget* w) { w->setTouchEnabled(false); };
    const auto disable = [](Widget* w) { w->setEnabled(false); };
    using Type = Widget::TouchEventType;
    // Each expected log stops at the throw, apart from the widget's own "w normal", which shows
    // the highlight is cleared even though the callback never returned.
    const Case cases[] = {
        {"at BEGAN", tap, Type::BEGAN, false, nothing, {"w pressed", "w event 0", "w normal"}},
        {"at BEGAN, disabled first",
         tap,
         Type::BEGAN,
         false,
         disable,
         {"w pressed", "w event 0", "w normal"}},
        {"at MOVED", tap, Type::MOVED, false, nothing, {"w pressed", "w event 0", "w event 1", "w normal"}},
        {"at MOVED, its touches stopped first",
         tap,
         Type::MOVED,
         false,
         stopTouches,
         {"w pressed", "w event 0", "w event 1", "w normal"}},
        {"at ENDED",
         tap,
         Type::ENDED,
         false,
         nothing,
         {"w pressed", "w event 0", "w event 1", "w normal", "w event 2"}},
        {"in the click",
         tap,
         Type::ENDED,
         true,
         stopTouches,
         {"w pressed", "w event 0", "w event 1", "w normal", "w event 2", "w click"}},
        {"at CANCELED",
         cancelled,
         Type::CANCELED,
         false,
         nothing,
         {"w pressed", "w event 0", "w normal", "w event 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording* w = Recording::make(&log, "w");
        w->setIgnoreSize(false);
        w->setContentSize(Size(100, 50));
        w->setAnchorPoint(Vec2(0, 0));
        w->setTouchEnabled(true);
        root->addChild(w);
        // armed makes the callback throw only once, so the follow-up tap in the same case runs
        // without throwing.
        bool armed = true;
        // The click flag tells the two ENDED sources apart. In the click row, the ENDED touch
        // callback passes false and does not throw, and only the click callback throws.
        const auto callback = [&](Widget::TouchEventType type, bool click) {
            if (armed && type == c.throwAt && click == c.atClick) {
                armed = false;
                c.before(w);
                throw Thrown{};
            }
        };
        w->addTouchEventListener([&](lark::Ref*, Widget::TouchEventType type) {
            log.push_back("w event " + std::to_string(static_cast<int>(type)));
            callback(type, false);
        });
        w->addClickEventListener([&](lark::Ref*) {
            log.push_back("w click");
            callback(Widget::TouchEventType::ENDED, true);
        });
        log.clear();
        EXPECT_THROW(c.gesture(*this, w), Thrown);
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(w->isHighlighted());

        // What the callback did is undone; the next tap is a whole one.
        w->setEnabled(true);
        w->setTouchEnabled(true);
        log.clear();
        tap(*this, w);
        EXPECT_EQ(log, (Log{"w pressed", "w event 0", "w event 1", "w normal", "w event 2", "w click"}));
        root->removeAllChildren();
    }
}

class WidgetReleaseTest : public lark::test::RunningSceneTest {};

// What a touch callback does when it hears ENDED, and whether the click
// follows: the press is over and the widget held, so the click goes, unless
// the callback took the widget away (from its parent, or off the stage).
// Driven through the GL view; the widget sits in a plain widget "box".
TEST_F(WidgetReleaseTest, TheEndOfAPressKeepsItsClickUnlessTheWidgetIsTakenAway) {
    Log log;
    struct Case {
        const char* name;
        std::function<void(Widget* w, Widget* box)> atEnded;
        Log expected;
    };
    // The two possible outcomes: the ENDED callback is followed by the click, or the click never
    // comes.
    const Log clicked{"w event 0", "w event 2", "w click"};
    const Log notClicked{"w event 0", "w event 2"};
    const Case cases[] = {
        {"does nothing", [](Widget*, Widget*) {}, clicked},
        {"disables it", [](Widget* w, Widget*) { w->setEnabled(false); }, clicked},
        {"disables the widget it is in", [](Widget*, Widget* box) { box->setEnabled(false); }, clicked},
        {"hides it", [](Widget* w, Widget*) { w->setVisible(false); }, clicked},
        {"hides the widget it is in", [](Widget*, Widget* box) { box->setVisible(false); }, clicked},
        {"stops its touches", [](Widget* w, Widget*) { w->setTouchEnabled(false); }, clicked},
        {"replaces its callbacks",
         [&log](Widget* w, Widget*) {
             // The new callbacks are installed while ENDED is being handled. The expected log
             // shows the click goes to the replacement and not to the old one.
             w->addTouchEventListener([&log](lark::Ref*, Widget::TouchEventType type) {
                 log.push_back("w' event " + std::to_string(static_cast<int>(type)));
             });
             w->addClickEventListener([&log](lark::Ref*) { log.push_back("w' click"); });
         },
         {"w event 0", "w event 2", "w' click"}},
        {"removes it", [](Widget* w, Widget*) { w->removeFromParent(); }, notClicked},
        {"removes the widget it is in", [](Widget*, Widget* box) { box->removeFromParent(); }, notClicked},
        {"moves it into another widget",
         [](Widget* w, Widget* box) {
             Widget* other = Widget::create();
             box->getParent()->addChild(other);
             // The retain keeps the widget alive between removeFromParent and addChild, because
             // the old parent held its only other reference.
             w->retain();
             w->removeFromParent();
             other->addChild(w);
             w->release();
         },
         notClicked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* box = Widget::create();
        box->setIgnoreSize(false);
        // The box matches the 640 × 1136 size the touch coordinates below assume, with its origin
        // at the lower-left.
        box->setContentSize(Size(640, 1136));
        box->setAnchorPoint(Vec2(0, 0));
        _scene->addChild(box);
        Recording* w = Recording::make(nullptr, "w");
        w->setIgnoreSize(false);
        w->setContentSize(Size(100, 50));
        w->setAnchorPoint(Vec2(0, 0));
        w->setPosition(Vec2(100, 100));
        w->setTouchEnabled(true);
        // The guard keeps w alive in the rows that remove it, so the isHighlighted check after the
        // press still reads a live object.
        const lark::RetainGuard keep(w); // looked at after it is taken away
        w->addTouchEventListener([&](lark::Ref*, Widget::TouchEventType type) {
            log.push_back("w event " + std::to_string(static_cast<int>(type)));
            if (type == Widget::TouchEventType::ENDED) {
                c.atEnded(w, box);
            }
        });
        w->addClickEventListener([&log](lark::Ref*) { log.push_back("w click"); });
        box->addChild(w);
        // A frame runs between building the scene and feeding the touch, and another after the
        // scene is cleared.
        _harness.frame();
        log.clear();

        intptr_t id = 1;
        float x = 150;
        // The row's expected click shows this lands inside the widget, which covers x 100..200 and
        // y 100..150. View y counts from the top, so 1136 − 120 comes out at scene y 120.
        float y = 1136 - 120;
        _view->handleTouchesBegin(1, &id, &x, &y);
        _view->handleTouchesEnd(1, &id, &x, &y);
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(w->isHighlighted());
        _scene->removeAllChildren();
        _harness.frame();
    }
}

class WidgetTouchDispatchTest : public lark::test::RunningSceneTest {};

// Through the GL view and the event dispatcher: the top widget claims the
// touch and swallows it; its later phases come to it alone.
TEST_F(WidgetTouchDispatchTest, TheTopWidgetClaimsAndSwallowsTheTouch) {
    Log log;
    // Builds a widget covering the whole 640 × 1136 area, so any touch point hits every one of
    // them.
    auto full = [&](const std::string& label) {
        Recording* w = Recording::make(&log, label);
        w->setIgnoreSize(false);
        w->setContentSize(Size(640, 1136));
        w->setAnchorPoint(Vec2(0, 0));
        w->addTouchEventListener([&log, label](lark::Ref*, Widget::TouchEventType type) {
            log.push_back(label + " event " + std::to_string(static_cast<int>(type)));
        });
        w->setTouchEnabled(true);
        _scene->addChild(w);
        return w;
    };
    full("under");
    // top is added after under, and the expected log shows only top's entries: it claims the touch
    // and under never hears any phase.
    full("top");
    _harness.frame();
    log.clear();
    intptr_t id = 1;
    float x = 100;
    float y = 200;
    _view->handleTouchesBegin(1, &id, &x, &y);
    // x 120 is still inside top, so the move keeps the press and fires event 1. The highlight only
    // turns off when the touch ends.
    x = 120;
    _view->handleTouchesMove(1, &id, &x, &y);
    _view->handleTouchesEnd(1, &id, &x, &y);
    EXPECT_EQ(log, (Log{"top pressed", "top event 0", "top event 1", "top normal", "top event 2"}));
}

} // namespace
