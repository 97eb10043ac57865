/*
 * Paints anti-aliased shapes into one rectangle of a larger RGBA picture. Each shape becomes a
 * bounds box, clipped to the canvas's area, and a signed-distance function handed to fillByDepth.
 * fillByDepth turns the distance at each pixel centre into coverage, then either copies the packed
 * colour or blends it through blendPremultiplied. Solid rectangles and bitmaps skip the distance
 * step. The static bounds functions give the same box whichever area the canvas holds, so a caller
 * can tell which parts a shape touches before painting them.
 */
#include "map/MapCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5, which is 128.
uint8_t toByte(float unit) {
    return static_cast<uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255 + 0.5f);
}

// The colour's four bytes, as they lie in memory.
uint32_t packed(const MapCanvas::Color& color) {
    // Copying bytes rather than shifting keeps R, G, B, A in memory order whatever the byte order,
    // so one 4-byte copy writes a whole pixel.
    const uint8_t bytes[4] = {toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

void fillRow(uint8_t* row, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
        std::memcpy(row + static_cast<size_t>(i) * 4, &value, 4);
    }
}

// The pixels from floor(low) to ceil(high), widened by `margin` on each side.
MapCanvas::Area boxAround(float left, float top, float right, float bottom, int margin) {
    // For example, left 2.3, right 5.7 and margin 1 give x0 1, x1 7 and width 6.
    const int x0 = int(std::floor(left)) - margin, x1 = int(std::ceil(right)) + margin;
    const int y0 = int(std::floor(top)) - margin, y1 = int(std::ceil(bottom)) + margin;
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// When the two areas do not overlap, this returns the default empty area rather than one of
// negative size; {0,0,10,10} with {8,8,10,10} gives {8,8,2,2}.
MapCanvas::Area MapCanvas::Area::intersection(const Area& other) const {
    const int x0 = std::max(x, other.x), y0 = std::max(y, other.y);
    const int x1 = std::min(x + width, other.x + other.width);
    const int y1 = std::min(y + height, other.y + other.height);
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

MapCanvas::Area MapCanvas::Area::unite(const Area& other) const {
    // An empty area is skipped outright, so a default one at the origin cannot stretch the union
    // out to (0, 0).
    if (other.empty()) {
        return *this;
    }
    if (empty()) {
        return other;
    }
    const int x0 = std::min(x, other.x), y0 = std::min(y, other.y);
    const int x1 = std::max(x + width, other.x + other.width);
    const int y1 = std::max(y + height, other.y + other.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

MapCanvas::MapCanvas(uint8_t* pixels, size_t stride, const Area& area)
    : _pixels(pixels), _stride(stride), _area(area) {
    // With no pixels the area is made empty, so every primitive clips to nothing and writes no
    // bytes.
    if (!_pixels) {
        _area = Area();
    }
}

void MapCanvas::blendPremultiplied(uint8_t* p, float r, float g, float b, float alpha) {
    // r, g and b already carry the source alpha. Over an opaque pixel this is plain source-over
    // and alpha stays 255: half-alpha white (r 127.5) over black gives 128.
    const float keep = 1 - alpha;
    if (p[3] == 255) {
        p[0] = static_cast<uint8_t>(r + p[0] * keep + 0.5f);
        p[1] = static_cast<uint8_t>(g + p[1] * keep + 0.5f);
        p[2] = static_cast<uint8_t>(b + p[2] * keep + 0.5f);
        return;
    }
    // Under a pixel that is not opaque: what shows of it is its colour
    // weighted by its own alpha.
    const float below = p[3] / 255.0f * keep;
    // total is the new alpha, and dividing by it turns the premultiplied sum back into the
    // straight colour the canvas stores. Half-alpha white over a transparent pixel gives below 0,
    // total 0.5, colour 127.5 / 0.5 = 255 and alpha 128.
    const float total = alpha + below;
    // This is reached only when neither the source nor the pixel contributes anything; the pixel
    // is left transparent black.
    if (total <= 0) {
        std::memset(p, 0, 4);
        return;
    }
    p[0] = static_cast<uint8_t>(std::min((r + p[0] * below) / total, 255.0f) + 0.5f);
    p[1] = static_cast<uint8_t>(std::min((g + p[1] * below) / total, 255.0f) + 0.5f);
    p[2] = static_cast<uint8_t>(std::min((b + p[2] * below) / total, 255.0f) + 0.5f);
    p[3] = toByte(total);
}

void MapCanvas::clear(const Color& color) {
    const uint32_t value = packed(color);
    // Writes without blending, so a translucent colour replaces what was there, alpha included.
    for (int y = _area.y; y < _area.y + _area.height; ++y) {
        fillRow(pixel(_area.x, y), _area.width, value);
    }
}

void MapCanvas::fillRect(int x0, int y0, int x1, int y1, const Color& color) {
    const Area inside = Area{x0, y0, x1 - x0, y1 - y0}.intersection(_area);
    // A colour with alpha 0 or below draws nothing.
    if (inside.empty() || color.a <= 0) {
        return;
    }
    if (color.a >= 1) {
        const uint32_t value = packed(color);
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            fillRow(pixel(inside.x, y), inside.width, value);
        }
        return;
    }
    // A translucent colour is premultiplied once, outside the loop.
    const float r = color.r * 255 * color.a, g = color.g * 255 * color.a, b = color.b * 255 * color.a;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        uint8_t* p = pixel(inside.x, y);
        for (int x = 0; x < inside.width; ++x, p += 4) {
            blendPremultiplied(p, r, g, b, color.a);
        }
    }
}

template <typename Depth> void MapCanvas::fillByDepth(const Area& bounds, const Color& color, Depth depth) {
    const Area inside = bounds.intersection(_area);
    if (inside.empty() || color.a <= 0) {
        return;
    }
    const bool opaque = color.a >= 1;
    const uint32_t value = packed(color);
    const float r = color.r * 255, g = color.g * 255, b = color.b * 255;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        uint8_t* p = pixel(inside.x, y);
        const float py = y + 0.5f;
        for (int x = inside.x; x < inside.x + inside.width; ++x, p += 4) {
            // depth is the signed distance in pixels from the pixel centre to the edge, positive
            // inside. Adding 0.5 gives coverage 0 half a pixel outside the edge and 1 half a pixel
            // inside; a centre exactly on the edge gets 0.5.
            const float coverage = depth(x + 0.5f, py) + 0.5f;
            if (coverage <= 0) {
                continue;
            }
            // Only a fully covered pixel painted in an opaque colour skips blending.
            if (coverage >= 1 && opaque) {
                std::memcpy(p, &value, 4);
                continue;
            }
            // Partial coverage scales the alpha: a centre 0.25 pixel inside the edge, at alpha 1,
            // gets 0.75.
            const float alpha = color.a * std::min(coverage, 1.0f);
            blendPremultiplied(p, r * alpha, g * alpha, b * alpha, alpha);
        }
    }
}

MapCanvas::Area MapCanvas::ellipseBounds(float cx, float cy, float rx, float ry) {
    // The negated comparisons also reject NaN radii.
    if (!(rx > 0) || !(ry > 0)) {
        return {};
    }
    const Area box = boxAround(cx - rx, cy - ry, cx + rx, cy + ry, 1);
    return {box.x, box.y, box.width + 1, box.height + 1};
}

void MapCanvas::fillCircle(float cx, float cy, float radius, const Color& color) {
    fillEllipse(cx, cy, radius, radius, color);
}

void MapCanvas::fillEllipse(float cx, float cy, float rx, float ry, const Color& color) {
    // The depth is the normalised radius difference times the shorter radius, which is exact for a
    // circle. For radius 10, a centre 9.5 from the middle gets depth 0.5 and full coverage.
    const float r = std::min(rx, ry);
    fillByDepth(ellipseBounds(cx, cy, rx, ry), color, [=](float px, float py) {
        const float dx = (px - cx) / rx;
        const float dy = (py - cy) / ry;
        // Distance to the edge, in pixels of the shorter radius.
        return (1 - std::sqrt(dx * dx + dy * dy)) * r;
    });
}

MapCanvas::Area MapCanvas::roundedRectBounds(float x, float y, float w, float h) {
    if (!(w > 0) || !(h > 0)) {
        return {};
    }
    return boxAround(x, y, x + w, y + h, 0);
}

void MapCanvas::fillRoundedRect(float x, float y, float w, float h, float radius, const Color& color) {
    if (!(w > 0) || !(h > 0)) {
        return;
    }
    // The radius is clamped to half the shorter side: w 10, h 4 and radius 5 become radius 2, and
    // the short ends become semicircles.
    radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
    const float cx = x + w / 2, cy = y + h / 2;
    // These are the half-lengths of the straight stretches of the sides between the corners.
    const float straightX = w / 2 - radius, straightY = h / 2 - radius;
    fillByDepth(roundedRectBounds(x, y, w, h), color, [=](float px, float py) {
        const float qx = std::abs(px - cx) - straightX;
        const float qy = std::abs(py - cy) - straightY;
        // The distance beyond the rounded outline (negative inside); a square
        // root only in the corners.
        const float outside = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) : std::max(qx, qy);
        return radius - outside;
    });
}

MapCanvas::Area MapCanvas::triangleBounds(float ax, float ay, float bx, float by, float cx, float cy) {
    return boxAround(std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}),
                     std::max({ay, by, cy}), 2);
}

void MapCanvas::fillTriangle(float ax, float ay, float bx, float by, float cx, float cy, const Color& color) {
    // This is twice the signed area. It is zero for collinear corners and not finite for NaN or
    // infinite ones; both cases are skipped. Its sign turns the normals so that the inside is
    // positive for either winding.
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0 || !std::isfinite(area)) {
        return;
    }
    // Each edge as a unit normal pointing inside and an offset: the signed
    // distance of p from the edge is n·p + offset.
    struct Edge {
        float nx, ny, offset;
    };
    const float sign = area > 0 ? 1.0f : -1.0f;
    const auto edgeOf = [sign](float x0, float y0, float x1, float y1) {
        const float length = std::hypot(x1 - x0, y1 - y0);
        const float nx = -(y1 - y0) / length * sign, ny = (x1 - x0) / length * sign;
        return Edge{nx, ny, -(nx * x0 + ny * y0)};
    };
    const Edge e0 = edgeOf(ax, ay, bx, by), e1 = edgeOf(bx, by, cx, cy), e2 = edgeOf(cx, cy, ax, ay);
    // The depth is the least of the three edge distances, so it is positive only inside all three
    // edges.
    fillByDepth(triangleBounds(ax, ay, bx, by, cx, cy), color, [=](float px, float py) {
        return std::min({e0.nx * px + e0.ny * py + e0.offset, e1.nx * px + e1.ny * py + e1.offset,
                         e2.nx * px + e2.ny * py + e2.offset});
    });
}

MapCanvas::Area MapCanvas::lineBounds(float ax, float ay, float bx, float by, float width) {
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !(width > 0)) {
        return {};
    }
    // These are how far the line's sides reach beyond its ends along x and along y: a horizontal
    // line of width 4 gives nx 0 and ny 2.
    const float nx = std::abs(dy / length * width / 2), ny = std::abs(dx / length * width / 2);
    return boxAround(std::min(ax, bx) - nx, std::min(ay, by) - ny, std::max(ax, bx) + nx,
                     std::max(ay, by) + ny, 1);
}

void MapCanvas::fillLine(float ax, float ay, float bx, float by, float width, const Color& color) {
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !(width > 0)) {
        return;
    }
    // A rectangle round the line's middle: along it, and across it.
    const float ux = dx / length, uy = dy / length;
    const float mx = (ax + bx) / 2, my = (ay + by) / 2;
    const float halfLength = length / 2, halfWidth = width / 2;
    fillByDepth(lineBounds(ax, ay, bx, by, width), color, [=](float px, float py) {
        // along and across are the pixel's coordinates in the line's own frame. The depth is the
        // smaller margin, to the ends or to the sides, which gives square ends at a and b.
        const float along = (px - mx) * ux + (py - my) * uy;
        const float across = (px - mx) * -uy + (py - my) * ux;
        return std::min(halfLength - std::abs(along), halfWidth - std::abs(across));
    });
}

void MapCanvas::drawBitmap(const Bitmap& bitmap, int x, int y) {
    // Nothing is drawn if the buffer holds fewer than width × height × 4 bytes; a 2×2 bitmap needs
    // 16.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgba.size() < static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
        return;
    }
    const Area inside = Area{x, y, bitmap.width, bitmap.height}.intersection(_area);
    for (int py = inside.y; py < inside.y + inside.height; ++py) {
        // Starts at the bitmap pixel under the canvas's first column on this row, so a bitmap
        // lying partly left of or above the canvas is read from its offset.
        const uint8_t* in =
            bitmap.rgba.data() + (static_cast<size_t>(py - y) * bitmap.width + (inside.x - x)) * 4;
        uint8_t* p = pixel(inside.x, py);
        for (int px = 0; px < inside.width; ++px, in += 4, p += 4) {
            // A fully transparent source pixel leaves the canvas pixel as it is.
            if (in[3] == 0) {
                continue;
            }
            const float alpha = in[3] / 255.0f;
            // Straight-alpha bitmaps are premultiplied here, so blendPremultiplied gets the same
            // kind of input from either kind of bitmap.
            const float weight = bitmap.premultiplied ? 1.0f : alpha;
            blendPremultiplied(p, in[0] * weight, in[1] * weight, in[2] * weight, alpha);
        }
    }
}
