/*
 * Initialising with a duration and starting both reset the elapsed time, and each step turns the
 * summed deltas into a clamped normalised time for update.
 */
#include "scene/ActionInterval.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace lark {

bool ActionInterval::initWithDuration(float d) {
    if (!std::isfinite(d)) {
        log("ActionInterval: refused a duration that is not a finite number");
        return false;
    }
    // A duration of 0 becomes kMinDuration, so the division in step never divides by zero.
    _duration = d == 0.0f ? kMinDuration : d;
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt) {
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    // For example, duration 2 and elapsed 2.5 give 1.25, clamped to 1; a NaN t, from a NaN dt,
    // applies 1.
    float t = _elapsed / std::max(_duration, kMinDuration);
    update(std::isnan(t) ? 1.0f : std::clamp(t, 0.0f, 1.0f));
}

} // namespace lark
