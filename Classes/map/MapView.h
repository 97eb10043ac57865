#pragma once

#include "map/MapCanvas.h"
#include "map/MapPicture.h"
#include "map/MapRegion.h"

#include "core/ChangeCount.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"
#include "core/Vector.h"

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace lark {
class LKOverlayView;
class Scheduler;
} // namespace lark

class MapAnnotation;
class MapAnnotationView;
class MapViewDelegate;

/// The application's map: a plain background with a latitude and longitude
/// grid, pins projected from their coordinates into the region shown
/// (centre and span), and a callout with title and subtitle over the
/// selected pin. The map keeps the ground's proportions: a metre is the same
/// number of points east-west and north-south at the centre's latitude, so
/// an asked region is shown whole and the map's other axis shows more. A
/// click on a pin selects it, a click on empty map clears the selection, a
/// drag pans the map. It has no tiles and no location service.
///
/// The map is a subview of a host overlay (its frame is in the host's
/// points, origin top left) and paints the host's picture: once a frame,
/// only the parts that changed (MapPicture). A drag moves what is painted
/// (the host scrolls it) and paints only what comes into view.
class MapView : public lark::Ref {
public:
    /// A finger that moves further than this, in points, pans instead of clicking.
    static constexpr float kClickSlop = 6.0f;
    /// Annotations this far outside the map, in points, still keep their views.
    static constexpr float kViewMargin = 40.0f;
    /// Pin geometry, in points: the head's radius and its centre's height above the coordinate.
    static constexpr float kPinHeadRadius = MapPicture::kPinHeadRadius;
    static constexpr float kPinHeight = MapPicture::kPinHeight;
    /// Pins that drop fall this far, in points, over this many seconds.
    static constexpr float kDropHeight = 60.0f;
    static constexpr float kDropSeconds = 0.25f;

    static MapView* create(const lark::Rect& frame);
    ~MapView() override;

    const lark::Rect& getFrame() const { return _frame; }
    void setDelegate(MapViewDelegate* delegate) { _delegate = delegate; }
    MapViewDelegate* getDelegate() const { return _delegate; }

    void setShowsUserLocation(bool shows) { _showsUserLocation = shows; }
    bool showsUserLocation() const { return _showsUserLocation; }
    void setUserTrackingMode(int mode) { _userTrackingMode = mode; }
    int getUserTrackingMode() const { return _userTrackingMode; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool isScrollEnabled() const { return _scrollEnabled; }

    /// Shows the region whole: the region that fits it (below). A span that is
    /// not positive in either direction, or a centre that is not a number, is
    /// refused.
    void setRegion(const MapRegion& region, bool animated);
    /// The region shown: what was asked, widened on one axis to the map's
    /// proportions.
    const MapRegion& getRegion() const { return _region; }
    /// The region the map shows when asked for this one: the same centre, the
    /// asked span on the axis that governs and a wider span on the other, so
    /// that the map's points cover as many metres east-west as north-south at
    /// the centre's latitude. A map without a size shows the region as asked.
    MapRegion regionThatFits(const MapRegion& region) const;

    /// Metres along one degree of latitude, and of longitude, at a latitude
    /// (on the WGS 84 ellipsoid; latitudes beyond ±89° count as ±89°).
    static double metresPerDegreeOfLatitude(double latitude);
    static double metresPerDegreeOfLongitude(double latitude);

    void addAnnotation(MapAnnotation* annotation);
    const lark::Vector<MapAnnotation*>& getAnnotations() const { return _annotations; }
    /// How many times an annotation was tested for being in sight: the work
    /// of keeping the views, which grows with the annotations added.
    long getSightTestCount() const { return _sightTests; }
    /// The view that shows the annotation now; null while it is out of sight.
    MapAnnotationView* viewForAnnotation(MapAnnotation* annotation) const;
    /// A view from the reuse queue with that identifier (autoreleased), or null.
    MapAnnotationView* dequeueReusableAnnotationView(const std::string& identifier);

    void selectAnnotation(MapAnnotation* annotation, bool animated);
    void deselectAnnotation(MapAnnotation* annotation, bool animated);
    MapAnnotation* getSelectedAnnotation() const { return _selected; }

    /// The point of a coordinate in the map's points (origin top left), and back.
    lark::Vec2 convertCoordinate(const MapCoordinate& coordinate) const;
    MapCoordinate convertPoint(const lark::Vec2& point) const;

    /// Paints the host overlay's picture at `scale` pixels per point; a map
    /// already in a host leaves it first.
    void addToHost(lark::LKOverlayView* host, float scale);
    void removeFromSuperview();
    lark::LKOverlayView* getHost() const { return _host; }

    /// Touches in the map's points. Began answers whether the map takes the
    /// touch. A hosted map pans by whole pixels of its picture, so that what
    /// it painted moves along unchanged: the rest of the finger's move (under
    /// half a pixel each way) waits for its next move.
    bool touchBegan(const lark::Vec2& point);
    void touchMoved(const lark::Vec2& point);
    void touchEnded(const lark::Vec2& point);
    void touchCancelled();
    /// A click: selects the top-most pin there, or clears the selection.
    void click(const lark::Vec2& point);

    /// A dialog lies over the map, or no more. While covered the map is drawn
    /// dimmed, as the dialog dims what lies under it, takes no touch (a touch
    /// in progress ends as cancelled) and clicks nothing; all of the picture
    /// is marked for paint at once.
    void setCovered(bool covered);
    bool isCovered() const { return _covered; }

    /// Something the map shows changed: the next displayIfNeeded finds what.
    void setNeedsDisplay() { _needsDisplay = true; }
    bool needsDisplay() const { return _needsDisplay; }
    /// When something changed since the last picture: makes the next one and
    /// marks for paint in the host the parts where the two differ (after
    /// scrolling the host's picture by the map's pan). The host paints them
    /// in its next frame.
    void displayIfNeeded();
    /// How many pictures the map has made.
    int getDrawCount() const { return _drawCount; }
    /// Pixels of the host's picture the map has painted, all told.
    uint64_t getPaintedPixels() const { return _paintedPixels; }
    /// The grid's labels in the last picture, in the order they were drawn.
    const std::vector<std::string>& getGridLabels() const { return _gridLabels; }
    /// Whether pins are still dropping into place.
    bool isAnimating() const { return !_drops.empty(); }
    /// One frame of the map's clock: drops move on, then the picture is drawn when needed.
    void step(float dt);

private:
    MapView() = default;

    /// The span whose latitude extent is `latitudeDelta` and whose longitude
    /// extent fills the map's width at the same metres per point.
    MapSpan spanForLatitudeDelta(double latitude, double latitudeDelta) const;
    /// Shows a region that already has the map's proportions; a pan moved
    /// the map by the whole pixels noted in _scrollX and _scrollY, anything
    /// else paints all of it again.
    void show(const MapRegion& region, bool pan = false);
    /// Gives views to annotations in sight and puts the others' back in the reuse queue.
    void updateAnnotationViews();
    /// Gives the annotation a view when it is in sight and has none.
    void makeViewIfInSight(MapAnnotation* annotation);
    bool inSight(const MapAnnotation* annotation) const;
    MapAnnotation* annotationAt(const lark::Vec2& point) const;
    std::vector<MapAnnotationView*> viewsInDrawingOrder() const;
    /// The callout's rectangle in points for the selected annotation; empty without one.
    lark::Rect calloutRect() const;
    const MapCanvas::Bitmap& text(const std::string& text, float points, int r, int g, int b);
    /// The map's rectangle in the host's picture, in pixels.
    MapCanvas::Area mapArea() const;
    /// What the map shows now.
    MapPicture picture();
    void addGrid(MapPicture& picture);
    /// Paints an area of the host's picture (the host's paint handler).
    void paint(const MapCanvas::Area& area, uint8_t* pixels, size_t stride);

    lark::Rect _frame;
    MapViewDelegate* _delegate = nullptr;
    bool _showsUserLocation = false;
    int _userTrackingMode = 0;
    bool _scrollEnabled = true;
    MapRegion _region{{0, 0}, {1, 1}};

    lark::Vector<MapAnnotation*> _annotations;
    std::unordered_set<const MapAnnotation*> _annotationSet; // the same, to look up
    std::map<MapAnnotation*, MapAnnotationView*> _views;     // retained
    std::map<std::string, lark::Vector<MapAnnotationView*>> _reuseQueue;
    /// The annotations the delegate is being asked for a view.
    std::unordered_set<const MapAnnotation*> _asking;
    /// Counts the regions shown: a call out that moved the map shows it.
    lark::ChangeCount _shows;
    MapAnnotation* _selected = nullptr; // one of _annotations
    mutable long _sightTests = 0;

    lark::LKOverlayView* _host = nullptr;  // retained
    lark::Scheduler* _scheduler = nullptr; // retained while hosted
    float _scale = 1.0f;
    bool _needsDisplay = true;
    int _drawCount = 0;
    uint64_t _paintedPixels = 0;
    std::vector<std::string> _gridLabels;
    /// The host's picture size, and what the map painted there.
    int _pictureWide = 0;
    int _pictureHigh = 0;
    MapPicture _painted;
    /// The whole pixels the map panned by since its last picture, and
    /// whether something else moved it (all is painted again).
    int _scrollX = 0;
    int _scrollY = 0;
    bool _paintAll = false;
    /// The part of the finger's move, in pixels, the map has not panned by yet.
    double _panRestX = 0;
    double _panRestY = 0;
    /// Text bitmaps by size, colour and text; never dropped, so pictures
    /// point at them.
    std::map<std::string, MapCanvas::Bitmap> _texts;
    /// Seconds since each dropping pin started to fall.
    std::map<const MapAnnotationView*, float> _drops;

    bool _covered = false;
    bool _tracking = false;
    bool _panning = false;
    /// When the tracked touch went down (lark::SeenChanges::inputMark).
    uint32_t _touchGiven = 0;
    lark::Vec2 _touchStart;
    lark::Vec2 _touchLast;
};
