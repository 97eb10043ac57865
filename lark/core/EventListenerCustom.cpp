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
    _customCallback = callback;
    auto bridge = [this](Event* event) {
        if (_customCallback) {
            _customCallback(static_cast<EventCustom*>(event));
        }
    };
    return EventListener::init(Type::Custom, eventName, bridge);
}

bool EventListenerCustom::checkAvailable() {
    return hasCallback() && _customCallback;
}

EventListenerCustom* EventListenerCustom::clone() {
    return create(getListenerId(), _customCallback);
}

} // namespace lark
