#include "core/EventDispatcher.h"

#include "core/Event.h"
#include "core/EventCustom.h"
#include "core/EventListener.h"
#include "core/EventListenerCustom.h"

#include <algorithm>

namespace lark {

namespace {

const std::string& listenerIdForEvent(Event* event) {
    static const std::string kKeyboard = "__lk_keyboard";
    static const std::string kAcceleration = "__lk_acceleration";
    static const std::string kMouse = "__lk_mouse";
    static const std::string kFocus = "__lk_focus_event";
    static const std::string kController = "__lk_controller";
    static const std::string kNone;
    switch (event->getType()) {
    case Event::Type::Keyboard:
        return kKeyboard;
    case Event::Type::Acceleration:
        return kAcceleration;
    case Event::Type::Mouse:
        return kMouse;
    case Event::Type::Focus:
        return kFocus;
    case Event::Type::GameController:
        return kController;
    case Event::Type::Custom:
        return static_cast<EventCustom*>(event)->getEventName();
    default:
        return kNone;
    }
}

// Negative fixed priorities, then node-bound listeners, then positive ones.
int group(const EventListener* listener) {
    int32_t priority = listener->getFixedPriority();
    return priority < 0 ? 0 : (priority == 0 ? 1 : 2);
}

} // namespace

EventDispatcher::EventDispatcher()
    : _reservedCustomIds{"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"} {
    _pendingListeners.reserve(50);
}

EventDispatcher::~EventDispatcher() {
    _reservedCustomIds.clear();
    removeAllListeners();
    for (EventListener* listener : _pendingListeners) {
        listener->setRegistered(false);
        listener->release();
    }
    _pendingListeners.clear();
}

void EventDispatcher::addListener(EventListener* listener) {
    listener->retain();
    if (_dispatchDepth > 0) {
        _pendingListeners.push_back(listener);
    } else {
        _listeners.push_back(listener);
    }
}

void EventDispatcher::addListenerForNode(EventListener* listener, Node* node) {
    if (!listener || !node || !listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addListener(listener);
}

void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int32_t priority) {
    if (!listener || priority == 0 || !listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(priority);
    listener->setRegistered(true);
    listener->setPaused(false);
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomListener(const std::string& eventName,
                                                        const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener) {
        addListenerWithFixedPriority(listener, 1);
    }
    return listener;
}

void EventDispatcher::unregister(EventListener* listener) {
    listener->setRegistered(false);
    listener->setAssociatedNode(nullptr);
}

template <class Match> void EventDispatcher::removeListenersIf(Match&& match) {
    for (auto it = _listeners.begin(); it != _listeners.end();) {
        EventListener* listener = *it;
        if (!listener->isRegistered() || !match(listener)) {
            ++it;
            continue;
        }
        unregister(listener);
        if (_dispatchDepth > 0) {
            ++it; // erased after the outermost dispatch
        } else {
            it = _listeners.erase(it);
            listener->release();
        }
    }
    for (auto it = _pendingListeners.begin(); it != _pendingListeners.end();) {
        EventListener* listener = *it;
        if (match(listener)) {
            unregister(listener);
            it = _pendingListeners.erase(it);
            listener->release();
        } else {
            ++it;
        }
    }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) {
        return;
    }
    bool removed = false;
    removeListenersIf([&](EventListener* l) {
        if (removed || l != listener) {
            return false;
        }
        removed = true;
        return true;
    });
}

void EventDispatcher::removeCustomListeners(const std::string& eventName) {
    removeListenersForId(eventName);
}

void EventDispatcher::removeListenersForId(const std::string& listenerId) {
    removeListenersIf([&](EventListener* l) { return l->getListenerId() == listenerId; });
}

void EventDispatcher::removeAllListeners() {
    removeListenersIf([&](EventListener* l) { return _reservedCustomIds.count(l->getListenerId()) == 0; });
}

void EventDispatcher::removeListenersForNode(Node* node, bool recursive) {
    if (!node) {
        return;
    }
    removeListenersIf([node](EventListener* l) { return l->getAssociatedNode() == node; });
}

void EventDispatcher::pauseListenersForNode(Node* node, bool recursive) {
    for (auto* list : {&_listeners, &_pendingListeners}) {
        for (EventListener* listener : *list) {
            if (node && listener->getAssociatedNode() == node) {
                listener->setPaused(true);
            }
        }
    }
}

void EventDispatcher::resumeListenersForNode(Node* node, bool recursive) {
    for (auto* list : {&_listeners, &_pendingListeners}) {
        for (EventListener* listener : *list) {
            if (node && listener->getAssociatedNode() == node) {
                listener->setPaused(false);
            }
        }
    }
}

void EventDispatcher::markNodePriorityDirty(Node* node) {}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_enabled || !event) {
        return;
    }
    ++_dispatchDepth;
    if (event->getType() != Event::Type::Touch) {
        const std::string& id = listenerIdForEvent(event);
        // The list keeps its size during a dispatch (additions wait, removals
        // only unregister), so a snapshot of the order stays valid.
        std::vector<EventListener*> order;
        for (EventListener* listener : _listeners) {
            if (listener->getListenerId() == id) {
                order.push_back(listener);
            }
        }
        std::stable_sort(order.begin(), order.end(), [](EventListener* a, EventListener* b) {
            int ga = group(a), gb = group(b);
            if (ga != gb) {
                return ga < gb;
            }
            return ga != 1 && a->getFixedPriority() < b->getFixedPriority();
        });
        for (EventListener* listener : order) {
            if (!listener->isEnabled() || listener->isPaused() || !listener->isRegistered()) {
                continue;
            }
            event->setCurrentTarget(listener->getAssociatedNode());
            if (listener->hasCallback()) {
                listener->getCallback()(event);
            }
            if (event->isStopped()) {
                break;
            }
        }
    }
    if (_dispatchDepth == 1) {
        cleanupAfterDispatch();
    }
    --_dispatchDepth;
}

void EventDispatcher::cleanupAfterDispatch() {
    for (auto it = _listeners.begin(); it != _listeners.end();) {
        if ((*it)->isRegistered()) {
            ++it;
        } else {
            EventListener* listener = *it;
            it = _listeners.erase(it);
            listener->release();
        }
    }
    if (!_pendingListeners.empty()) {
        // Filed now; their reference moves with them.
        _listeners.insert(_listeners.end(), _pendingListeners.begin(), _pendingListeners.end());
        _pendingListeners.clear();
    }
}

} // namespace lark
