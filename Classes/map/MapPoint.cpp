/*
 * Makes a MapPoint through lark::makeRef with a setup that always reports success.
 */
#include "map/MapPoint.h"

#include <new>

MapPoint* MapPoint::create() {
    return lark::makeRef(new (std::nothrow) MapPoint(), [](MapPoint*) { return true; });
}
