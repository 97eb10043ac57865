#pragma once

#include "core/Ref.h"
#include "core/ScopeExit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace lark {

class Event;
class EventDispatcher;
class Node;

/// A subscription to events. The dispatcher files it under its listener id,
/// orders it by its fixed priority or by its node's place in the scene
/// graph, and calls it only while it is registered, enabled and not paused.
class EventListener : public Ref {
public:
    enum class Type : int32_t {
        TouchOneByOne = 1,
        TouchAllAtOnce = 2,
        Keyboard = 3,
        Acceleration = 5,
        Custom = 8,
    };

    ~EventListener() override;

    /// Whether the listener has what it needs to be added to a dispatcher.
    virtual bool checkAvailable() = 0;
    /// A new autoreleased listener of the same kind with the same callbacks,
    /// unregistered and paused; null when it cannot be made.
    virtual EventListener* clone() = 0;

    /// Sets the kind, the id and the callback, enabled; an unregistered
    /// listener is paused. A listener in a dispatcher may be initialised
    /// again, from its own callback too, to change its callbacks: it keeps
    /// its place and state there, and a new kind or id is refused (false).
    /// A callback replaced while the dispatcher calls it runs to its end:
    /// the new one takes its place when the call returns.
    bool init(Type type, const std::string& listenerId, const std::function<void(Event*)>& callback);

    bool hasCallback() const { return static_cast<bool>(_callback); }
    const std::function<void(Event*)>& getCallback() const { return _callback; }
    Type getType() const { return _type; }
    const std::string& getListenerId() const { return _listenerId; }

    /// A disabled listener is skipped by the dispatcher.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // State kept by the dispatcher.
    bool isRegistered() const { return _registered; }
    /// 0 for a listener ordered by the scene graph.
    int getFixedPriority() const { return _fixedPriority; }
    /// The node of a scene-graph listener; null for a fixed-priority one.
    Node* getAssociatedNode() const { return _node; }
    bool isPaused() const { return _paused; }

protected:
    EventListener();

    void setRegistered(bool registered) { _registered = registered; }
    void setFixedPriority(int priority) { _fixedPriority = priority; }
    void setAssociatedNode(Node* node) { _node = node; }
    void setPaused(bool paused) { _paused = paused; }

private:
    friend class EventDispatcher;

    /// The dispatcher's call of the callback. A callback that init replaces
    /// meanwhile, from this call or one inside it, runs to its end and the
    /// new one takes its place as the outermost call returns or throws
    /// (cheaper than a copy of the callback for every call).
    void call(Event* event) {
        ++_calls;
        const ScopeExit returned([this] {
            if (--_calls == 0 && _replaced) {
                _replaced = false;
                _callback = std::move(_replacement);
                _replacement = nullptr;
            }
        });
        _callback(event);
    }

    std::function<void(Event*)> _callback;
    /// The dispatcher's calls of _callback under way, and the callback that
    /// replaces it once they have returned.
    int _calls = 0;
    bool _replaced = false;
    std::function<void(Event*)> _replacement;
    Type _type = Type::Custom;
    std::string _listenerId;
    bool _registered = false;
    /// Removed during a dispatch: its entry is left in its list until the
    /// outermost dispatch ends and is never called again (the listener may
    /// be added again meanwhile, and then waits to be filed anew).
    bool _stale = false;
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _enabled = true;
};

} // namespace lark
