/*
 * Implements Vec3 arithmetic in place or into a destination, plus dot and cross products, length
 * and normalization.
 */
#include "core/Vec3.h"

#include "core/MathBase.h"

#include <cmath>

namespace lark {

void Vec3::add(const Vec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
}

void Vec3::subtract(const Vec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
}

void Vec3::subtract(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
    dst->z = v1.z - v2.z;
}

void Vec3::scale(float s) {
    x *= s;
    y *= s;
    z *= s;
}

void Vec3::negate() {
    x = -x;
    y = -y;
    z = -z;
}

float Vec3::dot(const Vec3& v) const {
    return x * v.x + y * v.y + z * v.z;
}

// All three components are computed before dst is written, so dst may be v1 or v2; writing dst->x
// first would corrupt v1.x, which cy still reads.
void Vec3::cross(const Vec3& v1, const Vec3& v2, Vec3* dst) {
    const float cx = v1.y * v2.z - v1.z * v2.y;
    const float cy = v1.z * v2.x - v1.x * v2.z;
    const float cz = v1.x * v2.y - v1.y * v2.x;
    dst->x = cx;
    dst->y = cy;
    dst->z = cz;
}

float Vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    // A squared length of exactly 1 returns at once, with no square root.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // A vector shorter than kMathTolerance is left as it is rather than divided by almost zero.
    if (n < kMathTolerance) {
        return;
    }
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

} // namespace lark
