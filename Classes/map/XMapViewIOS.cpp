/*
 * Drives the native map: the controller owns an overlay view and takes its frame from the engine.
 * The first non-empty frame queues an appearance that builds the map at that size and fills it
 * with pins. As the map's delegate it hands out reusable pins tagged with their marker's number.
 * Removal takes everything off screen and stops a queued appearance.
 */
#include "map/XMapViewIOS.h"

#include "device/AppSettings.h"
#include "map/MapPoint.h"
#include "map/MapServices.h"
#include "map/MapView.h"
#include "map/XMAPointAnnotation.h"
#include "map/XMapPointView.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"

#include <cstdio>
#include <new>

XMapViewIOS* XMapViewIOS::addMapView(lark::Vector<MapPoint*> points) {
    return lark::makeRef(new (std::nothrow) XMapViewIOS(),
                         [&](XMapViewIOS* controller) { return controller->init(std::move(points)); });
}

bool XMapViewIOS::init(lark::Vector<MapPoint*> points) {
    _view = lark::LKOverlayView::create();
    if (!_view) {
        return false;
    }
    _view->retain();
    _mapPointArray = std::move(points);
    viewDidLoad();
    return true;
}

XMapViewIOS::~XMapViewIOS() {
    // Detaching the delegate before the release keeps any further map callback from reaching this
    // controller.
    removeMapView();
    if (_mapView) {
        _mapView->setDelegate(nullptr);
        _mapView->release();
    }
    if (_view) {
        _view->release();
    }
}

void XMapViewIOS::addToSuperview(lark::LKEAGLView* superview) {
    // A repeated call for the same superview is ignored, so its overlay is not added twice.
    if (!superview || superview == _superview) {
        return;
    }
    if (_superview) {
        _superview->removeOverlay(_view);
        _superview->release();
    }
    superview->retain();
    _superview = superview;
    _superview->addOverlay(_view);
}

void XMapViewIOS::setFrame(int left, int top, int width, int height) {
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    _view->setFrame(lark::Rect(float(left), float(top), float(width), float(height)));
    // The frame is stored on every call, but the appearance is queued at most once, and only for a
    // positive size before removal.
    if (_appearanceQueued || _removed || width <= 0 || height <= 0) {
        return;
    }
    // The platform reports the view shown once it has a frame: on the next pass.
    _appearanceQueued = true;
    // The watched token turns dead when the controller goes, so a task still queued then leaves it
    // untouched.
    lark::Director::getInstance()->getScheduler()->queueForMainThread([this, life = _life.watch()]() {
        if (life.isAlive() && !_removed) {
            viewDidAppear(true);
        }
    });
}

void XMapViewIOS::viewDidAppear(bool animated) {
    // A map already made turns a later call into a no-op.
    if (_mapView) {
        return;
    }
    _appeared = true;
    _index = 0;
    MapServices::sharedServices()->setApiKey(AppSettings::get().mapKey());

    // Sized from the frame stored by the last setFrame call.
    _mapView = MapView::create(lark::Rect(0, 0, float(_width), float(_height)));
    if (!_mapView) {
        lark::log("XMapViewIOS: the map cannot be made");
        return;
    }
    _mapView->retain();
    _mapView->setDelegate(this);
    _mapView->addToHost(_view, _superview ? _superview->getContentScaleFactor() : 1.0f);
    _mapView->setShowsUserLocation(true);
    _mapView->setUserTrackingMode(0);
    // The covered state recorded before the map existed is applied here.
    _mapView->setCovered(_covered);

    const AppSettings::Coordinate& centre = AppSettings::get().cityCentre();
    setMapRegion(centre.latitude, centre.longitude);
    _index = 0;
    for (MapPoint* point : _mapPointArray) {
        addMarker(point->title, static_cast<int>(point->tag), point->lat, point->lng);
    }
}

void XMapViewIOS::removeMapView() {
    _removed = true;
    if (_mapView) {
        _mapView->setShowsUserLocation(false);
        _mapView->removeFromSuperview();
    }
    if (_superview) {
        _superview->removeOverlay(_view);
        _superview->release();
        _superview = nullptr;
    }
}

void XMapViewIOS::setCovered(bool covered) {
    _covered = covered;
    if (_mapView) {
        _mapView->setCovered(covered);
    }
}

void XMapViewIOS::addMarker(const std::string& title, int tag, double lat, double lng) {
    if (!_mapView) {
        return;
    }
    // Counted before the annotation is made, so a failed creation still advances the index.
    ++_index;
    XMAPointAnnotation* annotation = XMAPointAnnotation::create();
    if (!annotation) {
        return;
    }
    annotation->setCoordinate({lat, lng});
    annotation->setTitle(title);
    char position[96];
    // Example: title "Gate", lat 30.5, lng 120.1 gives the subtitle "Gatelat:30.500000
    // lng:120.100000"; snprintf cuts the text at 95 characters.
    std::snprintf(position, sizeof(position), "lat:%lf  lng:%lf", lat, lng);
    annotation->setSubtitle(title + position);
    annotation->setTag(tag);
    _mapView->addAnnotation(annotation);
}

void XMapViewIOS::addMarker(MapPoint* point) {
    if (point) {
        // Only extends the list; a map already shown is not refilled from it.
        _mapPointArray.pushBack(point);
    }
}

void XMapViewIOS::setMapRegion(double latitude, double longitude) {
    if (!_mapView) {
        return;
    }
    _mapView->setScrollEnabled(true);
    MapRegion region;
    region.center = {latitude, longitude};
    region.span = {kRegionSpan, kRegionSpan};
    _mapView->setRegion(region, true);
}

MapAnnotationView* XMapViewIOS::viewForAnnotation(MapView* mapView, MapAnnotation* annotation) {
    // Annotations that are not point annotations get null, leaving their view to the map.
    if (!dynamic_cast<MapPointAnnotation*>(annotation)) {
        return nullptr;
    }
    auto* view = dynamic_cast<XMapPointView*>(mapView->dequeueReusableAnnotationView(kPinReuseIdentifier));
    if (view) {
        view->setAnnotation(annotation);
    } else {
        view = XMapPointView::create(annotation, kPinReuseIdentifier);
        if (!view) {
            return nullptr;
        }
    }
    auto* camera = dynamic_cast<XMAPointAnnotation*>(annotation);
    // Set on every call, as a dequeued pin still carries the tag of its last annotation; an
    // annotation that is not a camera's gets 0.
    view->setTag(camera ? camera->getTag() : 0);
    view->setCanShowCallout(true);
    view->setAnimatesDrop(true);
    view->setDraggable(false);
    view->setPinColor(kPinColor);
    return view;
}

void XMapViewIOS::didUpdateUserLocation(MapView* mapView, const MapCoordinate& location, bool updating) {
    // Reports that are not updates are ignored.
    if (!updating) {
        return;
    }
    _userLocation = location;
    lark::log("latitude : %f,longitude: %f", location.latitude, location.longitude);
}
