#include "core/EventListenerKeyboard.h"

namespace lark {

EventListenerKeyboard* EventListenerKeyboard::create() {
    return makeRef<EventListenerKeyboard>([](EventListenerKeyboard* l) { return l->init(); });
}

EventListenerKeyboard::EventListenerKeyboard() = default;

EventListenerKeyboard::~EventListenerKeyboard() = default;

bool EventListenerKeyboard::init() {
    // A press goes to keyPressed only and a release to keyReleased only.
    auto bridge = [this](Event* event) {
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        // A copy: the callback may set another in its place.
        const KeyCallback callback = keyEvent->isPressed() ? keyPressed : keyReleased;
        if (callback) {
            callback(keyEvent->getKeyCode(), event);
        }
    };
    return EventListener::init(Type::Keyboard, LISTENER_ID, bridge);
}

bool EventListenerKeyboard::checkAvailable() {
    return keyPressed || keyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* copy = create();
    if (copy) {
        copy->keyPressed = keyPressed;
        copy->keyReleased = keyReleased;
    }
    return copy;
}

} // namespace lark
