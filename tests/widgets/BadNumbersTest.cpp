// Numbers no caller should give, handed to every public setter of the
// widgets that takes one: none crashes, hangs or stops the engine (the
// stage's timer and action go on), under the sanitizers.

#include "core/Director.h"
#include "core/GLView.h"
#include "support/BadNumberStage.h"
#include "widgets/Layout.h"
#include "widgets/LayoutComponent.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/Scale9Sprite.h"
#include "widgets/ScrollView.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

namespace {

using namespace lark;
using extension::ScrollView;

// Adds a node to parent only when its factory returned one, and hands back whatever it got, so a
// factory that refuses the number yields nullptr here without an addChild of null.
template <class T> T* added(Node* parent, T* node) {
    if (node) {
        parent->addChild(node);
    }
    return node;
}

// A fresh view of 40 x 40 on the scene whose content is 200 x 200, so each case meets a view whose
// content is larger than itself before the number arrives.
ScrollView* scrollView(Scene* scene) {
    ScrollView* view = added(scene, ScrollView::create(Size(40, 40)));
    view->setContentSize(Size(200, 200));
    return view;
}

// A vertical list of two widgets in a layout of 64 x 64.
ui::Layout* list(Scene* scene) {
    ui::Layout* layout = added(scene, ui::Layout::create());
    layout->setLayoutType(ui::Layout::VERTICAL);
    layout->setContentSize(Size(64, 64));
    return layout;
}

using Stage = lark::test::BadNumberStage;
// The stage supplies sweep() and the scene it hands each case; this fixture adds nothing.
class BadNumbers : public Stage {};

TEST_F(BadNumbers, NoSetterOfTheWidgetsStopsTheEngine) {
    // Each entry pairs a name with a call that builds its own nodes on the given scene and gives
    // the number v to the setters it names; no case reuses another case's nodes.
    sweep({
        {"ScrollView::create size", [](Scene* s, float v) { added(s, ScrollView::create(Size(v, v))); }},
        {"ScrollView::setViewSize", [](Scene* s, float v) { scrollView(s)->setViewSize(Size(v, v)); }},
        {"ScrollView::setContentSize", [](Scene* s, float v) { scrollView(s)->setContentSize(Size(v, v)); }},
        {"ScrollView::setContentOffset",
         [](Scene* s, float v) { scrollView(s)->setContentOffset(Vec2(v, v)); }},
        {"ScrollView::setContentOffset animated",
         [](Scene* s, float v) { scrollView(s)->setContentOffset(Vec2(v, v), true); }},
        {"ScrollView::setContentOffsetInDuration",
         [](Scene* s, float v) { scrollView(s)->setContentOffsetInDuration(Vec2(v, v), v); }},
        {"ScrollView zoom",
         [](Scene* s, float v) {
             // Minimum, maximum and current zoom all take the same number, so the zoom is set
             // between bounds that are themselves v.
             ScrollView* view = scrollView(s);
             view->setMinZoom(v);
             view->setMaxZoom(v);
             view->setZoom(v);
         }},
        {"ScrollView dragged to the number",
         [](Scene* s, float v) {
             ScrollView* view = scrollView(s);
             view->setTouchEnabled(true);
             GLView* glView = Director::getInstance()->getGLView();
             // One finger, id 0, goes down at (20, 44) on the GL view, then moves to (v, v) and
             // lifts there, so the number arrives as a touch point instead of through a setter.
             intptr_t id = 0;
             float x = 20;
             float y = 44;
             glView->handleTouchesBegin(1, &id, &x, &y);
             x = v;
             y = v;
             glView->handleTouchesMove(1, &id, &x, &y);
             glView->handleTouchesEnd(1, &id, &x, &y);
         }},
        {"Widget::setContentSize in a list",
         [](Scene* s, float v) {
             ui::Layout* layout = list(s);
             // The second, ordinary widget follows the one sized v, so the vertical list has to
             // place a widget after it.
             added(layout, ui::Widget::create())->setContentSize(Size(v, v));
             added(layout, ui::Widget::create())->setContentSize(Size(10, 10));
         }},
        {"Widget::setSizePercent and setPositionPercent",
         [](Scene* s, float v) {
             ui::Widget* widget = added(list(s), ui::Widget::create());
             // Each type is switched to PERCENT before its percentage is given, so the percentage
             // set next is the one that type goes by.
             widget->setSizeType(ui::Widget::SizeType::PERCENT);
             widget->setSizePercent(Vec2(v, v));
             widget->setPositionType(ui::Widget::PositionType::PERCENT);
             widget->setPositionPercent(Vec2(v, v));
         }},
        {"LinearLayoutParameter margins",
         [](Scene* s, float v) {
             ui::Layout* layout = list(s);
             // Two siblings of 10 x 10, each with all four margins at v, so margins meet between
             // neighbours as well as at the list's edges.
             for (int i = 0; i < 2; ++i) {
                 ui::Widget* widget = added(layout, ui::Widget::create());
                 widget->setContentSize(Size(10, 10));
                 auto* parameter = ui::LinearLayoutParameter::create();
                 parameter->setMargin(ui::LayoutMargin(v, v, v, v));
                 widget->setLayoutParameter(parameter);
             }
         }},
        {"Layout::setContentSize with clipping",
         [](Scene* s, float v) {
             ui::Layout* layout = list(s);
             // Clipping is on before the size changes, so the bad size is given to a layout that
             // clips, with a child of 10 x 10 added after it.
             layout->setClippingEnabled(true);
             layout->setContentSize(Size(v, v));
             added(layout, ui::Widget::create())->setContentSize(Size(10, 10));
         }},
        {"Layout::setBackgroundColorVector",
         [](Scene* s, float v) {
             ui::Layout* layout = list(s);
             layout->setBackgroundColorType(2);
             layout->setBackgroundColorVector(Vec2(v, v));
         }},
        {"LayoutComponent percents and margins",
         [](Scene* s, float v) {
             ui::Layout* layout = list(s);
             ui::Widget* widget = added(layout, ui::Widget::create());
             // The component goes on the widget before its switches and values are set;
             // refreshLayout() then applies percents, position and margin together.
             auto* component = ui::LayoutComponent::create();
             widget->addComponent(component);
             component->setPercentContentSizeEnabled(true);
             component->setPercentWidth(v);
             component->setPercentHeight(v);
             component->setPositionPercentXEnabled(true);
             component->setPositionPercentX(v);
             component->setLeftMargin(v);
             component->setStretchWidthEnabled(true);
             component->refreshLayout();
         }},
        {"Scale9Sprite insets, preferred and content sizes",
         [](Scene* s, float v) {
             // One sprite from create() with no arguments takes v as insets, preferred size,
             // content size and scale, in that order.
             ui::Scale9Sprite* sprite = added(s, ui::Scale9Sprite::create());
             sprite->setCapInsets(Rect(v, v, v, v));
             sprite->setPreferredSize(Size(v, v));
             sprite->setContentSize(Size(v, v));
             sprite->setScale(v);
         }},
    });
}

} // namespace
