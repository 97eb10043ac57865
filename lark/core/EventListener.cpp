/*
 * Sets a listener's kind, id and callback, refusing a new kind or id once registered and deferring
 * the callback swap while the dispatcher is calling it.
 */
#include "core/EventListener.h"

#include "core/Log.h"

namespace lark {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const std::string& listenerId,
                         const std::function<void(Event*)>& callback) {
    if (_registered && (type != _type || listenerId != _listenerId)) {
        // The dispatcher files it under its id: it would never find it again.
        log("EventListener: a listener in a dispatcher keeps its kind and id; remove it first");
        return false;
    }
    // _calls counts calls under way; replacing _callback now would destroy the running function,
    // so the new one waits in _replacement until call() moves it in.
    if (_calls > 0) {
        _replacement = callback;
        _replaced = true;
    } else {
        _callback = callback;
    }
    _type = type;
    _listenerId = listenerId;
    _enabled = true;
    // A registered listener keeps the paused state the dispatcher gave it.
    if (!_registered) {
        _paused = true;
    }
    return true;
}

} // namespace lark
