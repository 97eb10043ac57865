#pragma once

#include "UserInput.h"
#include "ViewRig.h"

#include "core/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <functional>
#include <string>
#include <vector>

namespace vallorin::test {

/// Every node under `root` (depth first, children order) for which `match` holds.
inline void collectNodes(lark::Node* root, const std::function<bool(lark::Node*)>& match,
                         std::vector<lark::Node*>& found) {
    if (!root) {
        return;
    }
    if (match(root)) {
        found.push_back(root);
    }
    for (lark::Node* child : root->getChildren()) {
        collectNodes(child, match, found);
    }
}

template <typename T> std::vector<T*> nodesOf(lark::Node* root) {
    std::vector<lark::Node*> found;
    collectNodes(
        root, [](lark::Node* node) { return dynamic_cast<T*>(node) != nullptr; }, found);
    std::vector<T*> typed;
    for (lark::Node* node : found) {
        typed.push_back(static_cast<T*>(node));
    }
    return typed;
}

/// The centre of a node's content rectangle in world (design) coordinates.
inline lark::Vec2 worldCentre(lark::Node* node) {
    const lark::Size size = node->getContentSize();
    return node->convertToWorldSpace(lark::Vec2(size.width * 0.5f, size.height * 0.5f));
}

/// Taps the centre of a node as a finger would, through the GL view.
inline void tapNode(UserInput& user, lark::Node* node) {
    const lark::Vec2 at = worldCentre(node);
    user.tap(at.x, at.y);
}

} // namespace vallorin::test
