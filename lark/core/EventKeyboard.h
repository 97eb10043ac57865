#pragma once

#include "core/Event.h"

#include <cstdint>

namespace lark {

/// A key going down or up.
class EventKeyboard : public Event {
public:
    /// A platform key code; the only one the engine names is the back key.
    enum class KeyCode : int32_t {
        Back = 6,
    };

    EventKeyboard(KeyCode keyCode, bool pressed);
    ~EventKeyboard() override;

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _keyCode;
    bool _pressed;
};

} // namespace lark
