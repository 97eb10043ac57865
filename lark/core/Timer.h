#pragma once

#include "core/Ref.h"

#include <cstdint>

namespace lark {

class Scheduler;

/// Repeat count that makes a timer fire without end (2^32 - 2).
constexpr uint32_t kRepeatForever = 0xFFFFFFFEu;

/// One scheduled call: fires after an interval, optionally waiting a first
/// delay, a given number of times. A timer fires at most once per update and
/// never catches up; it hands the target the time accumulated since its last
/// firing. A firing is counted before the target is called, and the last one
/// cancels the timer before the call.
class Timer : public Ref {
public:
    ~Timer() override = default;

    /// Calls the target with the elapsed time.
    virtual void trigger(float elapsed) = 0;
    /// Removes the timer from its scheduler.
    virtual void cancel() = 0;

    /// Sets the firing rule; the first update after this only starts the clock.
    void setupTimerWithInterval(float seconds, uint32_t repeat, float delay);
    /// Advances the timer by one scheduler step of `dt` seconds.
    void update(float dt);

    float getInterval() const { return _interval; }
    /// An interval that is not a number is refused with a line.
    void setInterval(float interval);
    float getElapsed() const { return _elapsed; }
    uint32_t getRepeat() const { return _repeat; }
    float getDelay() const { return _delay; }
    bool isRunForever() const { return _runForever; }
    uint32_t getTimesExecuted() const { return _timesExecuted; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
};

} // namespace lark
