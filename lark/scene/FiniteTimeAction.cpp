/*
 * Keeps an action's duration, leaving it unchanged when given NaN or an infinity.
 */
#include "scene/FiniteTimeAction.h"

#include "core/Log.h"

#include <cmath>

namespace lark {

void FiniteTimeAction::setDuration(float duration) {
    if (!std::isfinite(duration)) {
        log("FiniteTimeAction: refused a duration that is not a finite number");
        return;
    }
    _duration = duration;
}

} // namespace lark
