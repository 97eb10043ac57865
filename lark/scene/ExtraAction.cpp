#include "scene/ExtraAction.h"

#include <new>

namespace lark {

ExtraAction* ExtraAction::create() {
    auto* action = new (std::nothrow) ExtraAction();
    if (action) {
        action->autorelease();
    }
    return action;
}

ExtraAction* ExtraAction::clone() const {
    return create();
}

ExtraAction* ExtraAction::reverse() const {
    return create();
}

} // namespace lark
