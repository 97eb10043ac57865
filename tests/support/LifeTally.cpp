/*
 * Hands a shared tally to a node's enter and exit callbacks. Each callback counts its call, then
 * runs the caller's own callback, so the counts stay readable after the node is gone.
 */
#include "support/LifeTally.h"

#include "scene/Node.h"

#include <utility>

namespace lark::test {

std::shared_ptr<LifeTally> LifeTally::watch(Node* node, std::function<void()> onEnter,
                                            std::function<void()> onExit) {
    auto tally = std::make_shared<LifeTally>();
    node->setOnEnterCallback([tally, onEnter = std::move(onEnter)] {
        ++tally->enters;
        if (onEnter) {
            onEnter();
        }
    });
    node->setOnExitCallback([tally, onExit = std::move(onExit)] {
        ++tally->exits;
        if (onExit) {
            onExit();
        }
    });
    return tally;
}

} // namespace lark::test
