#pragma once

#include "map/MapPoint.h"
#include "map/MapRegion.h"
#include "map/MapViewDelegate.h"

#include "core/LifeToken.h"
#include "core/Ref.h"
#include "core/Vector.h"

#include <string>

namespace lark {
class LKEAGLView;
class LKOverlayView;
} // namespace lark

class MapView;

/// The native half of the map: a view controller whose view (an overlay over
/// the GL view) holds the map and the cameras' pins. The engine half moves
/// and sizes the view on every drawn frame; after the view's first non-empty
/// frame the controller is told that its view appeared, and only then makes
/// the map (with the view's size at that moment) and fills it.
class XMapViewIOS : public lark::Ref, public MapViewDelegate {
public:
    static constexpr const char* kPinReuseIdentifier = "pointReuseIndetifier";
    /// The region's span in latitude and in longitude, in degrees.
    static constexpr double kRegionSpan = 0.01;
    /// The pins' colour: the map's purple.
    static constexpr int kPinColor = 2;

    /// A new controller (autoreleased) that takes over the points.
    static XMapViewIOS* addMapView(lark::Vector<MapPoint*> points);
    ~XMapViewIOS() override;

    /// The controller's view.
    lark::LKOverlayView* getView() const { return _view; }
    /// Puts the view on top of the platform view's overlays.
    void addToSuperview(lark::LKEAGLView* superview);

    void viewDidLoad() {}
    /// Makes the map with the view's bounds, gives the map service its key,
    /// shows the configured city's centre and adds one pin per point.
    void viewDidAppear(bool animated);
    /// The view's frame in screen points (origin top left). The first
    /// non-empty frame lets the view appear on the next main-loop pass.
    void setFrame(int left, int top, int width, int height);
    /// Takes the map and the view off the screen.
    void removeMapView();
    /// A dialog lies over the view, or no more: the map shows dimmed and
    /// takes no touch (MapView::setCovered), the map made later too.
    void setCovered(bool covered);
    bool isCovered() const { return _covered; }
    void addMarker(const std::string& title, int tag, double lat, double lng);
    /// Appends a point to the list (the map is filled from it when it appears).
    void addMarker(MapPoint* point);
    /// The city at the centre, with a span of kRegionSpan; scrolling on.
    void setMapRegion(double latitude, double longitude);

    // MapViewDelegate.
    MapAnnotationView* viewForAnnotation(MapView* mapView, MapAnnotation* annotation) override;
    void didUpdateUserLocation(MapView* mapView, const MapCoordinate& location, bool updating) override;

    MapView* getMapView() const { return _mapView; }
    const lark::Vector<MapPoint*>& getPoints() const { return _mapPointArray; }
    int getIndex() const { return _index; }
    int getLeft() const { return _left; }
    int getTop() const { return _top; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool hasAppeared() const { return _appeared; }
    const MapCoordinate& getUserLocation() const { return _userLocation; }

private:
    XMapViewIOS() = default;
    bool init(lark::Vector<MapPoint*> points);

    MapView* _mapView = nullptr; // retained
    int _left = 0;
    int _top = 0;
    int _width = 0;
    int _height = 0;
    MapCoordinate _userLocation;
    int _index = 0;
    lark::Vector<MapPoint*> _mapPointArray;

    lark::LKOverlayView* _view = nullptr;   // retained
    lark::LKEAGLView* _superview = nullptr; // retained while the view is on it
    bool _appearanceQueued = false;
    bool _appeared = false;
    bool _removed = false;
    bool _covered = false;
    /// Over as the view goes: an appearance still queued then does nothing.
    lark::LifeToken _life;
};
