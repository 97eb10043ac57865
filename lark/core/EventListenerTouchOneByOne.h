#pragma once

#include "core/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace lark {

class Touch;

/// Receives touches one at a time. A touch for which touchBegan answers true
/// is claimed: the listener then receives its moves and its end or cancel.
/// A swallowing listener keeps the touches it claims from the listeners
/// behind it.
class EventListenerTouchOneByOne : public EventListener {
public:
    inline static const std::string LISTENER_ID = "__lk_touch_one_by_one";

    static EventListenerTouchOneByOne* create();

    EventListenerTouchOneByOne();
    ~EventListenerTouchOneByOne() override;

    bool init();

    void setSwallowTouches(bool needSwallow) { swallowTouches = needSwallow; }
    bool isSwallowTouches() const { return swallowTouches; }

    /// Available once touchBegan is set.
    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    std::function<bool(Touch*, Event*)> touchBegan;
    std::function<void(Touch*, Event*)> touchMoved;
    std::function<void(Touch*, Event*)> touchEnded;
    std::function<void(Touch*, Event*)> touchCancelled;

    /// The touches this listener claimed and has not yet seen end; kept by
    /// the dispatcher.
    std::vector<Touch*> claimedTouches;
    bool swallowTouches = false;
};

} // namespace lark
