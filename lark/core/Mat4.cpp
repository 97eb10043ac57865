/*
 * Fills a caller's column-major Mat4 with a view, projection, rotation or translation, and does
 * the matrix algebra: decomposition, determinant, inverse, products and vector transforms. The
 * determinant and the inverse start from the same twelve 2 x 2 minors. The member multiply,
 * translate and operator* all end in the static multiply, which holds the whole product before
 * writing, so its destination may be one of its operands.
 */
#include "core/Mat4.h"

#include "core/MathBase.h"
#include "core/Quaternion.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace lark {

namespace {

// Degrees to radians (pi / 180), for the field of view in createPerspective.
constexpr float kRadiansPerDegree = 0.017453292f;

// The twelve 2 x 2 minors of the entry pairs (m0..m3, m4..m7) and
// (m8..m11, m12..m15) from which the determinant and the adjugate are built.
struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    // Each minor is computed once; determinant() combines them all and inverse() reuses them in
    // the adjugate.
    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]), a1(m[0] * m[6] - m[2] * m[4]), a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]), a4(m[1] * m[7] - m[3] * m[5]), a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]), b1(m[8] * m[14] - m[10] * m[12]), b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]), b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    // Laplace expansion over complementary pairs of minors (a_i with b_(5-i)). For the identity
    // only a0 and b5 are nonzero, both 1, so the result is 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

} // namespace

void Mat4::createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst) {
    createLookAt(eyePosition.x, eyePosition.y, eyePosition.z, targetPosition.x, targetPosition.y,
                 targetPosition.z, up.x, up.y, up.z, dst);
}

void Mat4::createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ, float targetPositionX,
                        float targetPositionY, float targetPositionZ, float upX, float upY, float upZ,
                        Mat4* dst) {
    const Vec3 eye(eyePositionX, eyePositionY, eyePositionZ);
    const Vec3 target(targetPositionX, targetPositionY, targetPositionZ);
    Vec3 up(upX, upY, upZ);
    up.normalize();

    Vec3 zaxis;
    // z points from the target back to the eye, so the camera looks down its own negative z.
    Vec3::subtract(eye, target, &zaxis);
    zaxis.normalize();

    Vec3 xaxis;
    Vec3::cross(up, zaxis, &xaxis);
    xaxis.normalize();

    Vec3 yaxis;
    // y is rebuilt from z and x, so the three axes are perpendicular even when up was not
    // perpendicular to the view.
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* m = dst->m;
    // The axes go in as rows (m0, m4, m8 hold x): the transpose, and so the inverse, of the
    // camera's orientation.
    m[0] = xaxis.x;
    m[1] = yaxis.x;
    m[2] = zaxis.x;
    m[3] = 0.0f;

    m[4] = xaxis.y;
    m[5] = yaxis.y;
    m[6] = zaxis.y;
    m[7] = 0.0f;

    m[8] = xaxis.z;
    m[9] = yaxis.z;
    m[10] = zaxis.z;
    m[11] = 0.0f;

    // Minus each axis dotted with the eye, so the eye lands on the origin. Eye (0, 0, 5), target
    // (0, 0, 0) and up (0, 1, 0) give the identity axes and m14 = -5, which takes the target to
    // (0, 0, -5).
    m[12] = -xaxis.dot(eye);
    m[13] = -yaxis.dot(eye);
    m[14] = -zaxis.dot(eye);
    m[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane,
                             Mat4* dst) {
    const float halfAngle = fieldOfView * kRadiansPerDegree * 0.5f;
    const double theta = halfAngle;
    // A half angle at a multiple of pi/2 has no usable tangent.
    if (std::fabs(std::fmod(theta, 1.5707963705062866)) < 9.999999974752427e-7) {
        // A field of view of 0 degrees ends here, since fmod of a zero half angle is 0.
        return;
    }
    const float divisor = static_cast<float>(std::tan(theta));
    const float factor = 1.0f / divisor;
    const float depth = 1.0f / (zFarPlane - zNearPlane);

    std::memset(dst->m, 0, sizeof(dst->m));
    // x is divided by the aspect ratio: at 90 degrees the factor is tan 45° inverted, 1, so aspect
    // 2 gives m0 = 0.5 and m5 = 1.
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    // With m14 this sends z = -near to depth -1 and z = -far to 1 after the divide by w = -z. Near
    // 1 and far 3 give m10 = -2 and m14 = -3, so z = -1 becomes -1 over w = 1.
    dst->m[10] = (-(zFarPlane + zNearPlane)) * depth;
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFarPlane * zNearPlane * depth;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst) {
    std::memset(dst->m, 0, sizeof(dst->m));
    // Each axis maps its range onto -1 to 1: left 0 and right 800 give m0 = 1/400 and m12 = -1, so
    // x = 0 goes to -1 and x = 800 to 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    // Doubled components let each product below carry the factor 2 of the formula. The quaternion
    // is taken as unit length; nothing here normalizes it.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;

    float* m = dst->m;
    // With w = 1 and x, y, z = 0 every doubled product is 0, giving the identity.
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;

    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;

    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;

    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst) {
    *dst = Mat4();
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    // Read straight from the last column and written even when the call later returns false.
    if (translation) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }
    if (!scale && !rotation) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // Each scale factor is the length of a basis column: a uniform scale by 2 gives 2, 2, 2.
    const float scaleX = xaxis.length();
    const float scaleY = yaxis.length();
    float scaleZ = zaxis.length();
    // A mirroring matrix carries its sign on the third factor.
    if (determinant() < 0.0f) {
        scaleZ = -scaleZ;
    }
    if (scale) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }
    if (!rotation) {
        return true;
    }
    // Checked after scale is written, so scale is filled even when false comes back.
    if (scaleX < kMathTolerance || scaleY < kMathTolerance || std::fabs(scaleZ) < kMathTolerance) {
        return false;
    }

    xaxis.scale(1.0f / scaleX);
    yaxis.scale(1.0f / scaleY);
    // Dividing by the signed scaleZ also flips a mirrored z axis back, leaving a pure rotation.
    zaxis.scale(1.0f / scaleZ);

    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    // For a rotation, trace (already plus 1) equals 4w², so s = 1/(4w). The identity gives trace
    // 4, s = 0.25 and w = 1.
    if (trace > 1e-6f) {
        const float s = static_cast<float>(0.5 / std::sqrt(static_cast<double>(trace)));
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s =
            static_cast<float>(0.5 / std::sqrt(static_cast<double>(1.0f + xaxis.x - yaxis.y - zaxis.z)));
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s =
            static_cast<float>(0.5 / std::sqrt(static_cast<double>(1.0f + yaxis.y - xaxis.x - zaxis.z)));
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        const float s =
            static_cast<float>(0.5 / std::sqrt(static_cast<double>(1.0f + zaxis.z - xaxis.x - yaxis.y)));
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

float Mat4::determinant() const {
    return Minors(m).determinant();
}

bool Mat4::getRotation(Quaternion* rotation) const {
    return decompose(nullptr, rotation, nullptr);
}

bool Mat4::inverse() {
    const Minors k(m);
    const float det = k.determinant();
    if (std::fabs(det) <= kMathTolerance) {
        return false;
    }

    // A separate buffer, because every adjugate entry reads the original entries of m.
    float inv[16];
    inv[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    inv[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    inv[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    inv[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;

    inv[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    inv[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    inv[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    inv[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;

    inv[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    inv[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    inv[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    inv[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;

    inv[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    inv[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    inv[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    inv[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

    // One reciprocal for all 16 entries. Scale 2 on x, y and z: det = a0 × b5 = 4 × 2 = 8, inv[0]
    // = 2 × 2 = 4, and 4/8 = 0.5.
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) {
        m[i] = inv[i] * scale;
    }
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 mat(*this);
    mat.inverse();
    return mat;
}

void Mat4::multiply(const Mat4& mat) {
    // this is both operand and destination, which works because dst is written only after the
    // whole product is formed.
    multiply(*this, mat, this);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
#if defined(__SSE__)
    // Column c of the product is m1's columns weighted by column c of m2,
    // summed in the same order as below: the same floats, four at a time.
    const __m128 a0 = _mm_loadu_ps(m1.m);
    const __m128 a1 = _mm_loadu_ps(m1.m + 4);
    const __m128 a2 = _mm_loadu_ps(m1.m + 8);
    const __m128 a3 = _mm_loadu_ps(m1.m + 12);
    // The columns wait here until all four are done, so dst may alias m1 or m2.
    __m128 product[4];
    for (int c = 0; c < 4; ++c) {
        const float* b = m2.m + 4 * c;
        __m128 column = _mm_mul_ps(a0, _mm_set1_ps(b[0]));
        column = _mm_add_ps(column, _mm_mul_ps(a1, _mm_set1_ps(b[1])));
        column = _mm_add_ps(column, _mm_mul_ps(a2, _mm_set1_ps(b[2])));
        column = _mm_add_ps(column, _mm_mul_ps(a3, _mm_set1_ps(b[3])));
        product[c] = column;
    }
    for (int c = 0; c < 4; ++c) {
        _mm_storeu_ps(dst->m + 4 * c, product[c]);
    }
#else
    float product[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            product[4 * c + r] = m1.m[r] * m2.m[4 * c] + m1.m[4 + r] * m2.m[4 * c + 1] +
                                 m1.m[8 + r] * m2.m[4 * c + 2] + m1.m[12 + r] * m2.m[4 * c + 3];
        }
    }
    std::memcpy(dst->m, product, sizeof(product));
#endif
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    // w = 1 transforms a point; w = 0 a direction, for which m12, m13 and m14 drop out. The fourth
    // row is not computed.
    const float rx = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
    const float ry = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
    const float rz = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
}

void Mat4::transformVector(Vec4* vector) const {
    transformVector(*vector, vector);
}

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const {
    const float x = vector.x;
    const float y = vector.y;
    const float z = vector.z;
    const float w = vector.w;
    dst->x = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
    dst->y = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
    dst->z = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
    dst->w = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
}

void Mat4::translate(float x, float y, float z) {
    Mat4 t;
    createTranslation(x, y, z, &t);
    // Applied on the right, in this matrix's own frame: a scale of 2 followed by translate(1, 0,
    // 0) gives m12 = 2.
    multiply(t);
}

void Mat4::transpose() {
    for (int c = 0; c < 4; ++c) {
        for (int r = c + 1; r < 4; ++r) {
            const float tmp = m[r + 4 * c];
            m[r + 4 * c] = m[c + 4 * r];
            m[c + 4 * r] = tmp;
        }
    }
}

Mat4 Mat4::operator*(const Mat4& mat) const {
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

bool Mat4::operator==(const Mat4& mat) const {
    for (int i = 0; i < 16; ++i) {
        // Exact float comparison: 0 and -0 compare equal, and a NaN entry makes a matrix unequal
        // even to itself.
        if (m[i] != mat.m[i]) {
            return false;
        }
    }
    return true;
}

} // namespace lark
