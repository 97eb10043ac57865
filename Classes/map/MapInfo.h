#pragma once

#include "core/Vec2.h"

#include <string>

/// One camera marker for the map: its name (the pin's title), its place
/// (latitude in x, longitude in y, degrees) and its camera id. The map tells
/// its pins apart by their place in its list of markers, not by the id,
/// which several cameras may share.
struct MapInfo {
    std::string name;
    lark::Vec2 position;
    int cameraId = 0;
};
