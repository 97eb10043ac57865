#pragma once

namespace lark {

/// A three-component float vector: 3D positions, axes and directions.
class Vec3 {
public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    void add(const Vec3& v);
    void subtract(const Vec3& v);
    /// dst = v1 - v2.
    static void subtract(const Vec3& v1, const Vec3& v2, Vec3* dst);
    void scale(float s);
    void negate();

    float dot(const Vec3& v) const;
    /// dst = v1 x v2; dst may be one of the operands.
    static void cross(const Vec3& v1, const Vec3& v2, Vec3* dst);

    float length() const;
    /// Makes this vector unit length; a vector whose squared length is exactly
    /// 1, or whose length is below the degenerate threshold, is left as it is.
    void normalize();

    constexpr Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    constexpr Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    constexpr Vec3 operator-() const { return Vec3(-x, -y, -z); }
    constexpr Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    /// Exact comparison of all components.
    constexpr bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vec3& v) const { return !(*this == v); }
};

} // namespace lark
