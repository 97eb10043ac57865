#pragma once

#include "core/Event.h"

#include <cstdint>
#include <vector>

namespace lark {

class Touch;

/// The touches of one platform call in one phase. The event points at the
/// touches; the GL view owns them.
class EventTouch : public Event {
public:
    /// Room for the GL view's limit of tracked touches.
    static constexpr int kMaxTouches = 15;

    enum class EventCode : int32_t {
        Began = 0,
        Moved = 1,
        Ended = 2,
        Cancelled = 3,
    };

    EventTouch();
    ~EventTouch() override;

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }
    void addTouch(Touch* touch) { _touches.push_back(touch); }

private:
    EventCode _eventCode = EventCode::Began;
    std::vector<Touch*> _touches;
};

} // namespace lark
