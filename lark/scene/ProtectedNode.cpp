/*
 * Keeps a second child list, _protectedChildren, beside Node's ordinary one and takes it through
 * the same paths: adding, lookup by tag, removal, sorting, drawing, life-cycle calls and colour
 * cascades. Additions follow Node::addChild's order of overridable setters and rechecks. Removals
 * and life-cycle calls go through Node's shared helpers, given this list instead of _children. The
 * list is sorted lazily: each addition or reorder sets _reorderProtectedChildDirty, and the next
 * visit sorts it once.
 */
#include "scene/ProtectedNode.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "scene/ChildrenVisit.h"

#include <algorithm>

namespace lark {

namespace {
// Room reserved when the first protected child is added, so the first few additions do not regrow
// the list.
constexpr size_t kInitialProtectedRoom = 4;
} // namespace

ProtectedNode::~ProtectedNode() {
    // Node's own step: a destructor calls out to nothing.
    for (Node* child : _protectedChildren) {
        // Calls Node's own setParent, not an override, so each child is left without a parent
        // pointer to this dying node.
        child->Node::setParent(nullptr);
    }
    _protectedChildren.clear();
}

void ProtectedNode::addProtectedChild(Node* child) {
    if (!child) {
        log("ProtectedNode::addProtectedChild: no child given");
        return;
    }
    // Keeps the child's current z order and tag.
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int32_t localZOrder) {
    if (!child) {
        log("ProtectedNode::addProtectedChild: no child given");
        return;
    }
    // Keeps the child's current tag.
    addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int32_t localZOrder, int32_t tag) {
    if (!child) {
        log("ProtectedNode::addProtectedChild: no child given");
        return;
    }
    // Checked before any change, and again after the child's setters, which may rearrange the
    // tree.
    if (wouldEncloseItself(child, "ProtectedNode::addProtectedChild")) {
        return;
    }
    if (_protectedChildren.empty()) {
        _protectedChildren.reserve(kInitialProtectedRoom);
    }
    // Set before the early returns below; at worst the next visit sorts an unchanged list.
    _reorderProtectedChildDirty = true;
    // As Node::addChild: the child's overridable setters come before it is
    // listed, and are looked at again; the parent's after.
    const RetainGuard self(this);
    // The node and the child stay held for the rest of the call, so a setter override that removes
    // either cannot free it midway.
    const RetainGuard held(child);
    // The parent before the setters: if setLocalZOrder or setTag moves the child elsewhere, the
    // check below sees it and gives up.
    Node* const before = child->getParent();
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    // Either a setter gave the child another parent, or the tree changed so the child would now
    // enclose this node; in both cases nothing is listed.
    if (child->getParent() != before || wouldEncloseItself(child, "ProtectedNode::addProtectedChild")) {
        return;
    }
    beforeAddingChild(child);
    _protectedChildren.pushBack(child);
    // Node's setParent links the child first, so it already has this parent when the overridable
    // setParent runs; the check after that call sees whether the override moved it.
    child->Node::setParent(this);
    // The counter is post-incremented, so each added or reordered child gets a larger order of
    // arrival than any given before.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->setParent(this);
    // An override of setParent that moved the child elsewhere ends the addition before
    // finishAddingChild.
    if (child->getParent() != this) {
        return;
    }
    finishAddingChild(child);
}

// Linear search in list order; with duplicate tags the first in the present order wins, which a
// later sort may change.
Node* ProtectedNode::getProtectedChildByTag(int32_t tag) {
    for (Node* child : _protectedChildren) {
        if (child->getTag() == tag) {
            return child;
        }
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    // Node's removal step, run on the protected list instead of _children.
    detachChild(_protectedChildren, child, cleanup);
}

void ProtectedNode::removeProtectedChildByTag(int32_t tag, bool cleanup) {
    if (Node* child = getProtectedChildByTag(tag)) {
        removeProtectedChild(child, cleanup);
    }
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    detachAllChildren(_protectedChildren, cleanup);
}

void ProtectedNode::reorderProtectedChild(Node* child, int32_t localZOrder) {
    if (!child) {
        return;
    }
    // Only flags the list; the sort waits for the next visit.
    _reorderProtectedChildDirty = true;
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
    // Skipped when nothing changed, so a settled node's visit costs no sort; stable_sort keeps
    // equal keys in their present order.
    if (_reorderProtectedChildDirty) {
        std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(), childOrderLess);
        _reorderProtectedChildDirty = false;
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Returns before any matrix push, so a hidden node leaves the model-view stack untouched.
    if (!_visible || !isVisibleToVisitingCamera()) {
        return;
    }
    uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    // Push and pop pair around the middle so the parent's model-view matrix is on top again when
    // the visit returns.
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    visitChildrenAndSelf(renderer, flags);
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void ProtectedNode::visitChildrenAndSelf(Renderer* renderer, uint32_t flags) {
    // Both lists are sorted first so each is walked in child order.
    sortAllChildren();
    sortAllProtectedChildren();

    // The protected children around the node's own draw, the ordinary ones
    // around both.
    ChildrenVisit::around(_children, renderer, _modelViewTransform, flags, [&] {
        // For example, ordinary children at z -1 and 2 and protected ones at z -3 and 1 draw as:
        // ordinary -1, protected -3, the node, protected 1, ordinary 2.
        ChildrenVisit::around(_protectedChildren, renderer, _modelViewTransform, flags,
                              [&] { draw(renderer, _modelViewTransform, flags); });
    });
}

// Life cycle: Node's step first, then the same call on every protected
// child, by Node's walk.

void ProtectedNode::onEnter() {
    Node::onEnter();
    callChildren(_protectedChildren, ChildCall::Enter);
}

void ProtectedNode::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    callChildren(_protectedChildren, ChildCall::EnterTransitionFinished);
}

void ProtectedNode::onExitTransitionStarted() {
    Node::onExitTransitionStarted();
    callChildren(_protectedChildren, ChildCall::ExitTransitionStarted);
}

void ProtectedNode::onExit() {
    Node::onExit();
    callChildren(_protectedChildren, ChildCall::Exit);
}

void ProtectedNode::cleanup() {
    Node::cleanup();
    callChildren(_protectedChildren, ChildCall::Cleanup);
}

// Colour and opacity: protected children always follow the node. The
// colour steps are a subclass's and may change the tree: Node's walk holds
// the node and goes over the children as they were.

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Scaled by the parent: real 200 under parent 128 gives 200 * 128 / 255.0 = 100.39, cut to
    // 100.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    // Held because updateColor and the children's updates run subclass code that may drop the last
    // reference to this node.
    const RetainGuard self(this);
    updateColor();
    // Ordinary children only when cascading is on; the protected ones below receive it either way.
    if (_cascadeOpacityEnabled) {
        passOnOpacity(_children, false);
    }
    passOnOpacity(_protectedChildren, false);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
    // Each channel is scaled on its own, as opacity is.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    const RetainGuard self(this);
    updateColor();
    if (_cascadeColorEnabled) {
        passOnColor(_children, false);
    }
    passOnColor(_protectedChildren, false);
}

void ProtectedNode::disableCascadeOpacity() {
    // The node's own opacity becomes its displayed one, no longer scaled by the parent.
    _displayedOpacity = _realOpacity;
    const RetainGuard self(this);
    // Both lists are told, protected children included, whatever the cascade setting.
    passOnOpacity(_children, true);
    passOnOpacity(_protectedChildren, true);
}

void ProtectedNode::disableCascadeColor() {
    const RetainGuard self(this);
    passOnColor(_children, true);
    passOnColor(_protectedChildren, true);
}

} // namespace lark
