#pragma once

#include "core/Ref.h"

#include <cstdint>

namespace lark {

class Node;

/// A message delivered by the event dispatcher. The type code decides under
/// which listener id the dispatcher looks for listeners.
class Event : public Ref {
public:
    enum class Type : int32_t {
        Touch = 0,
        Keyboard = 1,
        Acceleration = 2,
        Mouse = 3,
        Focus = 4,
        GameController = 5,
        Custom = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }

    /// Ends the dispatch after the listener being called.
    void stop() { _stopped = true; }
    bool isStopped() const { return _stopped; }

    /// The node of the listener being called; null for a fixed-priority one.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

} // namespace lark
