#include "scene/Sequence.h"

#include "scene/ExtraAction.h"

#include <cstdarg>
#include <new>

namespace lark {

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) {
        return nullptr;
    }
    return makeRef<Sequence>([&](Sequence* sequence) { return sequence->initWithTwoActions(first, second); });
}

Sequence* Sequence::create(FiniteTimeAction* first, ...) {
    if (!first) {
        return nullptr;
    }
    va_list args;
    va_start(args, first);
    FiniteTimeAction* next = va_arg(args, FiniteTimeAction*);
    if (!next) {
        va_end(args);
        return createWithTwoActions(first, ExtraAction::create());
    }
    FiniteTimeAction* result = first;
    while (next && result) {
        result = createWithTwoActions(result, next);
        next = va_arg(args, FiniteTimeAction*);
    }
    va_end(args);
    return static_cast<Sequence*>(result);
}

Sequence::~Sequence() {
    safeRelease(_actions[0]);
    safeRelease(_actions[1]);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!initWithDuration(first->getDuration() + second->getDuration())) {
        return false;
    }
    first->retain();
    second->retain();
    safeRelease(_actions[0]);
    safeRelease(_actions[1]);
    _actions[0] = first;
    _actions[1] = second;
    return true;
}

Sequence* Sequence::clone() const {
    FiniteTimeAction* first = _actions[0]->clone();
    FiniteTimeAction* second = _actions[1]->clone();
    return createWithTwoActions(first, second);
}

Sequence* Sequence::reverse() const {
    FiniteTimeAction* second = _actions[1]->reverse();
    FiniteTimeAction* first = _actions[0]->reverse();
    return createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _split = _actions[0]->getDuration() / _duration;
    _last = -1;
}

void Sequence::stop() {
    if (_last == 0 || _last == 1) {
        _actions[_last]->stop();
    }
    ActionInterval::stop();
}

void Sequence::update(float t) {
    int found;
    float newT;
    if (t < _split) {
        found = 0;
        newT = _split != 0.0f ? t / _split : 1.0f;
    } else {
        found = 1;
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
    }

    // Each end below is noted before its calls: should one throw, the
    // action has still been ended, and the next update neither steps nor
    // stops it again.
    if (found == 1) {
        if (_last == -1 || _last == 0) {
            // The first action never ran since the start: run it to its end.
            const bool fresh = _last == -1;
            _last = kFirstEnded;
            if (fresh) {
                _actions[0]->startWithTarget(_target);
            }
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    } else if (_last == 1) {
        // Time went back: undo the second action.
        _last = -1;
        _actions[1]->update(0.0f);
        _actions[1]->stop();
    }

    if (found == _last && _actions[found]->isDone()) {
        return;
    }
    if (found != _last) {
        _actions[found]->startWithTarget(_target);
    }
    // Noted before the call: a callback that throws has still run for this
    // start, and the next update does not run it again.
    _last = found;
    _actions[found]->update(newT);
}

} // namespace lark
