#pragma once

#include <functional>
#include <memory>

namespace lark {
class Node;
}

namespace lark::test {

/// How often a node entered and exited; it outlives the node.
struct LifeTally {
    int enters = 0;
    int exits = 0;

    /// Counts the node's enters and exits through its enter and exit
    /// callbacks; `onEnter` and `onExit` then run, as the node's own.
    static std::shared_ptr<LifeTally> watch(Node* node, std::function<void()> onEnter = {},
                                            std::function<void()> onExit = {});
};

} // namespace lark::test
