#pragma once

namespace lark {

/// A two-component float vector: points, offsets and anchor points.
class Vec2 {
public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    /// Adds v to this vector.
    void add(const Vec2& v);
    /// Subtracts v from this vector.
    void subtract(const Vec2& v);
    /// Multiplies both components by s.
    void scale(float s);

    float length() const;
    /// A unit-length copy; a vector whose squared length is exactly 1, or
    /// whose length is below the degenerate threshold, comes back unchanged.
    Vec2 getNormalized() const;

    /// True when both components differ by less than the float epsilon.
    bool equals(const Vec2& v) const;

    constexpr Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    constexpr Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    constexpr Vec2 operator-() const { return Vec2(-x, -y); }
    constexpr Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    /// Exact comparison of both components.
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }

    static const Vec2 ZERO;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_TOP_LEFT;
};

inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0.0f, 1.0f};

} // namespace lark
