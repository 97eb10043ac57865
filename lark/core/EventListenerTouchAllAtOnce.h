#pragma once

#include "core/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace lark {

class Touch;

/// Receives all the touches of a phase together.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    inline static const std::string LISTENER_ID = "__lk_touch_all_at_once";

    using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();

    EventListenerTouchAllAtOnce();
    ~EventListenerTouchAllAtOnce() override;

    bool init();

    /// Available once any of the four callbacks is set.
    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    TouchesCallback touchesBegan;
    TouchesCallback touchesMoved;
    TouchesCallback touchesEnded;
    TouchesCallback touchesCancelled;
};

} // namespace lark
