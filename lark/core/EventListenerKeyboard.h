#pragma once

#include "core/EventKeyboard.h"
#include "core/EventListener.h"

#include <functional>
#include <string>

namespace lark {

/// Receives key presses and releases.
class EventListenerKeyboard : public EventListener {
public:
    inline static const std::string LISTENER_ID = "__lk_keyboard";

    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    static EventListenerKeyboard* create();

    EventListenerKeyboard();
    ~EventListenerKeyboard() override;

    bool init();

    /// Available once keyPressed or keyReleased is set.
    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    KeyCallback keyPressed;
    KeyCallback keyReleased;
};

} // namespace lark
