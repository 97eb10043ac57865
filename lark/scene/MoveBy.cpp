/*
 * Moves a node by a fixed delta over an interval. startWithTarget records the node's position as
 * both the start and the last position set. Each update first shifts the start by however far
 * something else moved the node since the last update, then sets start plus delta times t.
 */
#include "scene/MoveBy.h"

#include "scene/Node.h"

#include <new>

namespace lark {

MoveBy* MoveBy::create(float duration, const Vec3& delta) {
    return makeRef<MoveBy>([&](MoveBy* action) { return action->initWithDuration(duration, delta); });
}

bool MoveBy::initWithDuration(float duration, const Vec3& delta) {
    if (!ActionInterval::initWithDuration(duration)) {
        return false;
    }
    _positionDelta = delta;
    return true;
}

MoveBy* MoveBy::clone() const {
    return create(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const {
    return create(_duration, Vec3(-_positionDelta.x, -_positionDelta.y, -_positionDelta.z));
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previousPosition = _startPosition = target->getPosition3D();
}

void MoveBy::update(float t) {
    if (!_target) {
        return;
    }
    const Vec3 current = _target->getPosition3D();
    // Example: start (0,0) and delta (10,0). At t = 0.5 the node is set to (5,0). If another
    // action then puts it at (7,0), the start becomes (2,0) and t = 1 sets (12,0).
    _startPosition.x += current.x - _previousPosition.x;
    _startPosition.y += current.y - _previousPosition.y;
    _startPosition.z += current.z - _previousPosition.z;
    const Vec3 next(_startPosition.x + _positionDelta.x * t, _startPosition.y + _positionDelta.y * t,
                    _startPosition.z + _positionDelta.z * t);
    _target->setPosition3D(next);
    _previousPosition = next;
}

} // namespace lark
