/*
 * Makes a custom-type event that carries its name; its user data starts null.
 */
#include "core/EventCustom.h"

namespace lark {

EventCustom::EventCustom(const std::string& eventName) : Event(Type::Custom), _eventName(eventName) {}

EventCustom::~EventCustom() = default;

} // namespace lark
