#include "core/EventListener.h"

namespace lark {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const std::string& listenerId,
                         const std::function<void(Event*)>& callback) {
    _callback = callback;
    _type = type;
    _listenerId = listenerId;
    _registered = false;
    _paused = true;
    _enabled = true;
    return true;
}

} // namespace lark
