/*
 * Stores the function, target and key a callback timer needs and forwards the timer's trigger and
 * cancel to them.
 */
#include "core/TimerTargetCallback.h"

#include "core/Scheduler.h"

namespace lark {

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const std::function<void(float)>& callback,
                                           void* target, const std::string& key, float seconds,
                                           uint32_t repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float elapsed) {
    if (_callback) {
        _callback(elapsed);
    }
}

void TimerTargetCallback::cancel() {
    // Removal goes by key and target together, the pair the timer was scheduled under.
    _scheduler->unscheduleByKey(_key, _target);
}

} // namespace lark
