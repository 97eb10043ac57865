/*
 * Implements the 2D affine helpers on the six-field matrix. Each composing helper returns a new
 * transform and leaves its inputs unchanged. Translate and rotate build the same result as
 * affineTransformConcat with a pure translation or rotation given first. Points are mapped in
 * double precision, while rectangles are mapped corner by corner and then boxed.
 */
#include "core/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace lark {

Vec2 affineTransformPoint(const Vec2& point, const AffineTransform& t) {
    const double x =
        static_cast<double>(t.tx) + (static_cast<double>(t.a) * point.x + static_cast<double>(t.c) * point.y);
    const double y =
        static_cast<double>(t.ty) + (static_cast<double>(t.b) * point.x + static_cast<double>(t.d) * point.y);
    // The products and sums are kept in double and rounded to float only once, here.
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

Rect affineTransformRect(const Rect& rect, const AffineTransform& t) {
    const float top = rect.getMinY();
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMaxY();

    const Vec2 topLeft = affineTransformPoint(Vec2(left, top), t);
    const Vec2 topRight = affineTransformPoint(Vec2(right, top), t);
    const Vec2 bottomLeft = affineTransformPoint(Vec2(left, bottom), t);
    const Vec2 bottomRight = affineTransformPoint(Vec2(right, bottom), t);

    const float minX = std::min({topLeft.x, topRight.x, bottomLeft.x, bottomRight.x});
    const float maxX = std::max({topLeft.x, topRight.x, bottomLeft.x, bottomRight.x});
    const float minY = std::min({topLeft.y, topRight.y, bottomLeft.y, bottomRight.y});
    const float maxY = std::max({topLeft.y, topRight.y, bottomLeft.y, bottomRight.y});
    // Taking min and max over all four corners keeps the width and height non-negative, even when
    // t mirrors or rotates the rectangle.
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty) {
    // Example: t scales by 2 (a = d = 2) and (tx, ty) is (3, 4). The result's translation is (6,
    // 8): the shift happens first and is then scaled.
    return {t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

AffineTransform affineTransformRotate(const AffineTransform& t, float anAngle) {
    const float s = std::sin(anAngle);
    const float k = std::cos(anAngle);
    // Matches affineTransformConcat({k, s, -s, k, 0, 0}, t), with the translation of t kept
    // unchanged.
    return {t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s, t.d * k - t.b * s, t.tx, t.ty};
}

AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
    // The variable holds the reciprocal of the determinant. Example: {2, 0, 0, 2, 6, 8} has
    // determinant 4, so its inverse is {0.5, 0, 0, 0.5, -3, -4}.
    const float determinant = 1.0f / (t.a * t.d - t.b * t.c);
    return {determinant * t.d,
            -determinant * t.b,
            -determinant * t.c,
            determinant * t.a,
            determinant * (t.c * t.ty - t.d * t.tx),
            determinant * (t.b * t.tx - t.a * t.ty)};
}

} // namespace lark
