/*
 * Holds one accelerometer sample: three axis readings and a timestamp, on a Ref base.
 */
#pragma once

#include "core/Ref.h"

namespace lark {

/// One accelerometer sample.
class Acceleration : public Ref {
public:
    Acceleration() = default;
    // The Ref base is default-constructed, not copied, and operator= leaves it alone, so copies
    // share only the four sample values.
    Acceleration(const Acceleration& other)
        : Ref(), x(other.x), y(other.y), z(other.z), timestamp(other.timestamp) {}
    Acceleration& operator=(const Acceleration& other) {
        x = other.x;
        y = other.y;
        z = other.z;
        timestamp = other.timestamp;
        return *this;
    }

    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

} // namespace lark
