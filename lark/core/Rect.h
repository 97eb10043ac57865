#pragma once

#include "core/Size.h"
#include "core/Vec2.h"

namespace lark {

/// An axis-aligned rectangle: an origin (its minimum corner) and a size.
class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}

    void setRect(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    /// Origins equal by Vec2::equals, width and height each within the float
    /// epsilon.
    bool equals(const Rect& rect) const;
    /// True when the point lies inside or on any of the four edges.
    bool containsPoint(const Vec2& point) const;
    /// False only when one rectangle lies wholly left of, right of, below or
    /// above the other; touching edges and corners intersect.
    bool intersectsRect(const Rect& rect) const;

    static const Rect ZERO;
};

inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace lark
