/*
 * Moves a node to a fixed end position by reusing MoveBy's update. Each start sets the delta to
 * the end minus the node's position at that moment, so a clone run from anywhere still ends at the
 * end position.
 */
#include "scene/MoveTo.h"

#include "scene/Node.h"

#include <new>

namespace lark {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return create(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create(float duration, const Vec3& position) {
    return makeRef<MoveTo>([&](MoveTo* action) { return action->initWithDuration(duration, position); });
}

bool MoveTo::initWithDuration(float duration, const Vec3& position) {
    if (!ActionInterval::initWithDuration(duration)) {
        return false;
    }
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const {
    return create(_duration, _endPosition);
}

void MoveTo::startWithTarget(Node* target) {
    // MoveBy's start comes first, so the start position the update adds to is the one this delta
    // is taken from. For example, end (10,0) from (4,0) gives delta (6,0).
    MoveBy::startWithTarget(target);
    const Vec3 current = target->getPosition3D();
    _positionDelta = Vec3(_endPosition.x - current.x, _endPosition.y - current.y, _endPosition.z - current.z);
}

} // namespace lark
