#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lark {

class Event;
class Node;

/// A subscription: the dispatcher files it under its listener id and calls
/// it when it is registered, enabled and not paused.
class EventListener : public Ref {
public:
    enum class Type : int32_t {
        Unknown = 0,
        TouchOneByOne = 1,
        TouchAllAtOnce = 2,
        Keyboard = 3,
        Acceleration = 5,
        Custom = 8,
    };

    ~EventListener() override = default;

    /// Whether the listener may be added to a dispatcher.
    virtual bool checkAvailable() = 0;
    /// A new autoreleased listener of the same kind with the same callbacks, or null.
    virtual EventListener* clone() = 0;

    bool init(Type type, const std::string& listenerId, const std::function<void(Event*)>& callback);
    bool hasCallback() const { return static_cast<bool>(_callback); }
    const std::function<void(Event*)>& getCallback() const { return _callback; }

    Type getType() const { return _type; }
    const std::string& getListenerId() const { return _listenerId; }
    bool isRegistered() const { return _registered; }
    void setRegistered(bool registered) { _registered = registered; }
    int32_t getFixedPriority() const { return _fixedPriority; }
    void setFixedPriority(int32_t priority) { _fixedPriority = priority; }
    Node* getAssociatedNode() const { return _node; }
    void setAssociatedNode(Node* node) { _node = node; }
    bool isPaused() const { return _paused; }
    void setPaused(bool paused) { _paused = paused; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

protected:
    EventListener() = default;

    std::function<void(Event*)> _callback;
    Type _type = Type::Unknown;
    std::string _listenerId;
    bool _registered = false;
    int32_t _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _enabled = true;
};

} // namespace lark
