/*
 * Paints the map picture that MapPicture describes onto a MapCanvas, and finds which pixel areas
 * differ between two such pictures. The helpers pinShape and calloutShape turn a pin or the
 * callout into pixel geometry. The bounds methods and paint both use them, so a measured area
 * covers what is drawn. paint draws in a fixed order: ground, latitude lines, longitude lines,
 * labels, pins, callout, frame edges, then the dialog dim; anything whose bounds miss the canvas
 * is skipped. changesFrom weighs a picture against the previous one shifted by the pan and returns
 * areas clipped to the picture.
 */
#include "map/MapPicture.h"

#include "map/MapPinAnnotationView.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace {

using Area = MapCanvas::Area;
using Color = MapCanvas::Color;

// Colours of the map.
const Color kLand = MapCanvas::rgb(236, 240, 232);
const Color kMinorGrid = MapCanvas::rgb(218, 224, 213);
const Color kMajorGrid = MapCanvas::rgb(190, 200, 186);
const Color kLabelGround = MapCanvas::rgb(236, 240, 232, 0.85f);
const Color kFrameEdge = MapCanvas::rgb(170, 180, 166);
const Color kShadow = MapCanvas::rgb(0, 0, 0, 0.22f);
const Color kStem = MapCanvas::rgb(85, 85, 90);
const Color kHighlight = MapCanvas::rgb(255, 255, 255, 0.65f);
const Color kCalloutFill = MapCanvas::rgb(255, 255, 255);
const Color kCalloutEdge = MapCanvas::rgb(0, 0, 0, 0.16f);
// What a dialog lays over everything under it.
const Color kDialogDim = MapCanvas::rgb(0, 0, 0, 100 / 255.0f);

// A pin head's two colours: the rim is the full disc, and the fill is the smaller disc drawn over
// it.
struct PinColours {
    Color fill;
    Color rim;
};

// Any colour value other than Green or Purple, Red included, takes the red pair.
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

// Where each part of a pin stands, in pixels.
struct PinShape {
    float shadowX, shadowY, shadowRx, shadowRy;
    float headX, headY, headShadowX, headShadowY, radius, fillRadius;
    float highlightX, highlightY, highlightRadius;
    float stemWidth;
};

// Offsets are in points and are multiplied by s, the pixels per point; for s = 2 and a pin at y =
// 200, the head centre lies at 200 - 48 = 152, with radius 16 and fill radius 13.2.
PinShape pinShape(const MapPicture::Pin& pin, float s) {
    PinShape shape{};
    // The shadow waits on the ground while the pin falls onto it.
    shape.shadowX = pin.x + 3 * s;
    // The shadow is placed at ground rather than y, so it stays put while the foot falls.
    shape.shadowY = pin.ground;
    shape.shadowRx = 6 * s;
    shape.shadowRy = 2.2f * s;
    shape.headX = pin.x;
    shape.headY = pin.y - MapPicture::kPinHeight * s;
    shape.headShadowX = pin.x + 1 * s;
    shape.headShadowY = shape.headY + 1.5f * s;
    shape.radius = MapPicture::kPinHeadRadius * s;
    // The fill is 1.4 points smaller than the rim disc, so the rim shows as a ring around it.
    shape.fillRadius = (MapPicture::kPinHeadRadius - 1.4f) * s;
    shape.highlightX = pin.x - 2.6f * s;
    shape.highlightY = shape.headY - 2.6f * s;
    shape.highlightRadius = 2.4f * s;
    shape.stemWidth = 2.2f * s;
    return shape;
}

// Where each part of the callout stands, in pixels.
struct CalloutShape {
    float x, y, w, h, radius;
    float tipX, tipY, baseX, baseY;
    float shadowDrop;
    float arrowHalf, shadowArrowHalf;
    int textLeft, titleTop, subtitleTop;
};

// The callout's box and tip are already in pixels; only its corner, arrow and text offsets scale
// with s.
CalloutShape calloutShape(const MapPicture::Callout& callout, float s) {
    CalloutShape shape{};
    shape.x = callout.x;
    shape.y = callout.y;
    shape.w = callout.width;
    shape.h = callout.height;
    shape.radius = 8 * s;
    // The arrow's tip points at the pin's head; its base stays within the box's straight edge.
    shape.tipX = callout.tipX;
    // The arrow base keeps radius + 8 points from each side of the box, so the arrow's 8-point
    // half-width never crosses a rounded corner. For s = 1, x = 10 and w = 100, the base stays in
    // [26, 94], so a tip at 5 gets a base at 26.
    shape.baseX =
        std::clamp(shape.tipX, shape.x + shape.radius + 8 * s, shape.x + shape.w - shape.radius - 8 * s);
    // The base sits on the box's last row, so the arrow overlaps the box edge.
    shape.baseY = shape.y + shape.h - 1;
    shape.tipY = shape.y + shape.h + 8 * s;
    shape.shadowDrop = 1.5f * s;
    shape.arrowHalf = 8 * s;
    shape.shadowArrowHalf = 9 * s;
    shape.textLeft = int(std::lround(shape.x + 12 * s));
    shape.titleTop = int(std::lround(shape.y + 9 * s));
    // The subtitle starts 2 points below the title's bottom, or 2 points below the title's top
    // when there is no title.
    shape.subtitleTop =
        shape.titleTop + (callout.title ? callout.title->height : 0) + int(std::lround(2 * s));
    return shape;
}

// The lines' rows (or columns) that are in one list and not in the other:
// those of `before` moved by `shift`.
template <typename Mark>
void differentLines(const std::vector<MapPicture::Line>& before, int shift,
                    const std::vector<MapPicture::Line>& after, Mark mark) {
    using Key = std::tuple<int, int, bool>;
    // Each line becomes a key (from, width, major), with the old list's from shifted by the pan.
    // After both lists are sorted, their symmetric difference keeps only lines found in one list.
    // A line that changed width or kind is reported twice: its old rows and its new rows.
    std::vector<Key> old, now;
    for (const MapPicture::Line& line : before) {
        // Example: an old line at 40 with a shift of 5 becomes 45; if the new list also has 45
        // with the same width and kind, nothing is marked.
        old.emplace_back(line.from + shift, line.width, line.major);
    }
    for (const MapPicture::Line& line : after) {
        now.emplace_back(line.from, line.width, line.major);
    }
    std::sort(old.begin(), old.end());
    std::sort(now.begin(), now.end());
    std::vector<Key> changed;
    std::set_symmetric_difference(old.begin(), old.end(), now.begin(), now.end(),
                                  std::back_inserter(changed));
    for (const Key& key : changed) {
        mark(std::get<0>(key), std::get<1>(key));
    }
}

} // namespace

// The union of the text's rectangle and its patch, which extends 2 points past each side and 1
// point above and below. For s = 1 and a 10×12 bitmap at (5, 20), the patch is 14×14 at (3, 19).
// Without a bitmap both sizes are zero.
Area MapPicture::labelBounds(const Label& label) const {
    const float s = scale;
    const int w = label.bitmap ? label.bitmap->width : 0, h = label.bitmap ? label.bitmap->height : 0;
    const Area patch =
        MapCanvas::roundedRectBounds(float(label.x) - 2 * s, float(label.y) - 1 * s, w + 4 * s, h + 2 * s);
    return patch.unite({label.x, label.y, w, h});
}

// Unites every part that paint draws for a pin, so a marked area covers each pixel the pin
// touches.
Area MapPicture::pinBounds(const Pin& pin) const {
    const PinShape p = pinShape(pin, scale);
    return MapCanvas::ellipseBounds(p.shadowX, p.shadowY, p.shadowRx, p.shadowRy)
        .unite(MapCanvas::lineBounds(pin.x, pin.y, pin.x, p.headY, p.stemWidth))
        .unite(MapCanvas::ellipseBounds(p.headShadowX, p.headShadowY, p.radius, p.radius))
        .unite(MapCanvas::ellipseBounds(p.headX, p.headY, p.radius, p.radius))
        .unite(MapCanvas::ellipseBounds(p.highlightX, p.highlightY, p.highlightRadius, p.highlightRadius));
}

// Empty when the callout is not shown; otherwise it covers the shadow box, the edge box, both
// arrows and both texts, matching paint step by step.
Area MapPicture::calloutBounds() const {
    if (!callout.shown()) {
        return {};
    }
    const CalloutShape c = calloutShape(callout, scale);
    Area bounds = MapCanvas::roundedRectBounds(c.x - 1, c.y + c.shadowDrop, c.w + 2, c.h + 2)
                      .unite(MapCanvas::roundedRectBounds(c.x - 1, c.y - 1, c.w + 2, c.h + 2))
                      .unite(MapCanvas::triangleBounds(c.baseX - c.shadowArrowHalf, c.baseY + c.shadowDrop,
                                                       c.baseX + c.shadowArrowHalf, c.baseY + c.shadowDrop,
                                                       c.tipX + 1 * scale, c.tipY + c.shadowDrop))
                      .unite(MapCanvas::triangleBounds(c.baseX - c.arrowHalf, c.baseY, c.baseX + c.arrowHalf,
                                                       c.baseY, c.tipX, c.tipY));
    if (callout.title) {
        bounds = bounds.unite({c.textLeft, c.titleTop, callout.title->width, callout.title->height});
    }
    if (callout.subtitle) {
        bounds = bounds.unite({c.textLeft, c.subtitleTop, callout.subtitle->width, callout.subtitle->height});
    }
    return bounds;
}

// Later steps draw over earlier ones: labels over grid lines, pins over labels, the callout over
// pins, and the dim over everything.
void MapPicture::paint(MapCanvas& canvas) const {
    const Area area = canvas.area();
    const float s = scale;
    canvas.clear(kLand);
    // Lines run the full width or height of the canvas area, so they need no bounds test.
    for (const Line& line : latitudes) {
        canvas.fillRect(area.x, line.from, area.x + area.width, line.from + line.width,
                        line.major ? kMajorGrid : kMinorGrid);
    }
    for (const Line& line : longitudes) {
        canvas.fillRect(line.from, area.y, line.from + line.width, area.y + area.height,
                        line.major ? kMajorGrid : kMinorGrid);
    }
    for (const Label& label : labels) {
        // A label without a bitmap is never painted.
        if (!label.bitmap || labelBounds(label).intersection(area).empty()) {
            continue;
        }
        canvas.fillRoundedRect(float(label.x) - 2 * s, float(label.y) - 1 * s, label.bitmap->width + 4 * s,
                               label.bitmap->height + 2 * s, 3 * s, kLabelGround);
        canvas.drawBitmap(*label.bitmap, label.x, label.y);
    }
    // Pins are drawn in list order, so later pins cover earlier ones.
    for (const Pin& pin : pins) {
        if (pinBounds(pin).intersection(area).empty()) {
            continue;
        }
        const PinShape p = pinShape(pin, s);
        const PinColours colours = pinColours(pin.colour);
        canvas.fillEllipse(p.shadowX, p.shadowY, p.shadowRx, p.shadowRy, kShadow);
        canvas.fillLine(pin.x, pin.y, pin.x, p.headY, p.stemWidth, kStem);
        canvas.fillCircle(p.headShadowX, p.headShadowY, p.radius, kShadow);
        // The rim disc and then the smaller fill disc leave a ring of rim colour.
        canvas.fillCircle(p.headX, p.headY, p.radius, colours.rim);
        canvas.fillCircle(p.headX, p.headY, p.fillRadius, colours.fill);
        canvas.fillCircle(p.highlightX, p.highlightY, p.highlightRadius, kHighlight);
    }
    if (callout.shown() && !calloutBounds().intersection(area).empty()) {
        const CalloutShape c = calloutShape(callout, s);
        canvas.fillRoundedRect(c.x - 1, c.y + c.shadowDrop, c.w + 2, c.h + 2, c.radius + 1, kShadow);
        canvas.fillTriangle(c.baseX - c.shadowArrowHalf, c.baseY + c.shadowDrop, c.baseX + c.shadowArrowHalf,
                            c.baseY + c.shadowDrop, c.tipX + 1 * s, c.tipY + c.shadowDrop, kShadow);
        canvas.fillRoundedRect(c.x - 1, c.y - 1, c.w + 2, c.h + 2, c.radius + 1, kCalloutEdge);
        canvas.fillRoundedRect(c.x, c.y, c.w, c.h, c.radius, kCalloutFill);
        canvas.fillTriangle(c.baseX - c.arrowHalf, c.baseY, c.baseX + c.arrowHalf, c.baseY, c.tipX, c.tipY,
                            kCalloutFill);
        if (callout.title) {
            canvas.drawBitmap(*callout.title, c.textLeft, c.titleTop);
        }
        if (callout.subtitle) {
            canvas.drawBitmap(*callout.subtitle, c.textLeft, c.subtitleTop);
        }
    }
    // The frame edges are drawn at fixed rows of the picture, not moved with the content.
    canvas.fillRect(0, 0, width, 1, kFrameEdge);
    canvas.fillRect(0, height - 1, width, height, kFrameEdge);
    if (covered) {
        canvas.fillRect(0, 0, width, height, kDialogDim);
    }
}

// A change of size, scale or dim repaints the whole picture, because nothing from the old one can
// be reused.
std::vector<Area> MapPicture::changesFrom(const MapPicture& before, int dx, int dy) const {
    const Area all = bounds();
    if (width != before.width || height != before.height || scale != before.scale ||
        covered != before.covered) {
        return {all};
    }
    std::vector<Area> changed;
    // Clips each area to the picture and drops empty ones; the returned areas may overlap or
    // repeat.
    const auto mark = [&changed, &all](const Area& area) {
        const Area inside = area.intersection(all);
        if (!inside.empty()) {
            changed.push_back(inside);
        }
    };
    // Moves an area from the old picture's coordinates into this one's.
    const auto moved = [dx, dy](Area area) {
        area.x += dx;
        area.y += dy;
        return area;
    };

    // The frame's edges stay where they are while what lies under them moves.
    if (dy != 0) {
        // For each edge row, the old edge carried by the scroll and the fixed row holding
        // scrolled-in content both repaint. With dy = 3 and height 100, rows 3, 0 and 99 are
        // marked; 102 falls outside and is dropped.
        for (int row : {0, height - 1}) {
            mark(moved({0, row, width, 1}));
            mark({0, row, width, 1});
        }
    }
    // Latitude rows shift with dy and longitude columns with dx.
    differentLines(before.latitudes, dy, latitudes, [&](int from, int rows) {
        mark({0, from, width, rows});
    });
    differentLines(before.longitudes, dx, longitudes, [&](int from, int columns) {
        mark({from, 0, columns, height});
    });

    // Labels: the same text at the same place, moved.
    std::vector<bool> kept(before.labels.size(), false);
    // Labels are paired one to one: a new label claims at most one unclaimed old label with the
    // same text, the same bitmap pointer and a place shifted exactly by (dx, dy).
    for (const Label& label : labels) {
        bool found = false;
        for (size_t i = 0; i < before.labels.size() && !found; ++i) {
            const Label& old = before.labels[i];
            if (!kept[i] && old.text == label.text && old.bitmap == label.bitmap && old.x + dx == label.x &&
                old.y + dy == label.y) {
                kept[i] = true;
                found = true;
            }
        }
        if (!found) {
            mark(labelBounds(label));
        }
    }
    for (size_t i = 0; i < before.labels.size(); ++i) {
        if (!kept[i]) {
            // An unclaimed old label is marked at its shifted place; without a bitmap its area is
            // empty.
            mark(moved(before.labels[i].bitmap ? before.labelBounds(before.labels[i]) : Area()));
        }
    }

    // Pins, by who they are.
    std::unordered_map<const void*, const Pin*> old;
    // Old pins are looked up by id; if two pins share an id, the later one replaces the earlier.
    for (const Pin& pin : before.pins) {
        old[pin.id] = &pin;
    }
    for (const Pin& pin : pins) {
        auto found = old.find(pin.id);
        if (found == old.end()) {
            mark(pinBounds(pin));
            continue;
        }
        // The old pin shifted by the pan is compared exactly. Places are kept in 64ths of a pixel
        // and dx, dy are whole, so a pin that only panned matches: x = 100.5 with dx = -3 gives
        // 97.5.
        Pin was = *found->second;
        old.erase(found);
        was.x += float(dx);
        was.ground += float(dy);
        was.y += float(dy);
        if (was.colour != pin.colour || was.selected != pin.selected || was.x != pin.x ||
            was.ground != pin.ground || was.y != pin.y) {
            // Both places repaint: the old one shifted, and the new one.
            mark(before.pinBounds(was));
            mark(pinBounds(pin));
        }
    }
    // Pins still in the map have no match in this picture; their shifted old areas repaint.
    for (const auto& gone : old) {
        mark(moved(before.pinBounds(*gone.second)));
    }

    // The callout.
    Callout was = before.callout;
    was.x += float(dx);
    was.y += float(dy);
    was.tipX += float(dx);
    const bool same = was.shown() == callout.shown() && was.title == callout.title &&
                      was.subtitle == callout.subtitle && was.x == callout.x && was.y == callout.y &&
                      was.width == callout.width && was.height == callout.height && was.tipX == callout.tipX;
    // A callout that is not shown has empty bounds, so marking it adds nothing.
    if (!same && (was.shown() || callout.shown())) {
        mark(moved(before.calloutBounds()));
        mark(calloutBounds());
    }
    return changed;
}
