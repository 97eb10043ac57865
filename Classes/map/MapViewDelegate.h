#pragma once

#include "map/MapRegion.h"

class MapAnnotation;
class MapAnnotationView;
class MapView;

/// What a map view asks of and tells its owner.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    /// The view for an annotation that comes into sight; null for the map's own.
    virtual MapAnnotationView* viewForAnnotation(MapView* mapView, MapAnnotation* annotation) = 0;
    /// A new user location (this map has no location service: never called).
    virtual void didUpdateUserLocation(MapView* mapView, const MapCoordinate& location, bool updating) {}
};
