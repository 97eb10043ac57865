/*
 * Binds a timer to a member function of a Ref target, calling it on each firing and unscheduling
 * by the same selector and target.
 */
#include "core/TimerTargetSelector.h"

#include "core/RetainGuard.h"
#include "core/Scheduler.h"

namespace lark {

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, ScheduleSelector selector, Ref* target,
                                           float seconds, uint32_t repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float elapsed) {
    // With no target or no selector the firing does nothing, though the timer has already counted
    // it.
    if (_target && _selector) {
        // The target's own member is called: it is held through the call.
        const RetainGuard hold(_target);
        (_target->*_selector)(elapsed);
    }
}

void TimerTargetSelector::cancel() {
    _scheduler->unscheduleSelector(_selector, _target);
}

} // namespace lark
