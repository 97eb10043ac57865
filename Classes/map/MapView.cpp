#include "map/MapView.h"

#include "map/MapAnnotation.h"
#include "map/MapAnnotationView.h"
#include "map/MapPinAnnotationView.h"
#include "map/MapPointAnnotation.h"
#include "map/MapViewDelegate.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "core/SeenChanges.h"
#include "platform/Device.h"
#include "platform/LKOverlayView.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

using lark::LKOverlayView;
using lark::Rect;
using lark::Vec2;

namespace {

const char* const kLabelFont = "Arial";
// The most areas the map marks in its host at once.
constexpr size_t kMostMarks = 6;

// The WGS 84 ellipsoid, and the latitude beyond which a degree of longitude
// is taken as its length at that latitude (it shrinks to nothing at a pole).
constexpr double kEquatorialRadius = 6378137.0;
constexpr double kEccentricitySquared = 6.69437999014e-3;
constexpr double kMaxScaleLatitude = 89.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// The grid's step: 1, 2 or 5 times a power of ten, about a tenth of the span.
double gridStep(double span) {
    const double rough = span / 10;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough * 0.999) {
            return factor * power;
        }
    }
    return 10 * power;
}

// A longitude in degrees as the one it names within (-180, 180]: a map
// panned across the date line goes on from 180°E to 179.99°W.
double wrapLongitude(double longitude) {
    double wrapped = std::fmod(longitude, 360.0);
    if (wrapped > 180) {
        wrapped -= 360;
    } else if (wrapped <= -180) {
        wrapped += 360;
    }
    return wrapped;
}

// Joins areas until at most `most` remain, each time the two whose joint
// rectangle adds the fewest pixels to theirs: the host keeps a few areas
// apart and joins all of them into one past that.
void coalesce(std::vector<MapCanvas::Area>& areas, size_t most) {
    const auto pixels = [](const MapCanvas::Area& area) { return int64_t(area.width) * area.height; };
    // Many (thousands of pins dropping) are first joined in pairs of
    // neighbours from the top down, halving them, until the careful choice
    // below, which weighs every pair, is cheap.
    constexpr size_t kWeighed = 48;
    while (areas.size() > std::max(kWeighed, most)) {
        std::sort(areas.begin(), areas.end(), [](const MapCanvas::Area& a, const MapCanvas::Area& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        std::vector<MapCanvas::Area> halved;
        for (size_t i = 0; i < areas.size(); i += 2) {
            halved.push_back(i + 1 < areas.size() ? areas[i].unite(areas[i + 1]) : areas[i]);
        }
        areas.swap(halved);
    }
    while (areas.size() > most) {
        size_t first = 0, second = 1;
        int64_t least = INT64_MAX;
        for (size_t i = 0; i < areas.size(); ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                const int64_t added = pixels(areas[i].unite(areas[j])) - pixels(areas[i]) - pixels(areas[j]);
                if (added < least) {
                    least = added;
                    first = i;
                    second = j;
                }
            }
        }
        areas[first] = areas[first].unite(areas[second]);
        areas.erase(areas.begin() + std::ptrdiff_t(second));
    }
}

std::string degreesLabel(double value, int decimals, char positive, char negative) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f°%c", decimals, std::fabs(value), value < 0 ? negative : positive);
    return text;
}

} // namespace

MapView* MapView::create(const Rect& frame) {
    return lark::makeRef(new (std::nothrow) MapView(), [&frame](MapView* view) {
        view->_frame = frame;
        return true;
    });
}

MapView::~MapView() {
    removeFromSuperview();
    for (auto& entry : _views) {
        entry.second->release();
    }
    _views.clear();
}

void MapView::setRegion(const MapRegion& region, bool animated) {
    if (!(region.span.latitudeDelta > 0) || !(region.span.longitudeDelta > 0) ||
        !std::isfinite(region.span.latitudeDelta) || !std::isfinite(region.span.longitudeDelta)) {
        lark::log("MapView: a region needs a positive span");
        return;
    }
    if (!std::isfinite(region.center.latitude) || !std::isfinite(region.center.longitude)) {
        lark::log("MapView: a region needs a centre in degrees");
        return;
    }
    show(regionThatFits(region));
}

void MapView::show(const MapRegion& region, bool pan) {
    // The views' hooks and the delegate may let go of the map.
    const lark::RetainGuard hold(this);
    _shows.note();
    _paintAll = _paintAll || !pan;
    _region = region;
    _region.center.longitude = wrapLongitude(region.center.longitude);
    updateAnnotationViews();
    setNeedsDisplay();
}

double MapView::metresPerDegreeOfLatitude(double latitude) {
    const double phi = std::clamp(latitude, -kMaxScaleLatitude, kMaxScaleLatitude) * kRadiansPerDegree;
    const double sine = std::sin(phi);
    const double w = 1 - kEccentricitySquared * sine * sine;
    return kRadiansPerDegree * kEquatorialRadius * (1 - kEccentricitySquared) / (w * std::sqrt(w));
}

double MapView::metresPerDegreeOfLongitude(double latitude) {
    const double phi = std::clamp(latitude, -kMaxScaleLatitude, kMaxScaleLatitude) * kRadiansPerDegree;
    const double sine = std::sin(phi);
    return kRadiansPerDegree * kEquatorialRadius * std::cos(phi) /
           std::sqrt(1 - kEccentricitySquared * sine * sine);
}

MapSpan MapView::spanForLatitudeDelta(double latitude, double latitudeDelta) const {
    // Points per metre north-south: height / (latitudeDelta × metres per degree);
    // the width then covers width / that many metres east-west.
    const double ratio = metresPerDegreeOfLatitude(latitude) / metresPerDegreeOfLongitude(latitude);
    return {latitudeDelta, latitudeDelta * ratio * _frame.size.width / _frame.size.height};
}

MapRegion MapView::regionThatFits(const MapRegion& region) const {
    if (!(_frame.size.width > 0) || !(_frame.size.height > 0)) {
        return region;
    }
    MapRegion fitted = region;
    fitted.span = spanForLatitudeDelta(region.center.latitude, region.span.latitudeDelta);
    if (fitted.span.longitudeDelta < region.span.longitudeDelta) {
        // The asked width is the wider one in metres: it governs, the height grows.
        fitted.span.latitudeDelta *= region.span.longitudeDelta / fitted.span.longitudeDelta;
        fitted.span.longitudeDelta = region.span.longitudeDelta;
    }
    return fitted;
}

void MapView::addAnnotation(MapAnnotation* annotation) {
    if (!annotation || !_annotationSet.insert(annotation).second) {
        return;
    }
    // The delegate may let go of the map.
    const lark::RetainGuard hold(this);
    _annotations.pushBack(annotation);
    // The region is unchanged, so no other view comes into or goes out of
    // sight: only the new annotation may need a view. (A list of thousands of
    // cameras is added one by one.)
    makeViewIfInSight(annotation);
    setNeedsDisplay();
}

MapAnnotationView* MapView::viewForAnnotation(MapAnnotation* annotation) const {
    auto found = _views.find(annotation);
    return found == _views.end() ? nullptr : found->second;
}

MapAnnotationView* MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto found = _reuseQueue.find(identifier);
    if (found == _reuseQueue.end() || found->second.empty()) {
        return nullptr;
    }
    MapAnnotationView* view = found->second.back();
    view->retain();
    found->second.popBack();
    view->autorelease();
    return view;
}

Vec2 MapView::convertCoordinate(const MapCoordinate& coordinate) const {
    // East or west of the centre, whichever way is shorter (across the date
    // line too).
    const double east = wrapLongitude(coordinate.longitude - _region.center.longitude);
    const double top = _region.center.latitude + _region.span.latitudeDelta / 2;
    return Vec2(float((east / _region.span.longitudeDelta + 0.5) * _frame.size.width),
                float((top - coordinate.latitude) / _region.span.latitudeDelta * _frame.size.height));
}

MapCoordinate MapView::convertPoint(const Vec2& point) const {
    MapCoordinate coordinate;
    if (_frame.size.width <= 0 || _frame.size.height <= 0) {
        return _region.center;
    }
    coordinate.longitude = wrapLongitude(_region.center.longitude - _region.span.longitudeDelta / 2 +
                                         point.x / _frame.size.width * _region.span.longitudeDelta);
    coordinate.latitude = _region.center.latitude + _region.span.latitudeDelta / 2 -
                          point.y / _frame.size.height * _region.span.latitudeDelta;
    return coordinate;
}

bool MapView::inSight(const MapAnnotation* annotation) const {
    ++_sightTests;
    const Vec2 p = convertCoordinate(annotation->getCoordinate());
    return p.x >= -kViewMargin && p.y >= -kViewMargin && p.x <= _frame.size.width + kViewMargin &&
           p.y <= _frame.size.height + kViewMargin;
}

void MapView::updateAnnotationViews() {
    // The views' hooks and the delegate may change the map (move it, add
    // annotations) or let go of it: it is held, the views leaving are taken
    // out before their hooks run, and the annotations are walked in a copy.
    const lark::RetainGuard hold(this);
    // Views of annotations gone out of sight go back to the queue first, so
    // those coming into sight can take them.
    lark::Vector<MapAnnotationView*> leaving;
    for (auto it = _views.begin(); it != _views.end();) {
        MapAnnotation* annotation = it->first;
        MapAnnotationView* view = it->second;
        if (annotation == _selected || inSight(annotation)) {
            ++it;
            continue;
        }
        _drops.erase(view);
        leaving.pushBack(view);
        view->release();
        it = _views.erase(it);
    }
    for (MapAnnotationView* view : leaving) {
        view->prepareForReuse();
        _reuseQueue[view->getReuseIdentifier()].pushBack(view);
    }
    const lark::Vector<MapAnnotation*> annotations = _annotations;
    for (MapAnnotation* annotation : annotations) {
        makeViewIfInSight(annotation);
    }
}

void MapView::makeViewIfInSight(MapAnnotation* annotation) {
    if (_views.count(annotation) || _asking.count(annotation) || !inSight(annotation)) {
        return;
    }
    // The delegate may change the map (move it, add annotations) or let go
    // of it. While it is asked, a walk it starts does not ask for this
    // annotation again; after, the annotation takes the answer only while it
    // still has no view and is still in sight.
    const lark::RetainGuard hold(this);
    lark::RefHold<MapAnnotationView> view;
    if (_delegate) {
        const lark::ChangeCount::Mark shown = _shows.mark();
        _asking.insert(annotation);
        const lark::ScopeExit asked([this, annotation] { _asking.erase(annotation); });
        view = lark::RefHold<MapAnnotationView>(_delegate->viewForAnnotation(this, annotation));
        if (_views.count(annotation) || (_shows.changedSince(shown) && !inSight(annotation))) {
            return;
        }
    }
    if (!view && dynamic_cast<MapPointAnnotation*>(annotation)) {
        // The map's own pin.
        view = lark::RefHold<MapAnnotationView>(MapPinAnnotationView::create(annotation, std::string()));
    }
    if (!view) {
        return;
    }
    view->setAnnotation(annotation);
    view->retain();
    _views[annotation] = view.get();
    auto* pin = dynamic_cast<MapPinAnnotationView*>(view.get());
    if (pin && pin->animatesDrop()) {
        _drops[view.get()] = 0.0f;
    }
}

void MapView::selectAnnotation(MapAnnotation* annotation, bool animated) {
    if (!annotation || !_annotationSet.count(annotation)) {
        return;
    }
    // The hooks below may post events whose handlers let this map go, or
    // change its annotations and its selection.
    const lark::RetainGuard hold(this);
    if (_selected && _selected != annotation) {
        deselectAnnotation(_selected, animated);
        if (_selected || !_annotationSet.count(annotation)) {
            return;
        }
    }
    _selected = annotation;
    if (MapAnnotationView* view = viewForAnnotation(annotation)) {
        view->setSelected(true, animated);
    }
    setNeedsDisplay();
}

void MapView::deselectAnnotation(MapAnnotation* annotation, bool animated) {
    if (!annotation || annotation != _selected) {
        return;
    }
    const lark::RetainGuard hold(this);
    _selected = nullptr;
    if (MapAnnotationView* view = viewForAnnotation(annotation)) {
        view->setSelected(false, animated);
    }
    updateAnnotationViews();
    setNeedsDisplay();
}

MapAnnotation* MapView::annotationAt(const Vec2& point) const {
    // Top-most first: the reverse of the drawing order.
    const std::vector<MapAnnotationView*> order = viewsInDrawingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Vec2 p = convertCoordinate((*it)->getAnnotation()->getCoordinate());
        const Vec2 head(p.x, p.y - kPinHeight);
        const bool onHead = (point - head).length() <= kPinHeadRadius + 4;
        const bool onStem = std::fabs(point.x - p.x) <= 4 && point.y >= head.y && point.y <= p.y + 2;
        if (onHead || onStem) {
            return (*it)->getAnnotation();
        }
    }
    return nullptr;
}

void MapView::click(const Vec2& point) {
    const Rect callout = calloutRect();
    if (callout.size.width > 0 && callout.containsPoint(point)) {
        return;
    }
    if (MapAnnotation* hit = annotationAt(point)) {
        selectAnnotation(hit, true);
    } else if (_selected) {
        deselectAnnotation(_selected, true);
    }
}

bool MapView::touchBegan(const Vec2& point) {
    if (_covered || point.x < 0 || point.y < 0 || point.x > _frame.size.width ||
        point.y > _frame.size.height) {
        return false;
    }
    _tracking = true;
    _panning = false;
    _panRestX = 0;
    _panRestY = 0;
    _touchGiven = lark::SeenChanges::inputMark();
    _touchStart = point;
    _touchLast = point;
    return true;
}

void MapView::touchMoved(const Vec2& point) {
    if (!_tracking) {
        return;
    }
    if (!_panning && (point - _touchStart).length() > kClickSlop && _scrollEnabled) {
        _panning = true;
    }
    // A move of the map asks the delegate, which may let go of the map.
    const lark::RetainGuard hold(this);
    if (_panning && _frame.size.width > 0 && _frame.size.height > 0) {
        // The ground follows the finger at the scale shown: the north-south
        // scale stays, the east-west span follows the centre's latitude
        // (fitting the shown region again would widen it a little each move).
        // The east-west step is taken at the latitude halfway through the
        // move, so that a drag and the same drag back return to the same place.
        double stepX = point.x - _touchLast.x, stepY = point.y - _touchLast.y;
        int pixelsX = 0, pixelsY = 0;
        if (_host) {
            // Whole pixels of the picture, the rest kept for the next move.
            const double x = stepX * _scale + _panRestX, y = stepY * _scale + _panRestY;
            pixelsX = int(std::lround(x));
            pixelsY = int(std::lround(y));
            _panRestX = x - pixelsX;
            _panRestY = y - pixelsY;
            stepX = pixelsX / double(_scale);
            stepY = pixelsY / double(_scale);
        }
        if (stepX != 0 || stepY != 0) {
            MapRegion region = _region;
            const double latitudeDelta = region.span.latitudeDelta;
            const double north = stepY / _frame.size.height * latitudeDelta;
            const MapSpan halfway = spanForLatitudeDelta(region.center.latitude + north / 2, latitudeDelta);
            region.center.longitude -= stepX / _frame.size.width * halfway.longitudeDelta;
            region.center.latitude += north;
            region.span = spanForLatitudeDelta(region.center.latitude, latitudeDelta);
            _scrollX += pixelsX;
            _scrollY += pixelsY;
            show(region, true);
        }
    }
    _touchLast = point;
}

void MapView::touchEnded(const Vec2& point) {
    if (!_tracking) {
        return;
    }
    _tracking = false;
    const bool panned = _panning || (point - _touchStart).length() > kClickSlop;
    _panning = false;
    // A tap acts on what the user saw as it began: not once a screen, a
    // dialog or a menu came or went since (the second click of a double click).
    if (!panned && lark::SeenChanges::unchangedSince(_touchGiven)) {
        click(point);
    }
}

void MapView::touchCancelled() {
    _tracking = false;
    _panning = false;
}

void MapView::setCovered(bool covered) {
    if (covered == _covered) {
        return;
    }
    _covered = covered;
    if (covered) {
        touchCancelled();
    }
    setNeedsDisplay();
    displayIfNeeded();
}

void MapView::addToHost(LKOverlayView* host, float scale) {
    removeFromSuperview();
    if (!host) {
        return;
    }
    host->retain();
    _host = host;
    _scale = scale > 0 ? scale : 1.0f;
    _host->setTouchHandler(
        [this](LKOverlayView* view, LKOverlayView::TouchPhase phase, const Vec2& location) {
            const Vec2 point = location - view->getFrame().origin - _frame.origin;
            switch (phase) {
            case LKOverlayView::TouchPhase::Began:
                return touchBegan(point);
            case LKOverlayView::TouchPhase::Moved:
                touchMoved(point);
                return true;
            case LKOverlayView::TouchPhase::Ended: {
                const lark::RetainGuard hold(this);
                touchEnded(point);
                return true;
            }
            case LKOverlayView::TouchPhase::Cancelled:
                touchCancelled();
                return true;
            }
            return false;
        });
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    scheduler->retain();
    _scheduler = scheduler;
    _scheduler->scheduleEveryFrame([this](float dt) { step(dt); }, this, 0, false);
    _host->setPaintHandler(
        [this](LKOverlayView*, const LKOverlayView::PaintArea& area, uint8_t* pixels, size_t stride) {
            paint({area.x, area.y, area.width, area.height}, pixels, stride);
        });
    _pictureWide = 0;
    _pictureHigh = 0;
    _scrollX = 0;
    _scrollY = 0;
    _painted = MapPicture();
    setNeedsDisplay();
}

void MapView::removeFromSuperview() {
    _drops.clear();
    if (_scheduler) {
        _scheduler->unscheduleUpdate(this);
        _scheduler->release();
        _scheduler = nullptr;
    }
    if (_host) {
        _host->setTouchHandler(nullptr);
        _host->setPaintHandler(nullptr);
        _host->release();
        _host = nullptr;
    }
    _tracking = false;
    _panning = false;
}

const MapCanvas::Bitmap& MapView::text(const std::string& content, float points, int r, int g, int b) {
    const int pixels = std::max(1, int(std::lround(points * _scale)));
    const std::string key = std::to_string(pixels) + "/" + std::to_string(r) + "," + std::to_string(g) + "," +
                            std::to_string(b) + "/" + content;
    auto found = _texts.find(key);
    if (found != _texts.end()) {
        return found->second;
    }
    MapCanvas::Bitmap bitmap;
    lark::TextStyle style;
    style.fontName = kLabelFont;
    style.fontSize = pixels;
    style.hAlignment = lark::TextHAlignment::LEFT;
    style.fillColor = lark::Color3B(uint8_t(r), uint8_t(g), uint8_t(b));
    lark::Data data = lark::Device::renderTextToBitmap(content.c_str(), style, 0x11, bitmap.width,
                                                       bitmap.height, bitmap.premultiplied);
    if (data.isEmpty()) {
        bitmap.width = 0;
        bitmap.height = 0;
    } else {
        bitmap.rgba.assign(data.getBytes(), data.getBytes() + data.getSize());
    }
    return _texts.emplace(key, std::move(bitmap)).first->second;
}

Rect MapView::calloutRect() const {
    MapAnnotationView* view = _selected ? viewForAnnotation(_selected) : nullptr;
    if (!view || !view->isSelected() || !view->canShowCallout()) {
        return Rect();
    }
    auto* self = const_cast<MapView*>(this);
    const MapCanvas::Bitmap& title = self->text(_selected->getTitle(), 15, 40, 40, 40);
    const MapCanvas::Bitmap& subtitle = self->text(_selected->getSubtitle(), 11, 115, 115, 115);
    const float width = std::max(title.width, subtitle.width) / _scale + 24;
    const float height = (title.height + subtitle.height) / _scale + 20;
    const Vec2 p = convertCoordinate(_selected->getCoordinate());
    float x = p.x - width / 2;
    x = std::max(4.0f, std::min(x, _frame.size.width - 4 - width));
    const float bottom = p.y - kPinHeight - kPinHeadRadius - 10;
    return Rect(x, bottom - height, width, height);
}

void MapView::step(float dt) {
    if (!_drops.empty()) {
        for (auto it = _drops.begin(); it != _drops.end();) {
            it->second += std::max(dt, 0.0f);
            it = it->second >= kDropSeconds ? _drops.erase(it) : std::next(it);
        }
        setNeedsDisplay();
    }
    displayIfNeeded();
}

MapCanvas::Area MapView::mapArea() const {
    return {int(std::lround(_frame.origin.x * _scale)), int(std::lround(_frame.origin.y * _scale)),
            int(std::ceil(_frame.size.width * _scale - 0.01f)),
            int(std::ceil(_frame.size.height * _scale - 0.01f))};
}

void MapView::displayIfNeeded() {
    if (!_host) {
        return;
    }
    const lark::Size hostPoints = _host->getFrame().size;
    const int width = int(std::ceil(hostPoints.width * _scale - 0.01f));
    const int height = int(std::ceil(hostPoints.height * _scale - 0.01f));
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool resized = width != _pictureWide || height != _pictureHigh;
    if (!_needsDisplay && !resized) {
        return;
    }
    MapPicture next = picture();
    const MapCanvas::Area map = mapArea();
    if (resized) {
        // A new size: all of it is painted.
        if (!_host->setPictureSize(width, height)) {
            lark::log("MapView: the map's picture of %d x %d cannot be shown", width, height);
            return;
        }
        _pictureWide = width;
        _pictureHigh = height;
    } else if (_paintAll || ((_scrollX || _scrollY) && !(map == MapCanvas::Area{0, 0, width, height}))) {
        // Moved otherwise than by a pan, or a pan of a map that does not fill
        // the picture (which the host cannot scroll alone).
        _host->setNeedsDisplayInArea({map.x, map.y, map.width, map.height});
    } else {
        if (_scrollX || _scrollY) {
            _host->scrollContent(_scrollX, _scrollY);
        }
        // A few areas: the host adds what the scroll brings into view.
        std::vector<MapCanvas::Area> changed = next.changesFrom(_painted, _scrollX, _scrollY);
        coalesce(changed, kMostMarks);
        for (const MapCanvas::Area& area : changed) {
            _host->setNeedsDisplayInArea({map.x + area.x, map.y + area.y, area.width, area.height});
        }
    }
    _painted = std::move(next);
    _gridLabels.clear();
    for (const MapPicture::Label& label : _painted.labels) {
        _gridLabels.push_back(label.text);
    }
    _needsDisplay = false;
    _paintAll = false;
    _scrollX = 0;
    _scrollY = 0;
    ++_drawCount;
}

void MapView::paint(const MapCanvas::Area& area, uint8_t* pixels, size_t stride) {
    // The host's picture outside the map stays clear.
    const MapCanvas::Area map = mapArea();
    const MapCanvas::Area inside = area.intersection(map);
    for (int y = area.y; y < area.y + area.height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y - area.y) * stride;
        if (inside.empty() || y < inside.y || y >= inside.y + inside.height) {
            std::memset(row, 0, static_cast<size_t>(area.width) * 4);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(inside.x - area.x) * 4);
        const int right = inside.x + inside.width;
        std::memset(row + static_cast<size_t>(right - area.x) * 4, 0,
                    static_cast<size_t>(area.x + area.width - right) * 4);
    }
    if (!inside.empty()) {
        MapCanvas canvas(pixels + static_cast<size_t>(inside.y - area.y) * stride +
                             static_cast<size_t>(inside.x - area.x) * 4,
                         stride, {inside.x - map.x, inside.y - map.y, inside.width, inside.height});
        _painted.paint(canvas);
    }
    _paintedPixels += static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
}

std::vector<MapAnnotationView*> MapView::viewsInDrawingOrder() const {
    // Pins lower on the map stand in front; the selected one in front of all.
    std::vector<MapAnnotationView*> order;
    for (MapAnnotation* annotation : _annotations) {
        if (MapAnnotationView* view = viewForAnnotation(annotation)) {
            order.push_back(view);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](const MapAnnotationView* a, const MapAnnotationView* b) {
                         const bool aSelected = a->getAnnotation() == _selected,
                                    bSelected = b->getAnnotation() == _selected;
                         if (aSelected != bSelected) {
                             return bSelected;
                         }
                         // North first, as their points lie from the top down.
                         return a->getAnnotation()->getCoordinate().latitude >
                                b->getAnnotation()->getCoordinate().latitude;
                     });
    return order;
}

MapPicture MapView::picture() {
    MapPicture picture;
    const MapCanvas::Area map = mapArea();
    const float s = _scale;
    picture.width = map.width;
    picture.height = map.height;
    picture.scale = s;
    picture.covered = _covered;
    addGrid(picture);
    for (const MapAnnotationView* view : viewsInDrawingOrder()) {
        const auto* pin = dynamic_cast<const MapPinAnnotationView*>(view);
        const Vec2 p = convertCoordinate(view->getAnnotation()->getCoordinate());
        MapPicture::Pin item;
        item.id = view;
        item.x = MapPicture::place(p.x * s);
        item.ground = MapPicture::place(p.y * s);
        item.y = item.ground;
        // Falling, speeding up, onto its place.
        auto drop = _drops.find(view);
        if (drop != _drops.end()) {
            const float t = std::clamp(drop->second / kDropSeconds, 0.0f, 1.0f);
            item.y = MapPicture::place(p.y * s - kDropHeight * (1 - t * t) * s);
        }
        item.colour = pin ? pin->getPinColor() : MapPinAnnotationView::Red;
        item.selected = view->getAnnotation() == _selected;
        picture.pins.push_back(item);
    }
    const Rect box = calloutRect();
    if (box.size.width > 0) {
        picture.callout.x = MapPicture::place(box.origin.x * s);
        picture.callout.y = MapPicture::place(box.origin.y * s);
        picture.callout.width = MapPicture::place(box.size.width * s);
        picture.callout.height = MapPicture::place(box.size.height * s);
        picture.callout.tipX = MapPicture::place(convertCoordinate(_selected->getCoordinate()).x * s);
        picture.callout.title = &text(_selected->getTitle(), 15, 40, 40, 40);
        picture.callout.subtitle = &text(_selected->getSubtitle(), 11, 115, 115, 115);
    }
    return picture;
}

void MapView::addGrid(MapPicture& picture) {
    // One step both ways while the longer axis keeps a readable number of
    // lines: cells of round degrees, nearly square on the ground.
    const float s = _scale;
    const double latSpan = _region.span.latitudeDelta, lngSpan = _region.span.longitudeDelta;
    const double common = gridStep(std::min(latSpan, lngSpan));
    const bool shared = std::max(latSpan, lngSpan) / common <= 30;
    const double latStep = shared ? common : gridStep(latSpan);
    const double lngStep = shared ? common : gridStep(lngSpan);
    const double top = _region.center.latitude + _region.span.latitudeDelta / 2;
    const double bottom = _region.center.latitude - _region.span.latitudeDelta / 2;
    const double left = _region.center.longitude - _region.span.longitudeDelta / 2;
    const double right = _region.center.longitude + _region.span.longitudeDelta / 2;
    const int latDecimals = std::clamp(int(std::ceil(-std::log10(latStep * 5) - 1e-9)), 0, 6);
    const int lngDecimals = std::clamp(int(std::ceil(-std::log10(lngStep * 5) - 1e-9)), 0, 6);
    const int height = picture.height;
    const int minorWidth = std::max(1, int(std::lround(s)));
    const int majorWidth = std::max(2, int(std::lround(2 * s)));

    // Every fifth line is a major one and carries its degrees.
    struct Label {
        std::string text;
        int x, y; // top-left corner in pixels
    };
    std::vector<Label> labels;
    for (long long i = (long long)std::ceil(bottom / latStep); i * latStep <= top; ++i) {
        const bool major = i % 5 == 0;
        const int y = int(std::lround(convertCoordinate({i * latStep, left}).y * s));
        const int w = major ? majorWidth : minorWidth;
        picture.latitudes.push_back({y - w / 2, w, major});
        if (major) {
            labels.push_back({degreesLabel(i * latStep, latDecimals, 'N', 'S'), int(5 * s), y - int(15 * s)});
        }
    }
    for (long long i = (long long)std::ceil(left / lngStep); i * lngStep <= right; ++i) {
        const bool major = i % 5 == 0;
        const int x = int(std::lround((i * lngStep - left) / lngSpan * _frame.size.width * s));
        const int w = major ? majorWidth : minorWidth;
        picture.longitudes.push_back({x - w / 2, w, major});
        if (major) {
            // The line's own longitude: past the date line the degrees run
            // back down from 180.
            labels.push_back({degreesLabel(wrapLongitude(i * lngStep), lngDecimals, 'E', 'W'), x + int(4 * s),
                              height - int(17 * s)});
        }
    }
    // The labels over the lines, each on a soft patch of ground; a label that
    // would cover one placed before it (a longitude's over the bottom
    // latitude's, near the left edge) is left out.
    std::vector<Rect> placed;
    for (const Label& label : labels) {
        const MapCanvas::Bitmap& bitmap = text(label.text, 10, 112, 122, 110);
        if (bitmap.width <= 0) {
            continue;
        }
        const Rect patch(float(label.x) - 2 * s, float(label.y) - 1 * s, bitmap.width + 4 * s,
                         bitmap.height + 2 * s);
        if (std::any_of(placed.begin(), placed.end(),
                        [&patch](const Rect& r) { return r.intersectsRect(patch); })) {
            continue;
        }
        placed.push_back(patch);
        picture.labels.push_back({label.text, &bitmap, label.x, label.y});
    }
}
