#include "core/Timer.h"

#include "core/Log.h"

#include <cmath>

namespace lark {

void Timer::setInterval(float interval) {
    // The timer would never fire again.
    if (std::isnan(interval)) {
        log("Timer: refused an interval that is not a number");
        return;
    }
    _interval = interval;
}

void Timer::setupTimerWithInterval(float seconds, uint32_t repeat, float delay) {
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == kRepeatForever;
    _timesExecuted = 0;
}

void Timer::update(float dt) {
    if (_elapsed == -1.0f) {
        // The first update after scheduling only starts the clock.
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    // The firing is counted before the target is called, so that a call that
    // throws counts as one that returned.
    _elapsed += dt;
    const float elapsed = _elapsed;
    if (_runForever && !_useDelay) {
        if (!(elapsed >= _interval)) {
            return;
        }
        _elapsed = 0.0f;
    } else if (_useDelay) {
        if (!(elapsed >= _delay)) {
            return;
        }
        // The time beyond the delay counts toward the first interval.
        _elapsed -= _delay;
        ++_timesExecuted;
        _useDelay = false;
    } else {
        if (!(elapsed >= _interval)) {
            return;
        }
        _elapsed = 0.0f;
        ++_timesExecuted;
    }

    if (!_runForever && _timesExecuted > _repeat) {
        // The last firing: the timer is finished before its call, so that
        // whatever the call schedules under the same key or selector is a
        // timer of its own. The scheduler holds a running timer until its
        // update returns.
        cancel();
    }
    trigger(elapsed);
}

} // namespace lark
