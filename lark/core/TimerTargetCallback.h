#pragma once

#include "core/Timer.h"

#include <functional>
#include <string>

namespace lark {

/// A timer that calls a function under a text key; the target (not
/// retained) only identifies whose timer it is. The function is the one the
/// timer was made with, for the timer's whole life: scheduling the key again
/// for the same target while the timer stands only gives it the new
/// interval, and the function then given is not kept (unschedule the key
/// first to change it). So trigger calls the timer's own function, which no
/// call can replace while it runs; the scheduler holds the timer meanwhile.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback() = default;

    bool initWithCallback(Scheduler* scheduler, const std::function<void(float)>& callback, void* target,
                          const std::string& key, float seconds, uint32_t repeat, float delay);

    void trigger(float elapsed) override;
    void cancel() override;

    const std::function<void(float)>& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }
    void* getTarget() const { return _target; }

private:
    void* _target = nullptr;
    std::function<void(float)> _callback;
    std::string _key;
};

} // namespace lark
