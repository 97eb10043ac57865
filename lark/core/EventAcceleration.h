#pragma once

#include "core/Acceleration.h"
#include "core/Event.h"

namespace lark {

/// An accelerometer sample as an event; the sample is copied.
class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acceleration);
    ~EventAcceleration() override;

    Acceleration* getAcceleration() { return &_acceleration; }

private:
    Acceleration _acceleration;
};

} // namespace lark
