#pragma once

#include "scene/Node.h"

namespace lark {

/// A node with a second, private list of children. Inner parts kept there
/// (a widget's renderers, its background) are out of reach of addChild,
/// removeAllChildren and the lookups by tag or name, yet are drawn, entered,
/// exited, cleaned up and coloured together with the node, always after the
/// ordinary children. Both lists keep Node's rule for changes made from the
/// tree's own calls.
class ProtectedNode : public Node {
public:
    ProtectedNode() = default;
    ~ProtectedNode() override;

    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExit() override;
    void onExitTransitionStarted() override;
    void cleanup() override;
    /// Draw order: ordinary children below z 0, protected children below z 0,
    /// the node, protected children at z 0 or above, ordinary children at z 0
    /// or above. A node hidden from the visiting camera draws nothing of its
    /// subtree.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int32_t localZOrder);
    virtual void addProtectedChild(Node* child, int32_t localZOrder, int32_t tag);
    virtual Node* getProtectedChildByTag(int32_t tag);
    /// Removes a protected child as removeChild removes a child.
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int32_t tag, bool cleanup = true);
    virtual void removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }
    /// Removes the protected children as removeAllChildrenWithCleanup removes
    /// the children: each one there when the call begins leaves exactly once,
    /// and one that an exit call adds meanwhile stays.
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    /// Gives the child a new order of arrival and z order; it is not looked up.
    virtual void reorderProtectedChild(Node* child, int32_t localZOrder);
    /// Sorts the protected list by the child order when it changed.
    virtual void sortAllProtectedChildren();

    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

protected:
    /// The visit's middle: children and protected children of negative z, the
    /// node itself, then the rest, each list in its order. The model-view
    /// matrix is the node's.
    void visitChildrenAndSelf(Renderer* renderer, uint32_t flags);
    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

} // namespace lark
