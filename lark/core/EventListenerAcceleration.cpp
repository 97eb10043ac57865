#include "core/EventListenerAcceleration.h"

#include "core/EventAcceleration.h"

namespace lark {

EventListenerAcceleration* EventListenerAcceleration::create(const AccelerationCallback& callback) {
    return makeRef<EventListenerAcceleration>(
        [&](EventListenerAcceleration* l) { return l->init(callback); });
}

EventListenerAcceleration::EventListenerAcceleration() = default;

EventListenerAcceleration::~EventListenerAcceleration() = default;

bool EventListenerAcceleration::init(const AccelerationCallback& callback) {
    _accelerationCallback = callback;
    auto bridge = [this](Event* event) {
        if (_accelerationCallback) {
            _accelerationCallback(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
        }
    };
    return EventListener::init(Type::Acceleration, LISTENER_ID, bridge);
}

bool EventListenerAcceleration::checkAvailable() {
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone() {
    return create(_accelerationCallback);
}

} // namespace lark
