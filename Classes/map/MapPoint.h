#pragma once

#include "core/Ref.h"

#include <string>

/// The native side's model of one camera on the map.
class MapPoint : public lark::Ref {
public:
    static MapPoint* create();
    ~MapPoint() override = default;

    double lat = 0;    ///< degrees
    double tag = 0;    ///< the camera id
    double lng = 0;    ///< degrees
    std::string title; ///< the camera's name, UTF-8

protected:
    MapPoint() = default;
};
