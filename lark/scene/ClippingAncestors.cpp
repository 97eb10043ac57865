/*
 * Walks from a node's parent up to the root, asking each ancestor whether it clips and whether the
 * point lies inside.
 */
#include "scene/ClippingAncestors.h"

#include "scene/Node.h"

namespace lark {

bool ClippingAncestors::contain(Node* node, const Vec2& worldPoint, const Met& met) {
    for (Node* ancestor = node ? node->getParent() : nullptr; ancestor; ancestor = ancestor->getParent()) {
        bool inside = true;
        // An ancestor whose call returns false is skipped and never reported to met.
        if (!ancestor->clipsChildrenAt(worldPoint, inside)) {
            continue;
        }
        if (met) {
            met(ancestor, inside);
        }
        if (!inside) {
            return false;
        }
    }
    return true;
}

} // namespace lark
