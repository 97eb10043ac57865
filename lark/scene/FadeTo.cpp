/*
 * Moves a node's opacity linearly from its value at start to the stored goal.
 */
#include "scene/FadeTo.h"

#include "scene/Node.h"

namespace lark {

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
    if (!ActionInterval::initWithDuration(duration)) {
        return false;
    }
    _toOpacity = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) {
        _fromOpacity = target->getOpacity();
    }
}

void FadeTo::update(float t) {
    if (!_target) {
        return;
    }
    const float from = _fromOpacity;
    // Linear blend truncated by the cast: from 100 to 255 at t = 0.5 gives 177.5, set as 177.
    const float opacity = from + (static_cast<float>(_toOpacity) - from) * t;
    _target->setOpacity(static_cast<uint8_t>(opacity));
}

} // namespace lark
