#include "widgets/LinearVerticalLayoutManager.h"

#include "scene/Node.h"
#include "widgets/LayoutParameterProtocol.h"
#include "widgets/LayoutProtocol.h"
#include "widgets/LinearLayoutParameter.h"

namespace lark::ui {

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    return makeRef<LinearVerticalLayoutManager>([](LinearVerticalLayoutManager*) { return true; });
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    if (!layout) {
        return;
    }
    const Size layoutSize = layout->getLayoutContentSize();
    // A copy: children removed while they move stay alive until the pass
    // ends; one that left meanwhile is no longer placed here.
    const Vector<Node*> children = layout->getLayoutElements();
    const Node* const container = dynamic_cast<Node*>(layout);
    float topEdge = layoutSize.height;
    for (Node* child : children) {
        auto* protocol = dynamic_cast<LayoutParameterProtocol*>(child);
        if (!protocol || (container && child->getParent() != container)) {
            continue;
        }
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(protocol->getLayoutParameter());
        if (!parameter) {
            continue;
        }
        const Size& size = child->getContentSize();
        const Vec2& anchor = child->getAnchorPoint();
        float y = topEdge - (1.0f - anchor.y) * size.height;
        float x;
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::RIGHT:
            x = layoutSize.width - (1.0f - anchor.x) * size.width;
            break;
        case LinearLayoutParameter::CENTER_HORIZONTAL:
            x = layoutSize.width * 0.5f - size.width * (0.5f - anchor.x);
            break;
        default:
            x = anchor.x * size.width;
            break;
        }
        // A copy: the child's own setPosition may give it another parameter.
        const LayoutMargin margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        // The node's own setter: a widget's position percent stays as it was.
        child->setPosition(x, y);
        topEdge = child->getPosition().y - anchor.y * size.height - margin.bottom;
    }
}

} // namespace lark::ui
