#include "core/Timer.h"

namespace lark {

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

    _elapsed += dt;
    if (_runForever && !_useDelay) {
        if (_elapsed >= _interval) {
            trigger(_elapsed);
            _elapsed = 0.0f;
        }
        return;
    }

    if (_useDelay) {
        if (_elapsed >= _delay) {
            trigger(_elapsed);
            // The time beyond the delay counts toward the first interval.
            _elapsed -= _delay;
            ++_timesExecuted;
            _useDelay = false;
        }
    } else if (_elapsed >= _interval) {
        trigger(_elapsed);
        _elapsed = 0.0f;
        ++_timesExecuted;
    }

    if (!_runForever && _timesExecuted > _repeat) {
        cancel();
    }
}

} // namespace lark
