/*
 * Builds custom-event listeners filed under the event name: init wraps the callback in a bridge
 * that casts to EventCustom, availability needs both the bridge and the callback, and clone
 * rebuilds from the name and the kept callback.
 */
#include "core/EventListenerCustom.h"

#include "core/EventCustom.h"

namespace lark {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    return makeRef<EventListenerCustom>([&](EventListenerCustom* l) { return l->init(eventName, callback); });
}

EventListenerCustom::EventListenerCustom() = default;

EventListenerCustom::~EventListenerCustom() = default;

bool EventListenerCustom::init(const std::string& eventName,
                               const std::function<void(EventCustom*)>& callback) {
    // The bridge carries the callback: initialised again while it runs, the
    // listener keeps it until the call returns (EventListener::init).
    auto bridge = [callback](Event* event) {
        if (callback) {
            callback(static_cast<EventCustom*>(event));
        }
    };
    if (!EventListener::init(Type::Custom, eventName, bridge)) {
        return false;
    }
    _customCallback = callback;
    return true;
}

bool EventListenerCustom::checkAvailable() {
    // An empty callback passes init but is refused here, so no listener that would do nothing is
    // added.
    return hasCallback() && _customCallback;
}

EventListenerCustom* EventListenerCustom::clone() {
    return create(getListenerId(), _customCallback);
}

} // namespace lark
