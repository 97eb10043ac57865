#pragma once

#include "map/MapAnnotation.h"

/// The map's plain point annotation: a coordinate with a title and a subtitle.
class MapPointAnnotation : public MapAnnotation {
public:
    static MapPointAnnotation* create();
    ~MapPointAnnotation() override = default;

protected:
    MapPointAnnotation() = default;
};
