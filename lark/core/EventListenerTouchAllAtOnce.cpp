/*
 * Builds listeners that take all the touches of a phase at once; the four callbacks are public
 * fields set after creation.
 */
#include "core/EventListenerTouchAllAtOnce.h"

namespace lark {

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return makeRef<EventListenerTouchAllAtOnce>([](EventListenerTouchAllAtOnce* l) { return l->init(); });
}

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce() = default;

EventListenerTouchAllAtOnce::~EventListenerTouchAllAtOnce() = default;

bool EventListenerTouchAllAtOnce::init() {
    // No base callback is given; the four touch fields, set after create, carry the handlers.
    return EventListener::init(Type::TouchAllAtOnce, LISTENER_ID, nullptr);
}

bool EventListenerTouchAllAtOnce::checkAvailable() {
    return touchesBegan || touchesMoved || touchesEnded || touchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    // create may return null, so the fields are copied only into a listener that was made.
    EventListenerTouchAllAtOnce* copy = create();
    if (copy) {
        copy->touchesBegan = touchesBegan;
        copy->touchesMoved = touchesMoved;
        copy->touchesEnded = touchesEnded;
        copy->touchesCancelled = touchesCancelled;
    }
    return copy;
}

} // namespace lark
