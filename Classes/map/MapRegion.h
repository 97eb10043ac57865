#pragma once

/// A place on the map, in degrees.
struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
};

/// How much of the map a region shows, in degrees.
struct MapSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

/// The part of the map a map view shows: its centre and its span.
struct MapRegion {
    MapCoordinate center;
    MapSpan span;
};
