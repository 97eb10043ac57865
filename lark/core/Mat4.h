#pragma once

#include "core/Vec3.h"
#include "core/Vec4.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lark {

class Quaternion;

/// A 4 x 4 float matrix in column-major order: m[0] to m[3] are the first
/// column and m[12], m[13], m[14] the translation.
class Mat4 {
public:
    float m[16];

    /// The identity.
    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    /// From the 16 entries given in row order (m11 is row 1, column 1).
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                   float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}

    static void createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ,
                             float targetPositionX, float targetPositionY, float targetPositionZ, float upX,
                             float upY, float upZ, Mat4* dst);
    /// A perspective projection; fieldOfView is the vertical angle in degrees.
    /// dst is left untouched when the half angle is within 1e-6 of a multiple
    /// of pi/2.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane,
                                  Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top,
                                            float zNearPlane, float zFarPlane, Mat4* dst);
    static void createRotation(const Quaternion& quat, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    /// Splits the matrix into scale, rotation and translation; each
    /// destination may be null. Returns false, leaving rotation untouched,
    /// when a rotation is asked for and a scale factor is degenerate.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    float determinant() const;
    /// decompose with only the rotation.
    bool getRotation(Quaternion* rotation) const;

    /// Inverts in place; a singular matrix is left unchanged and false returned.
    bool inverse();
    /// An inverted copy; a singular matrix comes back unchanged.
    Mat4 getInversed() const;

    /// this = this x mat.
    void multiply(const Mat4& mat);
    /// dst = m1 x m2; dst may be one of the operands.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    /// dst = m1 x m2, the same floats as multiply. Where m2 only acts in the
    /// plane (x and y mixed, z scaled and moved) it takes about half the
    /// products: the terms left out are zeros, so the sums are the full
    /// product's. A node's local transform mostly is such a matrix, and every
    /// node a visit moves goes through here, so it is inline. dst may be one
    /// of the operands.
    static inline void multiplyPlanar(const Mat4& m1, const Mat4& m2, Mat4* dst);

    /// The first three components of this x (x, y, z, w).
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;

    /// this = this x the translation (x, y, z).
    void translate(float x, float y, float z);
    void transpose();

    Mat4 operator*(const Mat4& mat) const;
    /// Exact comparison of all 16 entries.
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
};

inline constexpr Mat4 Mat4::IDENTITY{};

// The vector form works on whole columns, with the sums in the same order as
// the plain one.
#if defined(__SSE2__)
inline void Mat4::multiplyPlanar(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    const float* l = m2.m;
    const __m128 zero = _mm_setzero_ps();
    // Off the plane: m2, m3, m6, m7, m8, m9 or m11 not 0, or m15 not 1 (NaN counts as off).
    const int off = (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(l), zero)) & 0xc) |
                    (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(l + 4), zero)) & 0xc) |
                    (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(l + 8), zero)) & 0xb) |
                    (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(l + 12), _mm_set1_ps(1.0f))) & 0x8);
    if (off || &m1 == dst || &m2 == dst) {
        multiply(m1, m2, dst);
        return;
    }
    const float* p = m1.m;
    const __m128 p0 = _mm_loadu_ps(p);
    const __m128 p1 = _mm_loadu_ps(p + 4);
    const __m128 p2 = _mm_loadu_ps(p + 8);
    const __m128 p3 = _mm_loadu_ps(p + 12);
    float* d = dst->m;
    _mm_storeu_ps(d, _mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(l[0])), _mm_mul_ps(p1, _mm_set1_ps(l[1]))));
    _mm_storeu_ps(d + 4, _mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(l[4])), _mm_mul_ps(p1, _mm_set1_ps(l[5]))));
    _mm_storeu_ps(d + 8, _mm_mul_ps(p2, _mm_set1_ps(l[10])));
    __m128 c3 = _mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(l[12])), _mm_mul_ps(p1, _mm_set1_ps(l[13])));
    c3 = _mm_add_ps(c3, _mm_mul_ps(p2, _mm_set1_ps(l[14])));
    _mm_storeu_ps(d + 12, _mm_add_ps(c3, p3));
}
#else
inline void Mat4::multiplyPlanar(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    const float* l = m2.m;
    if (l[2] != 0.0f || l[3] != 0.0f || l[6] != 0.0f || l[7] != 0.0f || l[8] != 0.0f || l[9] != 0.0f ||
        l[11] != 0.0f || l[15] != 1.0f || &m1 == dst || &m2 == dst) {
        multiply(m1, m2, dst);
        return;
    }
    const float* p = m1.m;
    float* d = dst->m;
    for (int r = 0; r < 4; ++r) {
        d[r] = p[r] * l[0] + p[4 + r] * l[1];
        d[4 + r] = p[r] * l[4] + p[4 + r] * l[5];
        d[8 + r] = p[8 + r] * l[10];
        d[12 + r] = p[r] * l[12] + p[4 + r] * l[13] + p[8 + r] * l[14] + p[12 + r];
    }
}
#endif

} // namespace lark
