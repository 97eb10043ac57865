/*
 * Builds listeners that take touches one at a time, with touchBegan deciding which are claimed;
 * callbacks and swallowing are public fields set after creation.
 */
#include "core/EventListenerTouchOneByOne.h"

namespace lark {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return makeRef<EventListenerTouchOneByOne>([](EventListenerTouchOneByOne* l) { return l->init(); });
}

EventListenerTouchOneByOne::EventListenerTouchOneByOne() = default;

EventListenerTouchOneByOne::~EventListenerTouchOneByOne() = default;

bool EventListenerTouchOneByOne::init() {
    return EventListener::init(Type::TouchOneByOne, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable() {
    // touchBegan alone makes it available, since without it no touch is ever claimed.
    return static_cast<bool>(touchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    EventListenerTouchOneByOne* copy = create();
    if (copy) {
        copy->touchBegan = touchBegan;
        copy->touchMoved = touchMoved;
        copy->touchEnded = touchEnded;
        copy->touchCancelled = touchCancelled;
        // The clone starts with the same claimed touches and swallowing.
        copy->claimedTouches = claimedTouches;
        copy->swallowTouches = swallowTouches;
    }
    return copy;
}

} // namespace lark
