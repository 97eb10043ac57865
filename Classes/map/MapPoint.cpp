#include "map/MapPoint.h"

#include <new>

MapPoint* MapPoint::create() {
    auto* point = new (std::nothrow) MapPoint();
    if (point) {
        point->autorelease();
    }
    return point;
}
