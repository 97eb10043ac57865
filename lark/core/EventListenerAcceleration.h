/*
 * Declares the accelerometer listener, filed under one fixed id, whose callback receives each
 * sample's acceleration together with the event.
 */
#pragma once

#include "core/EventListener.h"

#include <functional>
#include <string>

namespace lark {

class Acceleration;

/// Receives accelerometer samples.
class EventListenerAcceleration : public EventListener {
public:
    inline static const std::string LISTENER_ID = "__lk_acceleration";

    using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

    static EventListenerAcceleration* create(const AccelerationCallback& callback);

    EventListenerAcceleration();
    ~EventListenerAcceleration() override;

    bool init(const AccelerationCallback& callback);

    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

private:
    // The user callback, kept apart from the bridge so that clone can rebuild one.
    AccelerationCallback _accelerationCallback;
};

} // namespace lark
