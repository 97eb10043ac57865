#pragma once

#include "map/MapInfo.h"

#include "core/Vec2.h"

#include <vector>

class XMapViewIOS;

/// One registered native map: its controller (owned by the registry) and its id.
struct MapViewInfo {
    XMapViewIOS* controller = nullptr;
    int id = -1;
};

/// The registry of native maps, made empty on first use; lives as long as the process.
std::vector<MapViewInfo>& getMapViewInfoList();

/// Makes a native map for the markers, puts its view over the GL view and
/// registers it. The id is the number of registrations made before it
/// (ids are never reused); -1, with nothing registered, when no controller
/// can be made.
int addNativeMapView(std::vector<MapViewInfo>& list, const std::vector<MapInfo>& markers);

/// Takes the map with that id off the screen and destroys its controller; an unknown id does nothing.
void removeNativeMapView(std::vector<MapViewInfo>& list, int id);

/// Moves the map with that id onto a node's rectangle, given by its bottom-left
/// and top-right corners in world space; an unknown id does nothing.
void setNativeMapViewFrame(std::vector<MapViewInfo>& list, int id, const lark::Vec2& bottomLeft,
                           const lark::Vec2& topRight);

/// Whether a dialog lies over the map with that id: the map then shows dimmed
/// as the dialog dims what is under it, and takes no touch (it goes on to
/// the dialog). An unknown id does nothing.
void setNativeMapViewCovered(std::vector<MapViewInfo>& list, int id, bool covered);
