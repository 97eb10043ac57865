/*
 * Default behaviour of the base action: it cannot be copied or reversed and counts as done at
 * once, and start records the target that stop clears.
 */
#include "scene/Action.h"

#include "core/StringUtils.h"

namespace lark {

std::string Action::description() const {
    return formatString("<Action | Tag = %d", _tag);
}

Action* Action::clone() const {
    return nullptr;
}

Action* Action::reverse() const {
    return nullptr;
}

bool Action::isDone() const {
    return true;
}

void Action::startWithTarget(Node* target) {
    // _originalTarget outlives stop, so ActionManager::removeAction can still find the action's
    // entry by it.
    _originalTarget = target;
    _target = target;
}

void Action::stop() {
    _target = nullptr;
}

void Action::step(float dt) {}

void Action::update(float t) {}

} // namespace lark
