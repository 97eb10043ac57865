/*
 * Wraps one retained interval action and replays it endlessly: each step forwards the time, and
 * when the inner action reports done it is restarted on the same target and given the time that
 * ran past its end. Clone and reverse wrap the inner action's clone or reverse in a new
 * RepeatForever.
 */
#include "scene/RepeatForever.h"

#include <cmath>
#include <new>

namespace lark {

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) {
        return nullptr;
    }
    return makeRef<RepeatForever>([action](RepeatForever* repeat) {
        action->retain();
        repeat->_innerAction = action;
        return true;
    });
}

RepeatForever::~RepeatForever() {
    safeRelease(_innerAction);
}

RepeatForever* RepeatForever::clone() const {
    return create(static_cast<ActionInterval*>(_innerAction->clone()));
}

RepeatForever* RepeatForever::reverse() const {
    return create(static_cast<ActionInterval*>(_innerAction->reverse()));
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    _innerAction->step(dt);
    if (!_innerAction->isDone()) {
        return;
    }
    const float duration = _innerAction->getDuration();
    float overshoot = _innerAction->getElapsed() - duration;
    if (overshoot > duration) {
        // Duration 1 with elapsed 3.5: overshoot 2.5 exceeds 1, so fmod makes it 0.5; an overshoot
        // up to one duration is carried as is.
        overshoot = std::fmod(overshoot, duration);
    }
    _innerAction->startWithTarget(_target);
    _innerAction->step(0.0f); // the first tick: time 0
    _innerAction->step(overshoot);
}

} // namespace lark
