#pragma once

#include "core/Ref.h"

#include <string>

/// The native side's model of one camera on the map.
class MapPoint : public lark::Ref {
public:
    static MapPoint* create();
    ~MapPoint() override = default;

    double lat = 0;    ///< degrees
    double tag = 0;    ///< the marker's number: 1 for the first of the map's markers
    double lng = 0;    ///< degrees
    std::string title; ///< the camera's name, UTF-8

protected:
    MapPoint() = default;
};
