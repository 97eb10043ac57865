/*
 * Builds accelerometer listeners: create runs init through makeRef, init wraps the user callback
 * in a bridge that casts the event and passes its acceleration, and clone builds a fresh listener
 * from the kept callback.
 */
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
    // The bridge carries the callback: initialised again while it runs, the
    // listener keeps it until the call returns (EventListener::init).
    auto bridge = [callback](Event* event) {
        if (callback) {
            callback(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
        }
    };
    if (!EventListener::init(Type::Acceleration, LISTENER_ID, bridge)) {
        return false;
    }
    // Kept only after the base accepted the bridge, so clone copies the callback actually
    // installed.
    _accelerationCallback = callback;
    return true;
}

bool EventListenerAcceleration::checkAvailable() {
    // Always available: the bridge tolerates an empty callback.
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone() {
    return create(_accelerationCallback);
}

} // namespace lark
