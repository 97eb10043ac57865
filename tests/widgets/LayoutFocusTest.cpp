// Focus moving between widgets of linear layouts: stepping, skipping,
// wrapping round, entering nested layouts and leaving them, with the focus
// events each move posts.

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventFocus.h"
#include "core/EventListener.h"
#include "support/DirectorHarness.h"
#include "widgets/Layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Size;
using lark::Vec2;
using lark::ui::Layout;
using lark::ui::Widget;
using Direction = Widget::FocusDirection;

/// Hears the focus events the dispatcher delivers.
class FocusListener : public lark::EventListener {
public:
    // Builds the listener through makeRef, with an init step that registers for custom events
    // under the name "__lk_focus_event" and forwards each one to the callback.
    static FocusListener* create(std::function<void(lark::Event*)> callback) {
        return lark::makeRef<FocusListener>([&](FocusListener* listener) {
            return listener->init(Type::Custom, "__lk_focus_event", callback);
        });
    }
    // Always reports itself available, so the dispatcher's availability check never rejects this
    // listener.
    bool checkAvailable() override { return true; }
    lark::EventListener* clone() override { return nullptr; }
};

// Fixture for every test below. SetUp installs the view and registers a listener that records each
// focus event as a (losing, gaining) pair of names in _events. TearDown removes the listener and
// unfocuses whatever widget is still focused, because the focused widget is read through a static
// getter and would otherwise carry over into the next test.
class LayoutFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.installView();
        // Each delivered event is cast to EventFocus. Its two widgets are stored by name, so a
        // missing widget shows up as "null" in the comparisons.
        _listener = FocusListener::create([this](lark::Event* event) {
            auto* focus = static_cast<lark::EventFocus*>(event);
            _events.emplace_back(nameOf(focus->getWidgetLosingFocus()),
                                 nameOf(focus->getWidgetGainingFocus()));
        });
        harness.director()->getEventDispatcher()->addListenerWithFixedPriority(_listener, 1);
    }

    void TearDown() override {
        harness.director()->getEventDispatcher()->removeEventListener(_listener);
        if (Widget* focused = Widget::getFocusedWidget()) {
            focused->setFocused(false);
        }
    }

    // Maps null to the string "null" so that expected widgets, and the absence of one, can be
    // compared as plain strings.
    static std::string nameOf(Widget* widget) { return widget ? widget->getName() : "null"; }

    // Makes a named leaf widget with a fixed content size. Focus searches in these tests run over
    // leaves laid out by the enclosing layout.
    Widget* leaf(const std::string& name, const Size& size) {
        Widget* widget = Widget::create();
        widget->setIgnoreSize(false);
        widget->setContentSize(size);
        widget->setName(name);
        return widget;
    }

    static Layout* layout(const std::string& name, int32_t type, const Size& size) {
        Layout* layout = Layout::create();
        layout->setLayoutType(type);
        layout->setContentSize(size);
        layout->setName(name);
        return layout;
    }

    /// Gives the focus to the widget, quietly.
    static void focus(Widget* widget) {
        // Unfocuses the current holder first, so the new widget ends up as the only focused one.
        if (Widget* focused = Widget::getFocusedWidget()) {
            focused->setFocused(false);
        }
        widget->setFocused(true);
    }

    lark::test::DirectorHarness harness;
    FocusListener* _listener = nullptr;
    std::vector<std::pair<std::string, std::string>> _events;
};

using Events = std::vector<std::pair<std::string, std::string>>;

// Each case builds a fresh 90x30 horizontal row named "row" holding three 30x30 leaves A, B and C.
// It then focuses one widget, searches once in one direction and checks three things: the widget
// returned, the events posted and the widget now focused.
TEST_F(LayoutFocusTest, MovesInAHorizontalLayout) {
    struct Case {
        const char* name;
        const char* focused;
        Direction direction;
        bool loop;
        bool bFocusable;
        const char* expected;
        Events events;
    };
    // Stepping past C to the right with loop on gives A and one event (C, A). Without loop, the
    // search stays on C and posts nothing. UP and DOWN in a row never move the focus, even with
    // loop on. Disabling B sends A straight to C.
    const Case cases[] = {
        {"next", "A", Direction::RIGHT, false, true, "B", {{"A", "B"}}},
        {"previous", "B", Direction::LEFT, false, true, "A", {{"B", "A"}}},
        {"past the end stays", "C", Direction::RIGHT, false, true, "C", {}},
        {"past the end wraps", "C", Direction::RIGHT, true, true, "A", {{"C", "A"}}},
        {"before the start stays", "A", Direction::LEFT, false, true, "A", {}},
        {"before the start wraps", "A", Direction::LEFT, true, true, "C", {{"A", "C"}}},
        {"a child without focus is skipped", "A", Direction::RIGHT, false, false, "C", {{"A", "C"}}},
        {"skipped backwards too", "C", Direction::LEFT, false, false, "A", {{"C", "A"}}},
        {"across the row stays", "B", Direction::UP, false, true, "B", {}},
        {"across the row stays when looping", "B", Direction::DOWN, true, true, "B", {}},
        {"the layout itself hands the focus to a child",
         "row",
         Direction::RIGHT,
         false,
         true,
         "A",
         {{"row", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* row = layout("row", Layout::HORIZONTAL, Size(90, 30));
        std::map<std::string, Widget*> widgets{{"row", row}};
        for (const char* name : {"A", "B", "C"}) {
            widgets[name] = leaf(name, Size(30, 30));
            row->addChild(widgets[name]);
        }
        // Lays out the children before any search.
        row->doLayout();
        row->setLoopFocus(c.loop);
        // Only B's focusability varies between cases. A and C stay focusable.
        widgets["B"]->setFocusEnabled(c.bFocusable);
        focus(widgets[c.focused]);
        // Drops anything recorded during setup, so only events from the search itself are
        // compared.
        _events.clear();

        Widget* from = widgets[c.focused];
        // The search takes the direction and the currently focused widget. It returns the widget
        // that holds the focus afterwards, which is the same widget when nothing moves.
        Widget* next = from->findNextFocusedWidget(c.direction, from);
        EXPECT_EQ(nameOf(next), c.expected);
        EXPECT_EQ(_events, c.events);
        EXPECT_EQ(nameOf(Widget::getFocusedWidget()), c.expected);
        // The returned widget is focused whether the search moved or stayed.
        EXPECT_TRUE(next->isFocused());
        // The starting widget must have lost the focus only when the search moved away from it.
        if (next != from) {
            EXPECT_FALSE(from->isFocused());
        }
    }
}

// Checks dispatchFocusEvent directly, with no layout involved.
TEST_F(LayoutFocusTest, AFocusChangeToItselfPostsNothing) {
    Widget* a = leaf("A", Size(10, 10));
    focus(a);
    // When the losing and gaining widgets are the same, no event is posted.
    a->dispatchFocusEvent(a, a);
    EXPECT_TRUE(_events.empty());
    // A losing widget that is not focused stands for the focused one.
    Widget* b = leaf("B", Size(10, 10));
    Widget* c = leaf("C", Size(10, 10));
    // B is not focused, so the event is recorded as (A, C). C becomes the focused widget and A
    // loses the focus.
    a->dispatchFocusEvent(b, c);
    EXPECT_EQ(_events, (Events{{"A", "C"}}));
    EXPECT_EQ(Widget::getFocusedWidget(), c);
    EXPECT_FALSE(a->isFocused());
}

// A column holding a leaf T above a nested column V (V1 over V2 over V3)
// and a leaf B below it, in the order each case gives.
TEST_F(LayoutFocusTest, EntersNestedLayoutsAtTheNearestOrFarthestChildAndLeavesThem) {
    // The order field lists the outer column's children from top to bottom, drawn from T, V and B.
    // Loop applies only to the outer column.
    struct Case {
        const char* name;
        std::vector<const char*> order;
        bool loop;
        const char* focused;
        Direction direction;
        const char* expected;
        Events events;
    };
    // Entering V from above lands on V1, and entering it from below lands on V3. A wrapping move
    // lands on the far end instead: going DOWN from B wraps round to V1. Leaving V goes from its
    // edge child to the neighbouring leaf. With loop on, the outer column carries V3 round to T.
    const Case cases[] = {
        {"down from above: the nearest", {"T", "V"}, false, "T", Direction::DOWN, "V1", {{"T", "V1"}}},
        {"up from below: the nearest", {"V", "B"}, false, "B", Direction::UP, "V3", {{"B", "V3"}}},
        {"down wrapping from below: the farthest",
         {"V", "B"},
         true,
         "B",
         Direction::DOWN,
         "V1",
         {{"B", "V1"}}},
        {"up wrapping from above: the farthest", {"T", "V"}, true, "T", Direction::UP, "V3", {{"T", "V3"}}},
        {"down out of the nested column", {"T", "V", "B"}, false, "V3", Direction::DOWN, "B", {{"V3", "B"}}},
        {"up out of the nested column", {"T", "V", "B"}, false, "V1", Direction::UP, "T", {{"V1", "T"}}},
        {"down inside the nested column",
         {"T", "V", "B"},
         false,
         "V1",
         Direction::DOWN,
         "V2",
         {{"V1", "V2"}}},
        {"down at the very end stays", {"T", "V"}, false, "V3", Direction::DOWN, "V3", {}},
        {"the outer loop takes the nested column round",
         {"T", "V"},
         true,
         "V3",
         Direction::DOWN,
         "T",
         {{"V3", "T"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Widget*> widgets;
        Layout* column = layout("column", Layout::VERTICAL, Size(100, 200));
        column->setLoopFocus(c.loop);
        // The nested column never loops, so every wrap in these cases comes from the outer column.
        Layout* nested = layout("V", Layout::VERTICAL, Size(100, 60));
        widgets["V"] = nested;
        for (const char* name : {"V1", "V2", "V3"}) {
            widgets[name] = leaf(name, Size(100, 20));
            nested->addChild(widgets[name]);
        }
        widgets["T"] = leaf("T", Size(100, 20));
        widgets["B"] = leaf("B", Size(100, 20));
        for (const char* name : c.order) {
            column->addChild(widgets[name]);
        }
        // Both layouts are laid out explicitly before searching.
        column->doLayout();
        nested->doLayout();
        focus(widgets[c.focused]);
        _events.clear();

        Widget* from = widgets[c.focused];
        Widget* next = from->findNextFocusedWidget(c.direction, from);
        EXPECT_EQ(nameOf(next), c.expected);
        EXPECT_EQ(_events, c.events);
        EXPECT_EQ(nameOf(Widget::getFocusedWidget()), c.expected);
    }
}

TEST_F(LayoutFocusTest, AnEmptyNestedLayoutLeavesTheFocusWhereItIs) {
    // A column holding T and a column holding only an empty layout: the
    // layouts would hand the search back and forth for ever.
    Layout* column = layout("column", Layout::VERTICAL, Size(100, 100));
    Widget* top = leaf("T", Size(100, 20));
    Layout* inner = layout("inner", Layout::VERTICAL, Size(100, 40));
    inner->addChild(layout("empty", Layout::VERTICAL, Size(100, 40)));
    column->addChild(top);
    column->addChild(inner);
    column->doLayout();
    focus(top);
    // The search from T gives up and returns T itself, with no event and the focus unchanged.
    EXPECT_EQ(top->findNextFocusedWidget(Direction::DOWN, top), top);
    EXPECT_TRUE(_events.empty());
    EXPECT_EQ(Widget::getFocusedWidget(), top);
}

TEST_F(LayoutFocusTest, TheNextFocusCallbackChoosesFirst) {
    Layout* row = layout("row", Layout::HORIZONTAL, Size(90, 30));
    Widget* a = leaf("A", Size(30, 30));
    Widget* b = leaf("B", Size(30, 30));
    Widget* c = leaf("C", Size(30, 30));
    for (Widget* w : {a, b, c}) {
        row->addChild(w);
    }
    row->doLayout();
    // The callback returns C whatever the direction, so it overrides B, which the row alone would
    // pick for RIGHT.
    a->setNextFocusCallback([c](Direction) { return c; });
    focus(a);
    EXPECT_EQ(a->findNextFocusedWidget(Direction::RIGHT, a), c);
    EXPECT_EQ(_events, (Events{{"A", "C"}}));

    // Nothing focusable anywhere: the search ends where it began.
    Layout* lonely = layout("lonely", Layout::HORIZONTAL, Size(10, 10));
    Widget* only = leaf("only", Size(10, 10));
    lonely->addChild(only);
    lonely->addChild(leaf("off", Size(10, 10)));
    // The second child, "off", is made unfocusable, which leaves "only" as the sole candidate.
    static_cast<Widget*>(lonely->getChildren().at(1))->setFocusEnabled(false);
    // Loop is on, so the search wraps round and ends back at "only". That gives a return value of
    // "only" and no event.
    lonely->setLoopFocus(true);
    focus(only);
    _events.clear();
    EXPECT_EQ(only->findNextFocusedWidget(Direction::RIGHT, only), only);
    EXPECT_TRUE(_events.empty());
}

} // namespace

// A widget whose focus change takes it away from its layout, the layout's
// only hold on it: the search that moved the focus there still answers it,
// whole, and the caller can read it (gone from the tree, and focused).
TEST_F(LayoutFocusTest, AWidgetThatItsFocusChangeTakesAwayIsAnsweredWhole) {
    struct Case {
        const char* name;
        const char* from;    // the widget focused, which asks
        const char* gaining; // the widget taken away
        const char* taker;   // whose focus-changed callback takes it away
        bool byNextCallback; // the asking widget's next-focus callback chooses it
    };
    // The cases cover three ways of reaching the gaining widget: a plain step in the row, the row
    // handing its own focus to A, and the next-focus callback. Either the gaining widget or the
    // losing one may do the removal.
    const Case cases[] = {
        {"a step in the row, by its own callback", "A", "B", "B", false},
        {"a step in the row, by the callback of the widget losing the focus", "A", "B", "A", false},
        {"the row hands the focus to its first child", "row", "A", "A", false},
        {"the next-focus callback's choice", "A", "C", "C", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row stands in a column, which the test holds.
        Layout* column = layout("column", Layout::VERTICAL, Size(90, 60));
        Layout* row = layout("row", Layout::HORIZONTAL, Size(90, 30));
        // The test holds its own reference to the column, which it releases at the end of each
        // case.
        column->retain();
        column->addChild(row);
        std::map<std::string, Widget*> widgets{{"row", row}};
        for (const char* name : {"A", "B", "C"}) {
            widgets[name] = leaf(name, Size(30, 30));
            row->addChild(widgets[name]);
        }
        row->doLayout();
        Widget* gaining = widgets[c.gaining];
        if (c.byNextCallback) {
            widgets[c.from]->setNextFocusCallback([gaining](Direction) { return gaining; });
        }
        Widget* taker = widgets[c.taker];
        // The callback first applies the focus change as usual and then detaches the gaining
        // widget from its parent. That takes it out of the row during the search.
        taker->setFocusChangedCallback([taker, gaining](Widget* losing, Widget* gained) {
            taker->applyFocusChange(losing, gained);
            gaining->removeFromParent();
        });
        // Only the tree holds the widgets now.
        harness.frame();
        focus(widgets[c.from]);

        Widget* from = widgets[c.from];
        Widget* next = from->findNextFocusedWidget(Direction::RIGHT, from);
        // ASSERT stops the case here, so the checks below never touch a null or different widget.
        ASSERT_EQ(next, gaining);
        EXPECT_EQ(next->getParent(), nullptr);
        EXPECT_TRUE(next->isFocused());
        EXPECT_EQ(Widget::getFocusedWidget(), next);
        // The row has lost exactly one of its three children.
        EXPECT_EQ(row->getChildrenCount(), 2u);

        // Unfocuses the detached widget before releasing the column and running a frame. This
        // leaves no focused widget behind for the next case.
        next->setFocused(false);
        column->release();
        harness.frame();
    }
}

// A focus change whose callback throws leaves the search by the exception;
// the searches after it go on as if it had never been.
TEST_F(LayoutFocusTest, FocusSearchesLeftByAnExceptionLeaveNothingBehind) {
    // A plain type to throw, so EXPECT_THROW can tell this exception apart from any other.
    struct Thrown {};
    // A column holding T above a nested column V of V1 and V2: the search
    // from T hands itself to V, which passes the focus to V1.
    Layout* column = layout("column", Layout::VERTICAL, Size(100, 100));
    Widget* top = leaf("T", Size(100, 20));
    Layout* nested = layout("V", Layout::VERTICAL, Size(100, 40));
    Widget* first = leaf("V1", Size(100, 20));
    nested->addChild(first);
    nested->addChild(leaf("V2", Size(100, 20)));
    column->addChild(top);
    column->addChild(nested);
    column->doLayout();
    nested->doLayout();
    bool throws = true;
    // While throws is true, V1's focus-changed callback throws instead of applying the change. The
    // search from T reaches V1 through V.
    first->setFocusChangedCallback([first, &throws](Widget* losing, Widget* gaining) {
        if (throws) {
            throw Thrown{};
        }
        first->applyFocusChange(losing, gaining);
    });
    focus(top);
    // Runs the same search a hundred times, each time left by the exception.
    for (int i = 0; i < 100; ++i) {
        EXPECT_THROW(top->findNextFocusedWidget(Direction::DOWN, top), Thrown);
    }
    // None of the thrown searches moved the focus away from T.
    EXPECT_EQ(Widget::getFocusedWidget(), top);
    throws = false;
    // Once the callback stops throwing, the same search reaches V1. Its single (T, V1) event is
    // the only one recorded in the whole test, which shows that the hundred aborted searches
    // posted nothing.
    EXPECT_EQ(top->findNextFocusedWidget(Direction::DOWN, top), first);
    EXPECT_EQ(_events, (Events{{"T", "V1"}}));
}
