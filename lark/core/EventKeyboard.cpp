/*
 * Builds keyboard events carrying a key code and whether the key went down.
 */
#include "core/EventKeyboard.h"

namespace lark {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool pressed)
    : Event(Type::Keyboard), _keyCode(keyCode), _pressed(pressed) {}

EventKeyboard::~EventKeyboard() = default;

} // namespace lark
