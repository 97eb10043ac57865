/*
 * Places each widget child of a relative layout against the layout's content box or against a
 * sibling found by name, then shifts it by the margins on the sides it pushes against. doLayout
 * collects the widgets and clears their placed flags, then runs one pass per collected widget. In
 * each pass a widget is placed only once its sibling, if any, is placed, so chains resolve in any
 * child order. The list, the current widget, the sibling's parameter and the computed position are
 * members shared by computePosition and applyMargin, and doLayout clears them at the end.
 */
#include "widgets/RelativeLayoutManager.h"

#include "widgets/LayoutProtocol.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Widget.h"

namespace lark::ui {

RelativeLayoutManager* RelativeLayoutManager::create() {
    return makeRef<RelativeLayoutManager>([](RelativeLayoutManager*) { return true; });
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) {
        return;
    }
    collectWidgets(layout);
    // A widget's own setPosition may change the children: one that left
    // meanwhile is no longer placed here (its retain keeps it until the end).
    const Node* const container = dynamic_cast<Node*>(layout);
    // Example: A at the parent's top, B below A, C below B, listed C, B, A. The first pass places
    // only A, the second B and the third C. Widgets without a relative parameter also add a pass.
    while (_unlayoutChildCount > 0) {
        for (Widget* widget : _widgetChildren) {
            _widget = widget;
            auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
            // Skips widgets already placed in this layout, widgets with another parameter type,
            // and widgets that have left the container.
            if (!parameter || parameter->isPut() || (container && widget->getParent() != container)) {
                continue;
            }
            // False only when the named sibling exists but is not yet placed; the widget is tried
            // again in a later pass.
            if (!computePosition(layout)) {
                continue;
            }
            applyMargin();
            // Put first: the widget's own setPosition may give it another parameter.
            parameter->setPut(true);
            widget->setPosition(Vec2(_finalPositionX, _finalPositionY));
        }
        --_unlayoutChildCount;
    }
    // Clears the per-layout state so that nothing from this pass is kept until the next one.
    _widgetChildren.clear();
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

// Counts every widget child, including those without a relative parameter, which are never placed
// but still add a pass.
void RelativeLayoutManager::collectWidgets(LayoutProtocol* layout) {
    Vector<Widget*> widgets;
    for (Node* child : layout->getLayoutElements()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget) {
            continue;
        }
        if (auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter())) {
            parameter->setPut(false);
        }
        ++_unlayoutChildCount;
        widgets.pushBack(widget);
    }
    _widgetChildren = widgets;
}

// Searches the collected widgets for the first one whose own name equals the wanted name; with
// duplicate names the earliest in child order wins. _relativeWidgetLP is reset first, so it only
// holds the parameter of the sibling this call returns.
Widget* RelativeLayoutManager::relativeWidget(Widget* widget) {
    _relativeWidgetLP = nullptr;
    auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
    // An empty target name means the widget is placed against the layout.
    if (!parameter || parameter->getRelativeToWidgetName().empty()) {
        return nullptr;
    }
    const std::string& name = parameter->getRelativeToWidgetName();
    for (Widget* sibling : _widgetChildren) {
        auto* siblingParameter = dynamic_cast<RelativeLayoutParameter*>(sibling->getLayoutParameter());
        if (siblingParameter && siblingParameter->getRelativeName() == name) {
            _relativeWidgetLP = siblingParameter;
            return sibling;
        }
    }
    return nullptr;
}

bool RelativeLayoutManager::computePosition(LayoutProtocol* layout) {
    _finalPositionX = 0.0f;
    _finalPositionY = 0.0f;
    Widget* relative = relativeWidget(_widget);
    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const int32_t align = parameter->getAlign();
    // An align outside 0 to 21 leaves the position at 0,0 and still counts as placed.
    if (align < NONE || align > LOCATION_BELOW_RIGHTALIGN) {
        return true;
    }
    // A sibling alignment whose sibling is not found does not wait: the widget goes to the origin,
    // moved only by its margin.
    if (align >= LOCATION_ABOVE_LEFTALIGN) {
        if (!relative) {
            return true;
        }
        // Returning false here is what makes doLayout retry the widget in the next pass.
        if (_relativeWidgetLP && !_relativeWidgetLP->isPut()) {
            return false;
        }
    }

    const Size layoutSize = layout->getLayoutContentSize();
    const float lw = layoutSize.width, lh = layoutSize.height;
    const Vec2& anchor = _widget->getAnchorPoint();
    const float ax = anchor.x, ay = anchor.y;
    const Size& size = _widget->getContentSize();
    const float w = size.width, h = size.height;

    // The parent-relative placements.
    const float left = ax * w;
    // Layout width 200, widget width 50 and anchor 0.5 give 100, so the anchor is at the middle.
    // With anchor 0 the result is 75, and the widget spans 75 to 125.
    const float centreX = lw * 0.5f - w * (0.5f - ax);
    const float right = lw - (1.0f - ax) * w;
    // Puts the top edge at the layout's top: height 100, widget height 20 and anchor 0.25 give 100
    // - 15 = 85.
    const float topY = lh - (1.0f - ay) * h;
    const float centreY = lh * 0.5f - h * (0.5f - ay);
    const float bottomY = ay * h;

    float& x = _finalPositionX;
    float& y = _finalPositionY;
    switch (align) {
    case NONE:
    case PARENT_TOP_LEFT:
        x = left, y = topY;
        return true;
    case PARENT_TOP_CENTER_HORIZONTAL:
        x = centreX, y = topY;
        return true;
    case PARENT_TOP_RIGHT:
        x = right, y = topY;
        return true;
    case PARENT_LEFT_CENTER_VERTICAL:
        x = left, y = centreY;
        return true;
    case CENTER_IN_PARENT:
        x = centreX, y = centreY;
        return true;
    case PARENT_RIGHT_CENTER_VERTICAL:
        x = right, y = centreY;
        return true;
    case PARENT_LEFT_BOTTOM:
        x = left, y = bottomY;
        return true;
    case PARENT_BOTTOM_CENTER_HORIZONTAL:
        x = centreX, y = bottomY;
        return true;
    case PARENT_RIGHT_BOTTOM:
        x = right, y = bottomY;
        return true;
    default:
        break;
    }

    // Placements against the sibling, read now that it is placed.
    const float rLeft = relative->getLeftBoundary();
    const float rRight = relative->getRightBoundary();
    const float rTop = relative->getTopBoundary();
    const float rBottom = relative->getBottomBoundary();
    const Size& rSize = relative->getContentSize();
    // Puts the widget's centre on the sibling's centre: sibling left 10 and width 100, widget
    // width 40 and anchor 0 give 10 + 50 - 20 = 40, so the widget spans 40 to 80.
    const float rCentreX = rLeft + rSize.width * 0.5f + ax * w - w * 0.5f;
    const float rCentreY = rBottom + rSize.height * 0.5f + ay * h - h * 0.5f;
    switch (align) {
    case LOCATION_ABOVE_LEFTALIGN:
        // The widget's bottom edge rests on the sibling's top edge, and the left edges line up.
        x = rLeft + ax * w, y = rTop + ay * h;
        break;
    case LOCATION_ABOVE_CENTER:
        x = rCentreX, y = rTop + ay * h;
        break;
    case LOCATION_ABOVE_RIGHTALIGN:
        x = rRight - (1.0f - ax) * w, y = rTop + ay * h;
        break;
    case LOCATION_LEFT_OF_TOPALIGN:
        // The widget's right edge meets the sibling's left edge, and the top edges line up.
        x = rLeft - (1.0f - ax) * w, y = rTop - (1.0f - ay) * h;
        break;
    case LOCATION_LEFT_OF_CENTER:
        x = rLeft - (1.0f - ax) * w, y = rCentreY;
        break;
    case LOCATION_LEFT_OF_BOTTOMALIGN:
        x = rLeft - (1.0f - ax) * w, y = rBottom + ay * h;
        break;
    case LOCATION_RIGHT_OF_TOPALIGN:
        x = rRight + ax * w, y = rTop - (1.0f - ay) * h;
        break;
    case LOCATION_RIGHT_OF_CENTER:
        x = rRight + ax * w, y = rCentreY;
        break;
    case LOCATION_RIGHT_OF_BOTTOMALIGN:
        x = rRight + ax * w, y = rBottom + ay * h;
        break;
    case LOCATION_BELOW_LEFTALIGN:
        // The widget's top edge meets the sibling's bottom edge.
        x = rLeft + ax * w, y = rBottom - (1.0f - ay) * h;
        break;
    case LOCATION_BELOW_CENTER:
        x = rCentreX, y = rBottom - (1.0f - ay) * h;
        break;
    case LOCATION_BELOW_RIGHTALIGN:
        x = rRight - (1.0f - ax) * w, y = rBottom - (1.0f - ay) * h;
        break;
    default:
        break;
    }
    return true;
}

// Each align uses only the margins on the sides it pushes against. A widget above a sibling is
// lifted by its bottom margin, and one right of a sibling moves right by its left margin. Centred
// axes take no margin.
void RelativeLayoutManager::applyMargin() {
    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const LayoutMargin& m = parameter->getMargin();
    // Per align: which margin moves x (+left, -right) and y (-top, +bottom).
    enum { NO, PLUS_LEFT, MINUS_RIGHT };
    enum { KEEP, MINUS_TOP, PLUS_BOTTOM };
    struct Rule {
        int x, y;
    };
    // Indexed by the align value, so its 22 rows must stay in the enum's order.
    static const Rule kRules[] = {
        {PLUS_LEFT, MINUS_TOP},     // 0 none
        {PLUS_LEFT, MINUS_TOP},     // 1 parent top left
        {NO, MINUS_TOP},            // 2 parent top centre
        {MINUS_RIGHT, MINUS_TOP},   // 3 parent top right
        {PLUS_LEFT, KEEP},          // 4 parent left centre
        {NO, KEEP},                 // 5 parent centre
        {MINUS_RIGHT, KEEP},        // 6 parent right centre
        {PLUS_LEFT, PLUS_BOTTOM},   // 7 parent bottom left
        {NO, PLUS_BOTTOM},          // 8 parent bottom centre
        {MINUS_RIGHT, PLUS_BOTTOM}, // 9 parent bottom right
        {PLUS_LEFT, PLUS_BOTTOM},   // 10 above, left aligned
        {NO, PLUS_BOTTOM},          // 11 above, centred
        {MINUS_RIGHT, PLUS_BOTTOM}, // 12 above, right aligned
        {MINUS_RIGHT, MINUS_TOP},   // 13 left of, top aligned
        {MINUS_RIGHT, KEEP},        // 14 left of, centred
        {MINUS_RIGHT, PLUS_BOTTOM}, // 15 left of, bottom aligned
        {PLUS_LEFT, MINUS_TOP},     // 16 right of, top aligned
        {PLUS_LEFT, KEEP},          // 17 right of, centred
        {PLUS_LEFT, PLUS_BOTTOM},   // 18 right of, bottom aligned
        {PLUS_LEFT, MINUS_TOP},     // 19 below, left aligned
        {NO, MINUS_TOP},            // 20 below, centred
        {MINUS_RIGHT, MINUS_TOP},   // 21 below, right aligned
    };
    const int32_t align = parameter->getAlign();
    // The same range check as computePosition; it keeps the index inside kRules.
    if (align < NONE || align > LOCATION_BELOW_RIGHTALIGN) {
        return;
    }
    const Rule& rule = kRules[align];
    if (rule.x == PLUS_LEFT) {
        _finalPositionX += m.left;
    } else if (rule.x == MINUS_RIGHT) {
        _finalPositionX -= m.right;
    }
    // Example: PARENT_RIGHT_BOTTOM (9) with right margin 5 and bottom margin 8 turns 190,10 into
    // 185,18.
    if (rule.y == MINUS_TOP) {
        _finalPositionY -= m.top;
    } else if (rule.y == PLUS_BOTTOM) {
        _finalPositionY += m.bottom;
    }
}

} // namespace lark::ui
