#pragma once

namespace lark {

class Mat4;

/// A rotation as a unit quaternion (x, y, z, w).
class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    /// The identity rotation (0, 0, 0, 1).
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    /// The rotation part of m (Mat4::getRotation); dst is left untouched when
    /// m has a degenerate scale.
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);

    /// Exact comparison of all components.
    constexpr bool operator==(const Quaternion& q) const {
        return x == q.x && y == q.y && z == q.z && w == q.w;
    }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

} // namespace lark
