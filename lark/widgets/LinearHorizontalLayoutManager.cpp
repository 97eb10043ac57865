/*
 * Lays out a container's widget children in a row from left to right. Each child with a linear
 * parameter is moved so that its left edge sits at a running edge plus its left margin, and its
 * height follows its gravity. The running edge starts at zero and then becomes each placed child's
 * right boundary plus its right margin, so the element list's order is the order on screen.
 * Skipped children (not widgets, another parameter type, or no longer parented to the container)
 * do not advance the edge.
 */
#include "widgets/LinearHorizontalLayoutManager.h"

#include "widgets/LayoutProtocol.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/Widget.h"

namespace lark::ui {

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    return makeRef<LinearHorizontalLayoutManager>([](LinearHorizontalLayoutManager*) { return true; });
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) {
        return;
    }
    const Size layoutSize = layout->getLayoutContentSize();
    // A copy: children removed while they move stay alive until the pass
    // ends; one that left meanwhile is no longer placed here.
    const Vector<Node*> children = layout->getLayoutElements();
    const Node* const container = dynamic_cast<Node*>(layout);
    float leftEdge = 0.0f;
    for (Node* child : children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget || (container && widget->getParent() != container)) {
            continue;
        }
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
        if (!parameter) {
            continue;
        }
        const Size& size = widget->getContentSize();
        const Vec2& anchor = widget->getAnchorPoint();
        // x is where the anchor lands when the left edge is at leftEdge: width 40, anchor 0.5 and
        // leftEdge 10 give 10 + 20 = 30.
        float x = leftEdge + anchor.x * size.width;
        float y;
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::BOTTOM:
            y = anchor.y * size.height;
            break;
        case LinearLayoutParameter::CENTER_VERTICAL:
            // Layout height 100, widget height 20 and anchor 0 give 50 - 10 = 40, so the widget
            // spans 40 to 60.
            y = layoutSize.height * 0.5f - size.height * (0.5f - anchor.y);
            break;
        default:
            // Any other gravity puts the top edge at the layout's top: height 100, widget 20 and
            // anchor 0.5 give 100 - 10 = 90.
            y = layoutSize.height - (1.0f - anchor.y) * size.height;
            break;
        }
        // A copy: the child's own setPosition may give it another parameter.
        const LayoutMargin margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        widget->setPosition(Vec2(x, y));
        // Read from the widget after the move, so the next child starts where this one ends.
        leftEdge = widget->getRightBoundary() + margin.right;
    }
}

} // namespace lark::ui
