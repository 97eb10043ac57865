#pragma once

namespace lark {

/// A width and a height in points or pixels.
class Size {
public:
    float width;
    float height;

    constexpr Size() : width(0.0f), height(0.0f) {}
    constexpr Size(float w, float h) : width(w), height(h) {}

    void setSize(float w, float h);

    Size operator+(const Size& right) const;
    Size operator-(const Size& right) const;
    Size operator*(float a) const;
    /// Divides both components by a; a zero divisor follows IEEE arithmetic.
    Size operator/(float a) const;

    /// True when width and height each differ by less than the float epsilon.
    bool equals(const Size& target) const;

    /// Exact comparison of both components.
    constexpr bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    constexpr bool operator!=(const Size& s) const { return !(*this == s); }

    static const Size ZERO;
};

inline constexpr Size Size::ZERO{0.0f, 0.0f};

} // namespace lark
