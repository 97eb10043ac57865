#pragma once

#include "core/Vec3.h"
#include "core/Vec4.h"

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

} // namespace lark
