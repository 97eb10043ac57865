/*
 * Implements in-place arithmetic, length, normalization and tolerance-based comparison for Vec2.
 */
#include "core/Vec2.h"

#include "core/MathBase.h"

#include <cmath>

namespace lark {

void Vec2::add(const Vec2& v) {
    x += v.x;
    y += v.y;
}

void Vec2::subtract(const Vec2& v) {
    x -= v.x;
    y -= v.y;
}

void Vec2::scale(float s) {
    x *= s;
    y *= s;
}

float Vec2::length() const {
    return std::sqrt(x * x + y * y);
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    float n = x * x + y * y;
    // A squared length of exactly 1 skips the square root and the division.
    if (n == 1.0f) {
        return v;
    }
    n = std::sqrt(n);
    // A near-zero vector such as (0, 0) is returned unchanged instead of being divided by its tiny
    // length.
    if (n < kMathTolerance) {
        return v;
    }
    n = 1.0f / n;
    v.x *= n;
    v.y *= n;
    return v;
}

bool Vec2::equals(const Vec2& v) const {
    return std::fabs(x - v.x) < kFloatEpsilon && std::fabs(y - v.y) < kFloatEpsilon;
}

} // namespace lark
