#pragma once

#include "core/Ref.h"
#include "core/RetainGuard.h"
#include "scene/Layer.h"

#include <new>

namespace vallorin::test {

/// What a child does to its parent the first time its life call runs: a
/// node's entry calls every child's entry first, and its exit every child's
/// exit, so the parent is moved inside its own.
enum class ParentMove {
    OffOnEntry,        ///< its entry takes the parent off the stage
    OffAndBackOnEntry, ///< its entry takes the parent off and puts it back on its home
    BackOnExit,        ///< its exit puts the parent back on its home
};

/// A plain child that makes its move on `target` once, the target held
/// across it: taken off its parent (with cleanup when asked: its holder
/// then lets go of it), put back on `home` at its own z order.
class ParentMover : public lark::Layer {
public:
    static ParentMover* create(lark::Node* target, lark::Node* home, ParentMove move, bool cleanup = false) {
        return lark::makeRef(new (std::nothrow) ParentMover(), [&](ParentMover* mover) {
            if (!mover->init()) {
                return false;
            }
            const auto act = [mover, target, home, move, cleanup] {
                if (mover->_moved) {
                    return;
                }
                mover->_moved = true;
                const lark::RetainGuard hold(target);
                if (move != ParentMove::BackOnExit) {
                    target->removeFromParentAndCleanup(cleanup);
                }
                if (move != ParentMove::OffOnEntry) {
                    home->addChild(target, target->getLocalZOrder());
                }
            };
            if (move == ParentMove::BackOnExit) {
                mover->setOnExitCallback(act);
            } else {
                mover->setOnEnterCallback(act);
            }
            return true;
        });
    }

    /// Whether the move was made.
    bool hasMoved() const { return _moved; }

private:
    bool _moved = false;
};

} // namespace vallorin::test
