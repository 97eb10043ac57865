#pragma once

#include "MainScreenDriver.h"
#include "data/FileInfo.h"
#include "map/MapView.h"
#include "map/MapViewInfo.h"
#include "map/XMapView.h"
#include "map/XMapViewIOS.h"
#include "screens/XRootLayer.h"

#include "core/Rect.h"
#include "core/Vec2.h"
#include "platform/LKOverlayView.h"

#include <vector>

namespace vallorin::test {

/// The controller of the native map of the first map layer under `root`,
/// once the layer has registered it; null before.
inline XMapViewIOS* mapControllerOf(lark::Node* root) {
    const std::vector<XMapView*> maps = nodesOf<XMapView>(root);
    for (const MapViewInfo& info : getMapViewInfoList()) {
        if (!maps.empty() && info.id == maps.front()->getRegistryId()) {
            return info.controller;
        }
    }
    return nullptr;
}

/// That native map, once it is made; null before.
inline MapView* mapViewOf(lark::Node* root) {
    XMapViewIOS* controller = mapControllerOf(root);
    return controller ? controller->getMapView() : nullptr;
}

/// A camera of the main screen whose pin's head stands well inside the map
/// (40 points and more below its top edge), where a click selects it: the
/// head in view points, origin top left.
struct PinOnMap {
    const FileInfo* camera = nullptr;
    lark::Vec2 head;
};

/// Those pins, in the order of the screen's cameras; none before the map is made.
inline std::vector<PinOnMap> pinsWellInsideTheMap(XRootLayer* root) {
    std::vector<PinOnMap> pins;
    XMapViewIOS* controller = mapControllerOf(root);
    MapView* map = controller ? controller->getMapView() : nullptr;
    if (!map || !controller->getView()) {
        return pins;
    }
    const lark::Rect frame = controller->getView()->getFrame();
    for (const FileInfo& camera : root->getCameras()) {
        const lark::Vec2 head = frame.origin + map->convertCoordinate({camera.latitude, camera.longitude}) -
                                lark::Vec2(0, MapView::kPinHeight);
        if (frame.containsPoint(head) && head.y > frame.origin.y + 40) {
            pins.push_back({&camera, head});
        }
    }
    return pins;
}

} // namespace vallorin::test
