#pragma once

#include "core/Acceleration.h"

namespace lark {

/// Turns the motion sensor's accelerometer samples into the engine's
/// acceleration events. The desktop has no motion sensor: switching it on
/// only records the wish, and samples arrive only when something hands one
/// to accelerometer (a test, or a sensor a later platform adds).
class LKAccelerometerDispatcher {
public:
    /// The shared dispatcher, made on first use; it lives until the process ends.
    static LKAccelerometerDispatcher* sharedAccelerometerDispather();

    void setAccelerometerEnabled(bool enabled) { _enabled = enabled; }
    bool isAccelerometerEnabled() const { return _enabled; }
    /// Seconds between samples.
    void setAccelerometerInterval(float interval) { _interval = interval; }
    double getAccelerometerInterval() const { return _interval; }

    /// One sample: stored, turned to the interface's orientation (the status
    /// bar's: 1 as it is, 2 x = −y and y = −x, 3 x = −y and y = x, 4 x = y
    /// and y = −x; any other orientation is reported as "unknow orientation"
    /// and the sample goes on as it is), then dispatched at once as an
    /// acceleration event on the director's event dispatcher.
    void accelerometer(double x, double y, double z, double timestamp);
    /// The last sample as dispatched.
    const Acceleration& getAcceleration() const { return _acceleration; }

private:
    LKAccelerometerDispatcher() = default;

    Acceleration _acceleration;
    bool _enabled = false;
    double _interval = 0.0;
};

} // namespace lark
