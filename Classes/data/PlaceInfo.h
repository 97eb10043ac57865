#pragma once

#include <string>

/// A named place on the map.
struct PlaceInfo {
    std::string name;
    float latitude = 0; ///< degrees
    float longitude = 0;
};
