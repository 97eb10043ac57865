#pragma once

#include "core/Vec2.h"

#include <functional>

namespace lark {

class Node;

/// Whether a point is shown through every node above a node that clips what
/// its children draw: what a clip cuts away is not seen there and takes no
/// touch there. Each ancestor answers for itself (Node::clipsChildrenAt): a
/// scroll view clipping to its view, a layout with clipping on (to its own
/// rectangle, whether through the stencil or the scissor). A stencil
/// ClippingNode does not answer: it clips to whatever its stencil draws (any
/// shape, an alpha threshold, inverted), which only the stencil's pixels
/// tell.
class ClippingAncestors {
public:
    /// Told of each clipping ancestor met, nearest first, with whether the
    /// point lies inside its clip.
    using Met = std::function<void(Node* clipping, bool inside)>;

    /// True when the world point lies inside the clip of every ancestor of
    /// `node` (parent to root; the node's own clip is its children's) that
    /// clips its children. The walk ends at the first clip the point lies
    /// outside. A null node passes.
    static bool contain(Node* node, const Vec2& worldPoint, const Met& met = nullptr);
};

} // namespace lark
