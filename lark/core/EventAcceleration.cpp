/*
 * Wraps a copied accelerometer sample as an acceleration-type event.
 */
#include "core/EventAcceleration.h"

namespace lark {

EventAcceleration::EventAcceleration(const Acceleration& acceleration)
    : Event(Type::Acceleration), _acceleration(acceleration) {}

EventAcceleration::~EventAcceleration() = default;

} // namespace lark
