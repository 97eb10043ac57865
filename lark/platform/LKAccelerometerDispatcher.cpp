/*
 * Each sample is stored, rotated to the status bar's orientation and dispatched at once as an
 * acceleration event, so getAcceleration holds the last one.
 */
#include "platform/LKAccelerometerDispatcher.h"

#include "core/Director.h"
#include "core/EventAcceleration.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "platform/LKPlatformApplication.h"

namespace lark {

LKAccelerometerDispatcher* LKAccelerometerDispatcher::sharedAccelerometerDispather() {
    // A function-local static, built once on the first call even if threads race, and never
    // deleted.
    static LKAccelerometerDispatcher* const dispatcher = new LKAccelerometerDispatcher();
    return dispatcher;
}

void LKAccelerometerDispatcher::accelerometer(double x, double y, double z, double timestamp) {
    _acceleration.x = x;
    _acceleration.y = y;
    _acceleration.z = z;
    _acceleration.timestamp = timestamp;

    // The swaps read the raw arguments, not _acceleration, so each case uses unrotated values; z
    // is never changed.
    switch (LKPlatformApplication::sharedApplication()->getStatusBarOrientation()) {
    case 1:
        break;
    case 2:
        _acceleration.x = -y;
        _acceleration.y = -x;
        break;
    case 3:
        _acceleration.x = -y;
        _acceleration.y = x;
        break;
    case 4:
        _acceleration.x = y;
        _acceleration.y = -x;
        break;
    default:
        log("unknow orientation");
        break;
    }

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Without a dispatcher the sample is still stored, but no event goes out.
    if (dispatcher) {
        EventAcceleration event(_acceleration);
        dispatcher->dispatchEvent(&event);
    }
}

} // namespace lark
