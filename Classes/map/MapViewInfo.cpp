/*
 * Keeps the native map controllers in a registry under integer ids and acts on a map by its id.
 * Adding turns markers into map points, makes a controller, lays its view over the GL view,
 * retains it and appends it; the other calls look the id up and ignore an unknown one.
 */
#include "map/MapViewInfo.h"

#include "map/MapPoint.h"
#include "map/XMapViewIOS.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/LKEAGLView.h"
#include "platform/PlatformView.h"

#include <algorithm>

namespace {

// The registrations made so far: the next id.
int s_registrations = 0;

// Linear search for the first entry with the id; ids come from a counter that only grows, so at
// most one entry matches.
std::vector<MapViewInfo>::iterator find(std::vector<MapViewInfo>& list, int id) {
    return std::find_if(list.begin(), list.end(), [id](const MapViewInfo& info) { return info.id == id; });
}

// Screen points to an int, truncated toward zero; values no screen has are held at the int range.
int toPoints(double value) {
    // NaN, the only value unequal to itself, becomes 0.
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9));
}

} // namespace

std::vector<MapViewInfo>& getMapViewInfoList() {
    // Never deleted, so the registry stays usable while other statics are destroyed at exit.
    static auto* const list = new std::vector<MapViewInfo>();
    return *list;
}

int addNativeMapView(std::vector<MapViewInfo>& list, const std::vector<MapInfo>& markers) {
    lark::Vector<MapPoint*> points;
    for (size_t i = 0; i < markers.size(); ++i) {
        const MapInfo& marker = markers[i];
        MapPoint* point = MapPoint::create();
        if (!point) {
            continue;
        }
        point->lat = marker.position.x;
        point->lng = marker.position.y;
        // The marker's number, not its camera id: two cameras may share an
        // id, and a pin must name the one it shows.
        point->tag = double(i + 1);
        point->title = marker.name;
        points.pushBack(point);
    }
    XMapViewIOS* controller = XMapViewIOS::addMapView(std::move(points));
    if (!controller) {
        return -1;
    }
    if (lark::GLView* glView = lark::Director::getInstance()->getGLView()) {
        controller->addToSuperview(dynamic_cast<lark::LKEAGLView*>(glView->getEAGLView()));
    }
    // This retain, released on removal, keeps the autoreleased controller alive; the counter moves
    // only after success, so a failed add uses no id.
    controller->retain();
    const int id = s_registrations++;
    list.push_back({controller, id});
    return id;
}

void removeNativeMapView(std::vector<MapViewInfo>& list, int id) {
    auto found = find(list, id);
    if (found == list.end()) {
        return;
    }
    // Taken before erase invalidates the iterator.
    XMapViewIOS* controller = found->controller;
    list.erase(found);
    controller->removeMapView();
    controller->release();
}

void setNativeMapViewFrame(std::vector<MapViewInfo>& list, int id, const lark::Vec2& bottomLeft,
                           const lark::Vec2& topRight) {
    auto found = find(list, id);
    if (found == list.end()) {
        return;
    }
    lark::Director* director = lark::Director::getInstance();
    lark::GLView* glView = director->getGLView();
    if (!glView) {
        return;
    }
    const lark::Size frame = glView->getFrameSize();
    const lark::PlatformView* platformView = glView->getEAGLView();
    const double scale = platformView && platformView->getContentScaleFactor() > 0
                             ? platformView->getContentScaleFactor()
                             : 1.0;
    const lark::Size& window = director->getWinSize();
    const float sx = glView->getScaleX();
    const float sy = glView->getScaleY();
    // Example: frame 750x1334, window 375x667, scale 2 on both axes, content scale 2; corners
    // (0,0) and (375,300) give left 0, top 667 - 2*(300-333.5) = 734, width 750, height 600, and
    // after dividing by 2 the frame (0, 367, 375, 300). The top is measured down from the screen's
    // top, while the engine's y grows upward.
    const float left = frame.width / 2 + sx * (bottomLeft.x - window.width / 2);
    const float top = frame.height / 2 - sy * (topRight.y - window.height / 2);
    const float width = (topRight.x - bottomLeft.x) * sx;
    const float height = (topRight.y - bottomLeft.y) * sy;
    found->controller->setFrame(toPoints(left / scale), toPoints(top / scale), toPoints(width / scale),
                                toPoints(height / scale));
}

void setNativeMapViewCovered(std::vector<MapViewInfo>& list, int id, bool covered) {
    auto found = find(list, id);
    if (found != list.end()) {
        found->controller->setCovered(covered);
    }
}
