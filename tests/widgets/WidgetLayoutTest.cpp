/*
 * Tests how widgets size and place themselves against a parent, flip their scale, store layout
 * parameters, clone, and move focus, then tests the layout parameter classes, the object factory
 * and LayoutComponent. Each test builds its own nodes, and the DirectorHarness member or local is
 * constructed before the test body runs. The table tests run their cases one after another on
 * freshly made nodes. SizeCounting counts content-size calls by overriding the virtual setter, so
 * the count includes the calls Widget makes on itself. LayoutComponentTest gives every test a 200
 * × 100 parent holding a 40 × 20 node at its centre, with a component attached.
 */
#include "support/DirectorHarness.h"
#include "widgets/LayoutComponent.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/ObjectFactory.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using lark::Node;
using lark::Size;
using lark::Vec2;
using lark::ui::LayoutComponent;
using lark::ui::LayoutMargin;
using lark::ui::LinearLayoutParameter;
using lark::ui::RelativeLayoutParameter;
using lark::ui::Widget;

// Counts the content-size changes that reach the node.
class SizeCounting : public Widget {
public:
    // Follows the create pattern: init, then autorelease, so the pool owns the widget and the test
    // never releases it.
    static SizeCounting* make() {
        auto* widget = new SizeCounting();
        widget->init();
        widget->autorelease();
        return widget;
    }
    // Because the setter is virtual, calls made from inside Widget (for example by setIgnoreSize)
    // pass through here and are counted too.
    void setContentSize(const Size& size) override {
        ++sizeCalls;
        Widget::setContentSize(size);
    }
    // The test sets this back to zero after make, so any size calls made during init are not
    // counted.
    int sizeCalls = 0;
};

class WidgetLayoutTest : public ::testing::Test {
public:
    lark::test::DirectorHarness harness;
};

// Compares each dimension with EXPECT_FLOAT_EQ, which allows a few units in the last place instead
// of demanding exact equality.
void expectSize(const Size& actual, float w, float h) {
    EXPECT_FLOAT_EQ(actual.width, w);
    EXPECT_FLOAT_EQ(actual.height, h);
}

// Percent sizes and positions against the parent's size, entering a parent
// and the parent's size changes.
TEST_F(WidgetLayoutTest, PercentSizeAndPositionTable) {
    // Each case gives the parent's starting size, an action run after the parent has entered, and
    // the expected size, position and both percent pairs of the child.
    struct Case {
        const char* name;
        Size parentSize;
        std::function<void(Widget* parent, Widget* child)> act; // parent and child running
        Size size;
        Vec2 position;
        Vec2 sizePercent;
        Vec2 positionPercent;
    };
    // Worked example for the first case: a 50 × 20 child in a 200 × 100 parent stores 50 / 200 =
    // 0.25 and 20 / 100 = 0.2 as its size fraction.
    const Case cases[] = {
        {"absolute size keeps its fraction",
         {200, 100},
         [](Widget*, Widget* c) { c->setContentSize(Size(50, 20)); },
         {50, 20},
         {0, 0},
         {0.25f, 0.2f},
         {0, 0}},
        {"percent size follows the parent",
         {200, 100},
         [](Widget* p, Widget* c) {
             // In PERCENT mode the fraction drives the size. When the parent becomes 400 × 300,
             // the child becomes 0.5 × 400 = 200 by 0.3 × 300 = 90.
             c->setSizeType(Widget::SizeType::PERCENT);
             c->setSizePercent(Vec2(0.5f, 0.3f));
             p->setContentSize(Size(400, 300));
         },
         {200, 90},
         {0, 0},
         {0.5f, 0.3f},
         {0, 0}},
        {"absolute size keeps its points when the parent grows",
         {200, 100},
         [](Widget* p, Widget* c) {
             // In absolute mode the points stay at 50 × 20 and the fraction is recomputed: 50 /
             // 400 = 0.125 and 20 / 40 = 0.5.
             c->setContentSize(Size(50, 20));
             p->setContentSize(Size(400, 40));
         },
         {50, 20},
         {0, 0},
         {0.125f, 0.5f},
         {0, 0}},
        {"a position keeps its fraction of the parent widget",
         {200, 100},
         [](Widget*, Widget* c) { c->setPosition(Vec2(50, 75)); },
         {0, 0},
         {50, 75},
         {0, 0},
         {0.25f, 0.75f}},
        {"percent position follows the parent",
         {200, 100},
         [](Widget* p, Widget* c) {
             // The fraction is taken first from (50, 75) in 200 × 100, giving (0.25, 0.75). After
             // the parent resizes, the position becomes 0.25 × 400 = 100 and 0.75 × 40 = 30.
             c->setPosition(Vec2(50, 75));
             c->setPositionType(Widget::PositionType::PERCENT);
             p->setContentSize(Size(400, 40));
         },
         {0, 0},
         {100, 30},
         {0, 0},
         {0.25f, 0.75f}},
        {"a parent of width 0: width fraction 0, height computed",
         {0, 100},
         [](Widget*, Widget* c) { c->setContentSize(Size(50, 20)); },
         {50, 20},
         {0, 0},
         {0, 0.2f},
         {0, 0}},
        {"a parent of height 0: the position fraction is (0, 0)",
         {200, 0},
         [](Widget*, Widget* c) { c->setPosition(Vec2(50, 75)); },
         {0, 0},
         {50, 75},
         {0, 0},
         {0, 0}},
    };
    // Every case starts from a new parent and child made by create, so nothing carries over
    // between rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* parent = Widget::create();
        // Turning off ignore-size on both widgets lets setContentSize take effect and gives the
        // child a size fraction to compute.
        parent->setIgnoreSize(false);
        parent->setContentSize(c.parentSize);
        Widget* child = Widget::create();
        child->setIgnoreSize(false);
        parent->addChild(child);
        // The child is added before onEnter, so both nodes are running when the case's action
        // runs.
        parent->onEnter();
        c.act(parent, child);
        expectSize(child->getContentSize(), c.size.width, c.size.height);
        EXPECT_FLOAT_EQ(child->getPosition().x, c.position.x);
        EXPECT_FLOAT_EQ(child->getPosition().y, c.position.y);
        EXPECT_FLOAT_EQ(child->getSizePercent().x, c.sizePercent.x);
        EXPECT_FLOAT_EQ(child->getSizePercent().y, c.sizePercent.y);
        EXPECT_FLOAT_EQ(child->getPositionPercent().x, c.positionPercent.x);
        EXPECT_FLOAT_EQ(child->getPositionPercent().y, c.positionPercent.y);
        // Balances the onEnter above before the next case builds new widgets.
        parent->onExit();
    }
}

// The parent is a plain Node, not a Widget. Entering it is expected to apply the stored percents:
// 0.5 × 300 = 150 and 0.25 × 200 = 50 for the size, and (0.5 × 300, 0.5 × 200) = (150, 100) for
// the position.
TEST_F(WidgetLayoutTest, EnteringRefitsToThePlainParentsSize) {
    // Made with new and not autoreleased, so the test holds a reference and releases it at the
    // end.
    Node* parent = new Node();
    parent->setContentSize(Size(300, 200));
    Widget* child = Widget::create();
    child->setIgnoreSize(false);
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.25f)); // not running: kept for the entry
    child->setPositionType(Widget::PositionType::PERCENT);
    child->setPositionPercent(Vec2(0.5f, 0.5f));
    parent->addChild(child);
    parent->onEnter();
    expectSize(child->getContentSize(), 150, 50);
    EXPECT_EQ(child->getPosition(), Vec2(150, 100));
    parent->onExit();
    parent->release();
}

// Checks the defaults after init: ignore-size on, anchor at the centre, NORMAL style and the
// description "Widget".
TEST_F(WidgetLayoutTest, IgnoreSizeAndInit) {
    SizeCounting* w = SizeCounting::make();
    EXPECT_TRUE(w->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(w->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(w->getBrightStyle(), Widget::BrightStyle::NORMAL);
    EXPECT_EQ(w->description(), "Widget");
    w->sizeCalls = 0;
    // Going false then true resizes twice. The second true changes nothing, so no size call is
    // made and the count stays at 2.
    w->setIgnoreSize(false);
    w->setIgnoreSize(true);
    w->setIgnoreSize(true);
    EXPECT_EQ(w->sizeCalls, 2);
}

// The Widget getters report the unflipped scale, while Node::getScaleX shows the signed value
// actually applied to the node.
TEST_F(WidgetLayoutTest, FlipsKeepTheUnflippedScale) {
    Widget* w = Widget::create();
    w->setScale(2.0f);
    w->setFlippedX(true);
    EXPECT_FLOAT_EQ(w->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), -2.0f);
    // Setting a new scale while flipped keeps the negative sign: 3 is applied as -3 until the flip
    // is cleared.
    w->setScaleX(3.0f);
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), -3.0f);
    w->setFlippedX(false);
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), 3.0f);
    w->setFlippedY(true);
    EXPECT_FLOAT_EQ(w->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(w->Node::getScaleY(), -2.0f);
    // After the Y flip, getScale is expected to read 3, which is the unflipped X scale, even
    // though the Y scale is 2.
    EXPECT_FLOAT_EQ(w->getScale(), 3.0f);
}

// With a centred anchor, each boundary is the position plus or minus half the size: 200 ∓ 50 gives
// 150 and 250, and 100 ∓ 20 gives 80 and 120.
TEST_F(WidgetLayoutTest, BoundariesFollowAnchorAndSize) {
    Widget* w = Widget::create();
    w->setIgnoreSize(false);
    w->setContentSize(Size(100, 40));
    w->setPosition(Vec2(200, 100)); // anchor at the centre
    EXPECT_FLOAT_EQ(w->getLeftBoundary(), 150);
    EXPECT_FLOAT_EQ(w->getRightBoundary(), 250);
    EXPECT_FLOAT_EQ(w->getBottomBoundary(), 80);
    EXPECT_FLOAT_EQ(w->getTopBoundary(), 120);
}

// A widget holds one parameter per layout type. The no-argument getter returns the one set last,
// and the typed getter returns the one stored for that type.
TEST_F(WidgetLayoutTest, LayoutParametersOnePerType) {
    Widget* w = Widget::create();
    EXPECT_EQ(w->getLayoutParameter(), nullptr);
    // Setting nullptr on a widget that has no parameter is expected to leave it with none.
    w->setLayoutParameter(nullptr);
    auto* linear = LinearLayoutParameter::create();
    auto* relative = RelativeLayoutParameter::create();
    w->setLayoutParameter(linear);
    EXPECT_EQ(w->getLayoutParameter(), linear);
    w->setLayoutParameter(relative);
    EXPECT_EQ(w->getLayoutParameter(), relative);
    EXPECT_EQ(w->getLayoutParameter(LinearLayoutParameter::LINEAR), linear);
    auto* other = LinearLayoutParameter::create();
    // A second linear parameter replaces the first one in the linear slot, while the relative one
    // stays where it was.
    w->setLayoutParameter(other);
    EXPECT_EQ(w->getLayoutParameter(), other);
    EXPECT_EQ(w->getLayoutParameter(LinearLayoutParameter::RELATIVE), relative);
}

// What a copy carries over from its model, and what it leaves.
TEST_F(WidgetLayoutTest, CloneTable) {
    // Counters captured by reference in the model's callbacks. The test uses them to see which
    // callbacks the copy carries over.
    int touches = 0;
    int clicks = 0;
    int events = 0;
    Widget* model = Widget::create();
    model->setIgnoreSize(false);
    model->setContentSize(Size(120, 60));
    model->setPosition(Vec2(10, 20));
    model->setAnchorPoint(Vec2(0.25f, 0.75f));
    model->setScale(2.0f, 3.0f);
    model->setFlippedX(true);
    model->setRotation(30);
    model->setTag(7);
    model->setName("model");
    model->setLocalZOrder(4);
    model->setEnabled(false);
    model->setVisible(false);
    model->setColor(lark::Color3B(10, 20, 30));
    model->setOpacity(99);
    model->setActionTag(12);
    // PERCENT size mode is set after the 120 × 60 size, so the copy must keep both the mode and
    // the size.
    model->setSizeType(Widget::SizeType::PERCENT);
    model->setPropagateTouchEvents(false);
    model->addTouchEventListener([&](lark::Ref*, Widget::TouchEventType) { ++touches; });
    model->addClickEventListener([&](lark::Ref*) { ++clicks; });
    model->setEventCallback([&](lark::Ref*, int) { ++events; });
    auto* parameter = RelativeLayoutParameter::create();
    parameter->setAlign(5);
    parameter->setRelativeName("me");
    model->setLayoutParameter(parameter);
    // Children: a widget (copied, with its own widget child) and a plain node (not copied).
    Widget* kid = Widget::create();
    kid->setName("kid");
    Widget* grandkid = Widget::create();
    grandkid->setName("grandkid");
    kid->addChild(grandkid);
    model->addChild(kid);
    // The plain Node starts with one reference held by the test. Once the parent has retained it,
    // the release on the next line leaves the model as the only owner.
    model->addChild(new Node(), 0, "plain");
    model->getChildByName("plain")->release();

    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    // Every check is evaluated when the array is built, right after cloning. The grandchildren row
    // guards its lookup with && so a missing "kid" cannot be dereferenced.
    struct Check {
        const char* name;
        bool same;
    };
    const Check checks[] = {
        {"size", copy->getContentSize().equals(Size(120, 60))},
        {"position", copy->getPosition() == Vec2(10, 20)},
        {"anchor", copy->getAnchorPoint() == Vec2(0.25f, 0.75f)},
        {"unflipped scales", copy->getScaleX() == 2.0f && copy->getScaleY() == 3.0f},
        {"flip re-applied to the node's sign", copy->isFlippedX() && copy->Node::getScaleX() == -2.0f},
        {"rotation", copy->getRotation() == 30.0f},
        {"tag, name, z", copy->getTag() == 7 && copy->getName() == "model" && copy->getLocalZOrder() == 4},
        {"enabled, visible", !copy->isEnabled() && !copy->isVisible()},
        {"colour, opacity", copy->getColor() == lark::Color3B(10, 20, 30) && copy->getOpacity() == 99},
        {"action tag, size mode",
         copy->getActionTag() == 12 && copy->getSizeType() == Widget::SizeType::PERCENT},
        {"ignore size", !copy->isIgnoreContentAdaptWithSize()},
        {"propagation", !copy->isPropagateTouchEvents()},
        {"only widget children", copy->getChildrenCount() == 1 && copy->getChildByName("kid") != nullptr},
        {"grandchildren",
         copy->getChildByName("kid") && copy->getChildByName("kid")->getChildByName("grandkid") != nullptr},
        {"children are new objects", copy->getChildByName("kid") != kid},
    };
    // Reports each failing row by its name, so all the rows are checked even after one fails.
    for (const Check& check : checks) {
        EXPECT_TRUE(check.same) << check.name;
    }
    // The layout parameter is a clone, not the same object.
    auto* copied = dynamic_cast<RelativeLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, parameter);
    EXPECT_EQ(copied->getAlign(), 5);
    EXPECT_EQ(copied->getRelativeName(), "me");
    // Touch and click callbacks come along; the event callback does not.
    copy->fireReleaseEvent();
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events, 0);
}

TEST_F(WidgetLayoutTest, FocusMovesBetweenWidgets) {
    Widget* a = Widget::create();
    Widget* b = Widget::create();
    std::vector<std::pair<Widget*, Widget*>> seen;
    // Passing nullptr as the losing widget and a as the gaining one focuses a and makes it the
    // static focused widget.
    a->dispatchFocusEvent(nullptr, a);
    EXPECT_TRUE(a->isFocused());
    EXPECT_EQ(Widget::getFocusedWidget(), a);
    // A losing widget that is not focused stands for the focused one.
    b->setFocusChangedCallback([&](Widget* losing, Widget* gaining) {
        seen.emplace_back(losing, gaining);
        b->applyFocusChange(losing, gaining);
    });
    // b asks to lose focus to itself while it is not focused, so the callback is expected to
    // receive (a, b).
    b->dispatchFocusEvent(b, b);
    EXPECT_EQ(seen, (std::vector<std::pair<Widget*, Widget*>>{{a, b}}));
    EXPECT_FALSE(a->isFocused());
    EXPECT_TRUE(b->isFocused());
    EXPECT_EQ(Widget::getFocusedWidget(), b);

    // The next-focus callback names the widget that gains the focus.
    Widget* c = Widget::create();
    // The callback captures c by value and answers it only for DOWN. For every other direction it
    // returns nullptr.
    b->setNextFocusCallback([c](Widget::FocusDirection direction) {
        return direction == Widget::FocusDirection::DOWN ? c : nullptr;
    });
    // The widget the callback names is also given focus, so c becomes the focused widget.
    EXPECT_EQ(b->findNextFocusedWidget(Widget::FocusDirection::DOWN, b), c);
    EXPECT_TRUE(c->isFocused());
    EXPECT_EQ(Widget::getFocusedWidget(), c);
    // Without an answer, an unfocused widget hands back the current one.
    EXPECT_EQ(b->findNextFocusedWidget(Widget::FocusDirection::UP, a), a);
    // Unfocusing the only focused widget leaves the static focused widget empty.
    c->setFocused(false);
    EXPECT_EQ(Widget::getFocusedWidget(), nullptr);
}

TEST_F(WidgetLayoutTest, DestroyingTheFocusedWidgetClearsTheFocus) {
    // Made with new and init but never autoreleased, so its single reference belongs to the test
    // and the release below destroys it.
    Widget* w = new Widget();
    w->init();
    w->dispatchFocusEvent(nullptr, w);
    EXPECT_EQ(Widget::getFocusedWidget(), w);
    w->release();
    // Destroying the focused widget is expected to clear the static pointer, so nothing is left
    // pointing at freed memory.
    EXPECT_EQ(Widget::getFocusedWidget(), nullptr);
}

// Layout parameters.

TEST(LayoutParameterTest, CopyingAndCloning) {
    // A plain TEST has no fixture, so the harness is a local variable that lives for the whole
    // test body.
    lark::test::DirectorHarness harness;
    auto* linear = LinearLayoutParameter::create();
    linear->setMargin(LayoutMargin(1, 2, 3, 4));
    linear->setGravity(LinearLayoutParameter::CENTER_VERTICAL);
    auto* relative = RelativeLayoutParameter::create();
    relative->setAlign(9);
    relative->setRelativeName("a");
    relative->setRelativeToWidgetName("b");
    relative->setPut(true);

    // The layout type values are 1 for linear and 2 for relative.
    EXPECT_EQ(linear->getLayoutType(), 1);
    EXPECT_EQ(relative->getLayoutType(), 2);

    // From the other kind only the margin comes across.
    auto* target = RelativeLayoutParameter::create();
    target->setAlign(3);
    target->setRelativeName("keep");
    // Copying from a linear parameter into a relative one brings only the margin. The relative
    // fields set before the copy remain.
    target->copyProperties(linear);
    EXPECT_EQ(target->getMargin(), LayoutMargin(1, 2, 3, 4));
    EXPECT_EQ(target->getAlign(), 3);
    EXPECT_EQ(target->getRelativeName(), "keep");

    // The clone keeps the align value and both names, but isPut is expected to be false even
    // though the source has it set to true.
    auto* relativeCopy = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
    ASSERT_NE(relativeCopy, nullptr);
    EXPECT_EQ(relativeCopy->getAlign(), 9);
    EXPECT_EQ(relativeCopy->getRelativeName(), "a");
    EXPECT_EQ(relativeCopy->getRelativeToWidgetName(), "b");
    EXPECT_FALSE(relativeCopy->isPut());

    auto* linearCopy = dynamic_cast<LinearLayoutParameter*>(linear->clone());
    ASSERT_NE(linearCopy, nullptr);
    EXPECT_EQ(linearCopy->getGravity(), LinearLayoutParameter::CENTER_VERTICAL);
    EXPECT_EQ(linearCopy->getMargin(), LayoutMargin(1, 2, 3, 4));
}

// Both makers return nullptr. They have different addresses, so the test can tell which one a name
// lookup returns.
lark::Ref* makeFirst() {
    return nullptr;
}
lark::Ref* makeSecond() {
    return nullptr;
}

TEST(ObjectFactoryTest, ANameKeepsItsFirstEntry) {
    // Two entries are registered under the same name. The lookup is expected to keep the first
    // one's plain function pointer and leave the std::function member empty.
    lark::ObjectFactory::TypeEntry first("FactoryProbe", makeFirst);
    lark::ObjectFactory::TypeEntry second("FactoryProbe", makeSecond);
    const auto* entry = lark::ObjectFactory::getInstance()->findType("FactoryProbe");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->_fun, &makeFirst);
    EXPECT_FALSE(entry->_func);
    EXPECT_EQ(lark::ObjectFactory::getInstance()->findType("Missing"), nullptr);
    // Destroys the factory singleton so later tests start with a fresh registry instead of this
    // test's entries.
    lark::ObjectFactory::destroyInstance();
}

// Layout component.

class LayoutComponentTest : public ::testing::Test {
public:
    // The node's reference is released right after addChild, so the parent owns it, and releasing
    // the parent in TearDown frees both. The node is 40 × 20 and centred at (100, 50) in a 200 ×
    // 100 parent.
    void SetUp() override {
        parent = new Node();
        parent->setContentSize(Size(200, 100));
        node = new Node();
        parent->addChild(node);
        node->release();
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        node->setContentSize(Size(40, 20));
        node->setPosition(Vec2(100, 50));
        component = LayoutComponent::create();
        node->addComponent(component);
    }
    void TearDown() override { parent->release(); }

    lark::test::DirectorHarness harness;
    Node* parent = nullptr;
    Node* node = nullptr;
    LayoutComponent* component = nullptr;
};

// The half width is 100 wide and centred at 100, so the left margin is 100 − 50 = 50 and the right
// margin is 200 − 150 = 50. After the half height, both vertical margins are (100 − 50) / 2 = 25.
TEST_F(LayoutComponentTest, PercentWidthSizesAndRefreshesMargins) {
    component->setPercentWidth(0.5f);
    expectSize(node->getContentSize(), 100, 20);
    EXPECT_FLOAT_EQ(component->getLeftMargin(), 50);
    EXPECT_FLOAT_EQ(component->getRightMargin(), 50);
    component->setPercentHeight(0.5f);
    expectSize(node->getContentSize(), 100, 50);
    EXPECT_FLOAT_EQ(component->getBottomMargin(), 25);
    EXPECT_FLOAT_EQ(component->getTopMargin(), 25);

    // Without a parent only the fraction is stored.
    LayoutComponent* loose = LayoutComponent::create();
    // This node has no parent, so there is no size to take a fraction of. The width fraction is
    // stored while the node stays 7 × 7.
    Node* orphan = new Node();
    orphan->setContentSize(Size(7, 7));
    orphan->addComponent(loose);
    loose->setPercentWidth(0.5f);
    expectSize(orphan->getContentSize(), 7, 7);
    EXPECT_FLOAT_EQ(loose->getPercentWidth(), 0.5f);
    orphan->release();
}

TEST_F(LayoutComponentTest, RefreshLayoutTable) {
    struct Case {
        const char* name;
        std::function<void(LayoutComponent*)> set;
        Vec2 position;
        Size size;
    };
    using H = LayoutComponent::HorizontalEdge;
    using V = LayoutComponent::VerticalEdge;
    // Worked examples, all with a centred anchor. Left margin 10: x = 10 + 20 = 30. Right edge,
    // width 0.25 × 200 = 50, right margin 10: x = 200 − 10 − 25 = 165. Top margin 5: y = 100 − 5 −
    // 10 = 85. Margins of 150 + 150 exceed 200, so the width becomes 0 and x = 150. Position
    // percents: 0.25 × 200 = 50 and 0.1 × 100 = 10.
    const Case cases[] = {
        {"defaults change nothing", [](LayoutComponent*) {}, {100, 50}, {40, 20}},
        {"left edge",
         [](LayoutComponent* c) {
             c->setHorizontalEdge(H::Left);
             c->setLeftMargin(10);
         },
         {30, 50},
         {40, 20}},
        {"right edge with percent width",
         [](LayoutComponent* c) {
             c->setHorizontalEdge(H::Right);
             c->setPercentContentSizeEnabled(true);
             c->setPercentContentSize(Vec2(0.25f, 0.5f)); // also recomputes the margins
             c->setRightMargin(10);
         },
         {165, 50},
         {50, 50}},
        {"top edge",
         [](LayoutComponent* c) {
             c->setVerticalEdge(V::Top);
             c->setTopMargin(5);
         },
         {100, 85},
         {40, 20}},
        {"stretched centre whose margins exceed the parent",
         [](LayoutComponent* c) {
             c->setHorizontalEdge(H::Center);
             c->setStretchWidthEnabled(true);
             c->setLeftMargin(150);
             c->setRightMargin(150);
         },
         {150, 50},
         {0, 20}},
        {"suspended edges leave the node alone",
         [](LayoutComponent* c) {
             c->setHorizontalEdge(H::Left);
             c->setLeftMargin(10);
             c->setEdgeSuspended(true);
         },
         {100, 50},
         {40, 20}},
        {"inactive",
         [](LayoutComponent* c) {
             c->setHorizontalEdge(H::Left);
             c->setActiveEnabled(false);
         },
         {100, 50},
         {40, 20}},
        {"position percent",
         [](LayoutComponent* c) {
             c->setPositionPercentXEnabled(true);
             c->setPositionPercentX(0.25f);
             c->setPositionPercentYEnabled(true);
             c->setPositionPercentY(0.1f);
         },
         {50, 10},
         {40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes the previous component by its kName and puts the node back to 40 × 20
        // at (100, 50) before attaching a fresh component.
        node->removeComponent(LayoutComponent::kName);
        node->setContentSize(Size(40, 20));
        node->setPosition(Vec2(100, 50));
        component = LayoutComponent::create();
        node->addComponent(component);
        c.set(component);
        // The position and size are checked only after an explicit refreshLayout has run following
        // all of the case's setters.
        component->refreshLayout();
        EXPECT_FLOAT_EQ(node->getPosition().x, c.position.x);
        EXPECT_FLOAT_EQ(node->getPosition().y, c.position.y);
        expectSize(node->getContentSize(), c.size.width, c.size.height);
    }
}

// The child's half size is applied at once against the node's 40 × 20, giving 20 × 10. Once the
// node is refreshed to the parent's full 200 × 100, the child is expected to follow and become 100
// × 50.
TEST_F(LayoutComponentTest, RefreshReachesTheChildrensComponents) {
    Node* child = new Node();
    node->addChild(child);
    child->release();
    LayoutComponent* childComponent = LayoutComponent::create();
    child->addComponent(childComponent);
    childComponent->setPercentContentSizeEnabled(true);
    childComponent->setPercentContentSize(Vec2(0.5f, 0.5f));
    expectSize(child->getContentSize(), 20, 10);
    component->setPercentContentSizeEnabled(true);
    component->setPercentContentSize(Vec2(1, 1)); // 200 × 100
    component->refreshLayout();
    expectSize(child->getContentSize(), 100, 50);
}

TEST_F(LayoutComponentTest, WidgetInLayoutComponentModeDelegatesPercentSize) {
    Widget* w = Widget::create();
    w->setIgnoreSize(false);
    parent->addChild(w);
    // In layout component mode, setSizePercent goes to a component on the widget: 0.5 × 200 = 100
    // and 0.2 × 100 = 20. The component is registered under kName and is the same object that
    // obtainLayoutComponent returns.
    w->setLayoutComponentEnabled(true);
    w->setSizePercent(Vec2(0.5f, 0.2f));
    expectSize(w->getContentSize(), 100, 20);
    EXPECT_NE(w->getComponent(LayoutComponent::kName), nullptr);
    EXPECT_EQ(w->obtainLayoutComponent(), w->getComponent(LayoutComponent::kName));
}

} // namespace
