#pragma once

#include "core/Rect.h"
#include "core/Vec2.h"

namespace lark {

/// A 2D affine transform: a point (x, y) maps to
/// (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    float a, b, c, d;
    float tx, ty;

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

/// The point mapped by t (computed in double precision, stored as float).
Vec2 affineTransformPoint(const Vec2& point, const AffineTransform& t);
/// The axis-aligned bounding box of the rectangle's four mapped corners.
Rect affineTransformRect(const Rect& rect, const AffineTransform& t);
/// t preceded by a translation of (tx, ty).
AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty);
/// t preceded by a rotation of anAngle radians.
AffineTransform affineTransformRotate(const AffineTransform& t, float anAngle);
/// t1 applied first, then t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
/// The inverse of t; a singular t gives infinite or NaN entries.
AffineTransform affineTransformInvert(const AffineTransform& t);

} // namespace lark
