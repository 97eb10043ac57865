#pragma once

#include "core/Mat4.h"
#include "scene/Node.h"

#include <cstddef>
#include <cstdint>

namespace lark {

class Renderer;

/// The order in which a visit walks a list of children around what comes
/// between them: first, from the start of the list, each child whose stored
/// local z order is below zero; then `between` (the node's own draw, or
/// another list visited the same way around it); then every remaining child,
/// in list order. The list is indexed afresh at every step, so a visit that
/// adds to it does not invalidate the walk.
class ChildrenVisit {
public:
    /// `children` is any list of Node* with size() and begin() (a node's
    /// children, or OneChild).
    template <typename List, typename Between>
    static void around(const List& children, Renderer* renderer, const Mat4& transform, uint32_t flags,
                       Between&& between) {
        size_t i = 0;
        for (; i < children.size(); ++i) {
            Node* child = children.begin()[i];
            if (child->_localZOrder >= 0) {
                break;
            }
            child->visit(renderer, transform, flags);
        }
        between();
        for (; i < children.size(); ++i) {
            if (i + kPrefetchDistance < children.size()) {
                prefetchVisitedFields(children.begin()[i + kPrefetchDistance]);
            }
            if (i + kDrawnPrefetchDistance < children.size()) {
                children.begin()[i + kDrawnPrefetchDistance]->prefetchDrawnFields();
            }
            children.begin()[i]->visit(renderer, transform, flags);
        }
    }

    /// A list of the one node given, or an empty one when it is null.
    struct OneChild {
        Node* node;
        size_t size() const { return node ? 1 : 0; }
        Node* const* begin() const { return &node; }
    };

private:
    // Siblings lie apart in memory: the visited fields (the front of the
    // node, up to its local transform's inputs) of a sibling a few places
    // ahead are fetched; then, once they have arrived, the fields its draw
    // reads, which they locate.
    static constexpr size_t kPrefetchDistance = 8;
    static constexpr size_t kDrawnPrefetchDistance = 4;
    static void prefetchVisitedFields(const Node* node) {
        const char* bytes = reinterpret_cast<const char*>(node);
        const size_t visited = node->visitedBytes();
        for (size_t offset = 0; offset < visited; offset += 64) {
            __builtin_prefetch(bytes + offset);
        }
    }
};

} // namespace lark
