/*
 * Stores the event's type; the stop flag and current target start cleared.
 */
#include "core/Event.h"

namespace lark {

Event::Event(Type type) : _type(type) {}

Event::~Event() = default;

} // namespace lark
