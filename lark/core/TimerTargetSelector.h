#pragma once

#include "core/Timer.h"

namespace lark {

/// A member function of a target that takes the elapsed time in seconds.
using ScheduleSelector = void (Ref::*)(float);

/// Turns a member function of any Ref subclass into a ScheduleSelector.
#define LARK_SCHEDULE_SELECTOR(selector) static_cast<lark::ScheduleSelector>(&selector)

/// A timer that calls a member function of its target (not retained).
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector() = default;

    bool initWithSelector(Scheduler* scheduler, ScheduleSelector selector, Ref* target, float seconds,
                          uint32_t repeat, float delay);

    void trigger(float elapsed) override;
    void cancel() override;

    ScheduleSelector getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

private:
    Ref* _target = nullptr;
    ScheduleSelector _selector = nullptr;
};

} // namespace lark
