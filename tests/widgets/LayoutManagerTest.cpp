// Layout managers placing a layout's widgets: side by side, stacked, and
// against the layout or a named sibling.

#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "widgets/Layout.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/RelativeLayoutManager.h"
#include "widgets/RelativeLayoutParameter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lark::Size;
using lark::Vec2;
using lark::ui::Layout;
using lark::ui::LayoutMargin;
using lark::ui::LinearLayoutParameter;
using lark::ui::RelativeLayoutParameter;
using lark::ui::Widget;

class LayoutManagerTest : public ::testing::Test {
protected:
    static Layout* layoutOf(int32_t type, const Size& size) {
        Layout* layout = Layout::create();
        layout->setContentSize(size);
        layout->setLayoutType(type);
        return layout;
    }

    static Widget* widgetOf(const Size& size, const Vec2& anchor = Vec2(0.5f, 0.5f)) {
        Widget* widget = Widget::create();
        widget->setIgnoreSize(false);
        widget->setContentSize(size);
        widget->setAnchorPoint(anchor);
        return widget;
    }

    static LinearLayoutParameter* linear(Widget* widget) {
        return static_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
    }

    static RelativeLayoutParameter* relative(Widget* widget) {
        return static_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
    }

    lark::test::DirectorHarness harness;
};

TEST_F(LayoutManagerTest, HorizontalPutsWidgetsSideBySideWithGravityAndMargins) {
    {
        SCOPED_TRACE("three widgets of width 10");
        Layout* layout = layoutOf(Layout::HORIZONTAL, Size(200, 100));
        Widget* widgets[3];
        for (Widget*& w : widgets) {
            w = widgetOf(Size(10, 20));
            layout->addChild(w);
        }
        layout->doLayout();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(widgets[i]->getPosition(), Vec2(5 + 10 * i, 100 - 0.5f * 20));
        }
    }
    {
        SCOPED_TRACE("gravity and margins");
        struct Case {
            int32_t gravity;
            float bottom; // of a 20-high widget in a 100-high layout, margin top 3
        };
        // 4 bottom (the top margin still lowers it), 5 centre, 3 and others top.
        const Case cases[] = {{LinearLayoutParameter::NONE, 77},
                              {LinearLayoutParameter::BOTTOM, -3},
                              {LinearLayoutParameter::CENTER_VERTICAL, 37},
                              {LinearLayoutParameter::RIGHT, 77}};
        Layout* layout = layoutOf(Layout::HORIZONTAL, Size(200, 100));
        // A plain node between the widgets is neither moved nor counted.
        lark::Node* plain = lark::makeRef<lark::Node>();
        plain->setPosition(Vec2(7, 7));
        float expectedLeft = 0;
        for (const Case& c : cases) {
            Widget* w = widgetOf(Size(10, 20), Vec2(0.2f, 0.7f));
            layout->addChild(w);
            linear(w)->setGravity(c.gravity);
            linear(w)->setMargin(LayoutMargin(2, 3, 4, 5));
            if (layout->getChildrenCount() == 2) {
                layout->addChild(plain);
            }
        }
        layout->doLayout();
        EXPECT_EQ(plain->getPosition(), Vec2(7, 7));
        size_t i = 0;
        for (lark::Node* child : layout->getChildren()) {
            auto* w = dynamic_cast<Widget*>(child);
            if (!w) {
                continue;
            }
            SCOPED_TRACE(i);
            // Each widget starts after the previous one's right margin, plus its own left margin.
            EXPECT_FLOAT_EQ(w->getLeftBoundary(), expectedLeft + 2);
            EXPECT_FLOAT_EQ(w->getBottomBoundary(), cases[i].bottom);
            expectedLeft = w->getRightBoundary() + 4;
            ++i;
        }
        EXPECT_EQ(i, 4u);
    }
}

TEST_F(LayoutManagerTest, VerticalStacksFromTheTopWithGravityAndMargins) {
    struct Case {
        int32_t gravity;
        float left; // of a 10-wide widget in a 200-wide layout, margin left 2
    };
    // 3 right (the left margin still moves it right), 6 centre, 4 and others left.
    const Case cases[] = {{LinearLayoutParameter::NONE, 2},
                          {LinearLayoutParameter::RIGHT, 192},
                          {LinearLayoutParameter::CENTER_HORIZONTAL, 97},
                          {LinearLayoutParameter::BOTTOM, 2}};
    Layout* layout = layoutOf(Layout::VERTICAL, Size(200, 100));
    Widget* widgets[4];
    for (size_t i = 0; i < 4; ++i) {
        widgets[i] = widgetOf(Size(10, 20), Vec2(0.2f, 0.7f));
        layout->addChild(widgets[i]);
        linear(widgets[i])->setGravity(cases[i].gravity);
        linear(widgets[i])->setMargin(LayoutMargin(2, 3, 0, 4));
    }
    layout->doLayout();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(widgets[i]->getLeftBoundary(), cases[i].left);
        if (i == 0) {
            EXPECT_FLOAT_EQ(widgets[i]->getTopBoundary(), 100 - 3);
        } else {
            // The upper one's bottom margin plus this one's top margin.
            EXPECT_FLOAT_EQ(widgets[i - 1]->getBottomBoundary() - widgets[i]->getTopBoundary(), 7);
        }
    }
}

TEST_F(LayoutManagerTest, LinearManagersKeepOrRefreshThePositionPercent) {
    for (int32_t type : {Layout::HORIZONTAL, Layout::VERTICAL}) {
        SCOPED_TRACE(type);
        lark::Scene* scene = lark::Scene::create();
        Layout* layout = layoutOf(type, Size(200, 100));
        scene->addChild(layout);
        scene->onEnter();
        Widget* w = widgetOf(Size(10, 20), Vec2::ZERO);
        layout->addChild(w);
        w->setPositionPercent(Vec2(0.5f, 0.5f));
        layout->doLayout();
        // The horizontal manager moves through the widget's setter, the
        // vertical one through the node's, which leaves the fraction.
        const Vec2 expected = type == Layout::HORIZONTAL ? Vec2(0, 0.8f) : Vec2(0.5f, 0.5f);
        EXPECT_FLOAT_EQ(w->getPositionPercent().x, expected.x);
        EXPECT_FLOAT_EQ(w->getPositionPercent().y, expected.y);
        scene->onExit();
    }
}

// The widget under test is 10 x 6 with anchor (0.25, 0.75) and margins
// left 1, top 2, right 3, bottom 4, in a 200 x 100 layout; the sibling R it
// is placed against spans x 80..120 and y 40..60 and comes after it in
// child order, so it is placed in a later pass.
TEST_F(LayoutManagerTest, RelativeAlignmentTable) {
    struct Case {
        int32_t align;
        float left, bottom;
    };
    const Case cases[] = {
        {0, 1, 92},
        {1, 1, 92},
        {2, 95, 92},
        {3, 187, 92},
        {4, 1, 47},
        {5, 95, 47},
        {6, 187, 47},
        {7, 1, 4},
        {8, 95, 4},
        {9, 187, 4},
        {10, 81, 64},
        {11, 95, 64},
        {12, 107, 64},
        {13, 67, 52},
        {14, 67, 47},
        {15, 67, 44},
        {16, 121, 52},
        {17, 121, 47},
        {18, 121, 44},
        {19, 81, 32},
        {20, 95, 32},
        {21, 107, 32},
        // Out of range: at (0, 0), no margin.
        {22, -2.5f, -4.5f},
        {-1, -2.5f, -4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("align " + std::to_string(c.align));
        Layout* layout = layoutOf(Layout::RELATIVE, Size(200, 100));
        Widget* w = widgetOf(Size(10, 6), Vec2(0.25f, 0.75f));
        Widget* r = widgetOf(Size(40, 20));
        layout->addChild(w);
        layout->addChild(r);
        relative(r)->setAlign(lark::ui::RelativeLayoutManager::CENTER_IN_PARENT);
        relative(r)->setRelativeName("R");
        relative(w)->setAlign(c.align);
        relative(w)->setRelativeToWidgetName("R");
        relative(w)->setMargin(LayoutMargin(1, 2, 3, 4));
        layout->doLayout();
        EXPECT_FLOAT_EQ(r->getLeftBoundary(), 80);
        EXPECT_FLOAT_EQ(r->getBottomBoundary(), 40);
        EXPECT_FLOAT_EQ(w->getLeftBoundary(), c.left);
        EXPECT_FLOAT_EQ(w->getBottomBoundary(), c.bottom);
        EXPECT_TRUE(relative(w)->isPut());
    }
}

TEST_F(LayoutManagerTest, RelativeWidgetsWithoutASiblingOrInACycle) {
    Layout* layout = layoutOf(Layout::RELATIVE, Size(200, 100));
    Widget* lost = widgetOf(Size(10, 6), Vec2::ZERO);
    Widget* a = widgetOf(Size(10, 6), Vec2::ZERO);
    Widget* b = widgetOf(Size(10, 6), Vec2::ZERO);
    for (Widget* w : {lost, a, b}) {
        layout->addChild(w);
        w->setPosition(Vec2(33, 44));
        relative(w)->setMargin(LayoutMargin(1, 2, 3, 4));
        relative(w)->setAlign(lark::ui::RelativeLayoutManager::LOCATION_RIGHT_OF_TOPALIGN);
    }
    // Naming no sibling: at (0, 0) with the align's margins.
    relative(lost)->setRelativeToWidgetName("nobody");
    // Waiting on each other: never placed, never moved.
    relative(a)->setRelativeName("a");
    relative(a)->setRelativeToWidgetName("b");
    relative(b)->setRelativeName("b");
    relative(b)->setRelativeToWidgetName("a");
    layout->doLayout();
    EXPECT_EQ(lost->getPosition(), Vec2(1, -2));
    EXPECT_EQ(a->getPosition(), Vec2(33, 44));
    EXPECT_EQ(b->getPosition(), Vec2(33, 44));
    EXPECT_FALSE(relative(a)->isPut());
}

} // namespace
