#pragma once

#include "core/Vec2.h"

#include <string>

/// One camera marker for the map: its name (the pin's title), its place
/// (latitude in x, longitude in y, degrees) and its camera id.
struct MapInfo {
    std::string name;
    lark::Vec2 position;
    int cameraId = 0;
};
