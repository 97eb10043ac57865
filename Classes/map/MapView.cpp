#include "map/MapView.h"

#include "map/MapAnnotation.h"
#include "map/MapAnnotationView.h"
#include "map/MapCanvas.h"
#include "map/MapPinAnnotationView.h"
#include "map/MapPointAnnotation.h"
#include "map/MapViewDelegate.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "platform/Device.h"
#include "platform/LKOverlayView.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

using lark::LKOverlayView;
using lark::Rect;
using lark::Vec2;

namespace {

const char* const kLabelFont = "Arial";

// The WGS 84 ellipsoid, and the latitude beyond which a degree of longitude
// is taken as its length at that latitude (it shrinks to nothing at a pole).
constexpr double kEquatorialRadius = 6378137.0;
constexpr double kEccentricitySquared = 6.69437999014e-3;
constexpr double kMaxScaleLatitude = 89.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// Colours of the map.
const MapCanvas::Color kLand = MapCanvas::rgb(236, 240, 232);
const MapCanvas::Color kMinorGrid = MapCanvas::rgb(218, 224, 213);
const MapCanvas::Color kMajorGrid = MapCanvas::rgb(190, 200, 186);
const MapCanvas::Color kLabelGround = MapCanvas::rgb(236, 240, 232, 0.85f);
const MapCanvas::Color kFrameEdge = MapCanvas::rgb(170, 180, 166);
const MapCanvas::Color kShadow = MapCanvas::rgb(0, 0, 0, 0.22f);
const MapCanvas::Color kStem = MapCanvas::rgb(85, 85, 90);
const MapCanvas::Color kHighlight = MapCanvas::rgb(255, 255, 255, 0.65f);
const MapCanvas::Color kCalloutFill = MapCanvas::rgb(255, 255, 255);
const MapCanvas::Color kCalloutEdge = MapCanvas::rgb(0, 0, 0, 0.16f);
// What a dialog lays over everything under it.
const MapCanvas::Color kDialogDim = MapCanvas::rgb(0, 0, 0, 100 / 255.0f);

struct PinColours {
    MapCanvas::Color fill;
    MapCanvas::Color rim;
};

PinColours pinColours(int colour) {
    switch (colour) {
    case MapPinAnnotationView::Green:
        return {MapCanvas::rgb(46, 160, 90), MapCanvas::rgb(28, 108, 58)};
    case MapPinAnnotationView::Purple:
        return {MapCanvas::rgb(142, 68, 173), MapCanvas::rgb(98, 40, 128)};
    default:
        return {MapCanvas::rgb(220, 53, 69), MapCanvas::rgb(158, 30, 42)};
    }
}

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

void MapView::show(const MapRegion& region) {
    // The views' hooks and the delegate may let go of the map.
    const lark::RetainGuard hold(this);
    _shows.note();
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
        const Vec2 step = point - _touchLast;
        MapRegion region = _region;
        const double latitudeDelta = region.span.latitudeDelta;
        const double north = step.y / _frame.size.height * latitudeDelta;
        const MapSpan halfway = spanForLatitudeDelta(region.center.latitude + north / 2, latitudeDelta);
        region.center.longitude -= step.x / _frame.size.width * halfway.longitudeDelta;
        region.center.latitude += north;
        region.span = spanForLatitudeDelta(region.center.latitude, latitudeDelta);
        show(region);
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
    if (!panned) {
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
    _drawnSize = lark::Size();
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
        _host->release();
        _host = nullptr;
    }
    _tracking = false;
    _panning = false;
}

const MapView::TextBitmap& MapView::text(const std::string& content, float points, int r, int g, int b) {
    const int pixels = std::max(1, int(std::lround(points * _scale)));
    const std::string key = std::to_string(pixels) + "/" + std::to_string(r) + "," + std::to_string(g) + "," +
                            std::to_string(b) + "/" + content;
    auto found = _texts.find(key);
    if (found != _texts.end()) {
        return found->second;
    }
    TextBitmap bitmap;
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
    const TextBitmap& title = self->text(_selected->getTitle(), 15, 40, 40, 40);
    const TextBitmap& subtitle = self->text(_selected->getSubtitle(), 11, 115, 115, 115);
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
    if (!_needsDisplay && _drawnSize.width == width && _drawnSize.height == height) {
        return;
    }
    // The map in its own pixels, then placed at its frame in the host's
    // picture; the rest of the host stays clear.
    const int mapWidth = int(std::ceil(_frame.size.width * _scale - 0.01f));
    const int mapHeight = int(std::ceil(_frame.size.height * _scale - 0.01f));
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4, 0);
    if (mapWidth > 0 && mapHeight > 0) {
        MapCanvas canvas(mapWidth, mapHeight);
        draw(canvas, _scale);
        const std::vector<uint8_t> map = canvas.toRGBA();
        const int left = int(std::lround(_frame.origin.x * _scale));
        const int top = int(std::lround(_frame.origin.y * _scale));
        for (int row = 0; row < mapHeight; ++row) {
            const int y = top + row;
            if (y < 0 || y >= height) {
                continue;
            }
            const int from = std::max(0, -left);
            const int to = std::min(mapWidth, width - left);
            if (from >= to) {
                continue;
            }
            std::copy(map.begin() + (static_cast<size_t>(row) * mapWidth + from) * 4,
                      map.begin() + (static_cast<size_t>(row) * mapWidth + to) * 4,
                      picture.begin() + (static_cast<size_t>(y) * width + left + from) * 4);
        }
    }
    if (!_host->setPixels(picture.data(), picture.size(), width, height)) {
        lark::log("MapView: the map's picture of %d x %d cannot be shown", width, height);
    }
    _needsDisplay = false;
    _drawnSize = lark::Size(float(width), float(height));
    ++_drawCount;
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
                         return convertCoordinate(a->getAnnotation()->getCoordinate()).y <
                                convertCoordinate(b->getAnnotation()->getCoordinate()).y;
                     });
    return order;
}

void MapView::draw(MapCanvas& canvas, float s) {
    canvas.clear(kLand);
    drawGrid(canvas, s);
    for (const MapAnnotationView* view : viewsInDrawingOrder()) {
        drawPin(canvas, s, view);
    }
    drawCallout(canvas, s);
    canvas.fillRect(0, 0, canvas.width(), 1, kFrameEdge);
    canvas.fillRect(0, canvas.height() - 1, canvas.width(), canvas.height(), kFrameEdge);
    if (_covered) {
        canvas.fillRect(0, 0, canvas.width(), canvas.height(), kDialogDim);
    }
}

void MapView::drawGrid(MapCanvas& canvas, float s) {
    // One step both ways while the longer axis keeps a readable number of
    // lines: cells of round degrees, nearly square on the ground.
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
    const int width = canvas.width(), height = canvas.height();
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
        canvas.fillRect(0, y - w / 2, width, y - w / 2 + w, major ? kMajorGrid : kMinorGrid);
        if (major) {
            labels.push_back({degreesLabel(i * latStep, latDecimals, 'N', 'S'), int(5 * s), y - int(15 * s)});
        }
    }
    for (long long i = (long long)std::ceil(left / lngStep); i * lngStep <= right; ++i) {
        const bool major = i % 5 == 0;
        const int x = int(std::lround((i * lngStep - left) / lngSpan * _frame.size.width * s));
        const int w = major ? majorWidth : minorWidth;
        canvas.fillRect(x - w / 2, 0, x - w / 2 + w, height, major ? kMajorGrid : kMinorGrid);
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
    _gridLabels.clear();
    for (const Label& label : labels) {
        const TextBitmap& bitmap = text(label.text, 10, 112, 122, 110);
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
        _gridLabels.push_back(label.text);
        canvas.fillRoundedRect(patch.origin.x, patch.origin.y, patch.size.width, patch.size.height, 3 * s,
                               kLabelGround);
        canvas.drawBitmap(bitmap.rgba.data(), bitmap.width, bitmap.height, bitmap.premultiplied, label.x,
                          label.y);
    }
}

void MapView::drawPin(MapCanvas& canvas, float s, const MapAnnotationView* view) {
    const auto* pin = dynamic_cast<const MapPinAnnotationView*>(view);
    const PinColours colours = pinColours(pin ? pin->getPinColor() : MapPinAnnotationView::Red);
    const Vec2 p = convertCoordinate(view->getAnnotation()->getCoordinate());
    const float x = p.x * s;
    float y = p.y * s;
    // The shadow waits on the ground while the pin falls (speeding up) onto it.
    canvas.fillEllipse(x + 3 * s, y, 6 * s, 2.2f * s, kShadow);
    auto drop = _drops.find(view);
    if (drop != _drops.end()) {
        const float t = std::clamp(drop->second / kDropSeconds, 0.0f, 1.0f);
        y -= kDropHeight * (1 - t * t) * s;
    }
    const float headY = y - kPinHeight * s;
    canvas.fillLine(x, y, x, headY, 2.2f * s, kStem);
    canvas.fillCircle(x + 1 * s, headY + 1.5f * s, kPinHeadRadius * s, kShadow);
    canvas.fillCircle(x, headY, kPinHeadRadius * s, colours.rim);
    canvas.fillCircle(x, headY, (kPinHeadRadius - 1.4f) * s, colours.fill);
    canvas.fillCircle(x - 2.6f * s, headY - 2.6f * s, 2.4f * s, kHighlight);
}

void MapView::drawCallout(MapCanvas& canvas, float s) {
    const Rect box = calloutRect();
    if (box.size.width <= 0) {
        return;
    }
    const Vec2 p = convertCoordinate(_selected->getCoordinate());
    const float x = box.origin.x * s, y = box.origin.y * s;
    const float w = box.size.width * s, h = box.size.height * s;
    const float radius = 8 * s;
    // The arrow's tip points at the pin's head; its base stays within the box's straight edge.
    const float tipX = p.x * s;
    const float baseX = std::clamp(tipX, x + radius + 8 * s, x + w - radius - 8 * s);
    const float baseY = y + h - 1;
    const float tipY = y + h + 8 * s;

    canvas.fillRoundedRect(x - 1, y + 1.5f * s, w + 2, h + 2, radius + 1, kShadow);
    canvas.fillTriangle(baseX - 9 * s, baseY + 1.5f * s, baseX + 9 * s, baseY + 1.5f * s, tipX + 1 * s,
                        tipY + 1.5f * s, kShadow);
    canvas.fillRoundedRect(x - 1, y - 1, w + 2, h + 2, radius + 1, kCalloutEdge);
    canvas.fillRoundedRect(x, y, w, h, radius, kCalloutFill);
    canvas.fillTriangle(baseX - 8 * s, baseY, baseX + 8 * s, baseY, tipX, tipY, kCalloutFill);

    const TextBitmap& title = text(_selected->getTitle(), 15, 40, 40, 40);
    const TextBitmap& subtitle = text(_selected->getSubtitle(), 11, 115, 115, 115);
    const int left = int(std::lround(x + 12 * s));
    const int top = int(std::lround(y + 9 * s));
    canvas.drawBitmap(title.rgba.data(), title.width, title.height, title.premultiplied, left, top);
    canvas.drawBitmap(subtitle.rgba.data(), subtitle.width, subtitle.height, subtitle.premultiplied, left,
                      top + title.height + int(std::lround(2 * s)));
}
