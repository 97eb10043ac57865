/*
 * Creates touch events with room reserved for the GL view's touch limit.
 */
#include "core/EventTouch.h"

namespace lark {

EventTouch::EventTouch() : Event(Type::Touch) {
    _touches.reserve(kMaxTouches);
}

EventTouch::~EventTouch() = default;

} // namespace lark
