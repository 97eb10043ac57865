/*
 * Exercises Mat4 as a column-major 4x4 float matrix whose sixteen-float constructor takes entries
 * row by row, together with the Quaternion rotations it builds and reads back. Projection, view,
 * product, inverse and decomposition results are checked against hand-worked numbers or against
 * each other, often bit for bit. Outputs start filled with 42 (or 9 for quaternions) so a test can
 * tell which destinations a call wrote and which it left alone.
 */
#include "core/Mat4.h"
#include "core/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using lark::Mat4;
using lark::Quaternion;
using lark::Vec3;
using lark::Vec4;

constexpr float kPi = 3.14159265358979f;

// Compares all sixteen entries within a tolerance and names the failing index.
void expectMatNear(const Mat4& actual, const Mat4& expected, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << ": entry " << i;
    }
}

// Used as a sentinel destination: any entry still 42 afterwards was not written.
Mat4 filledWith(float v) {
    Mat4 m;
    for (float& e : m.m) {
        e = v;
    }
    return m;
}

// The row-order constructor puts a, b, c, d on the main diagonal, which is the same in either
// layout.
Mat4 diagonal(float a, float b, float c, float d) {
    return Mat4(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

// Unit quaternion for a turn about a unit axis, built from the half angle; the axis is not
// normalized here.
Quaternion axisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle / 2);
    return Quaternion(ax * s, ay * s, az * s, std::cos(angle / 2));
}

TEST(Mat4, LayoutIsColumnMajor) {
    const Mat4 id;
    EXPECT_EQ(id, Mat4::IDENTITY);
    for (int i = 0; i < 16; ++i) {
        // In a column-major 4x4 the diagonal falls at indices 0, 5, 10 and 15, the ones where i %
        // 5 is zero.
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // Row-order constructor: the fourth column (m41..m44 given last per row)
    // holds the translation at m[12..14].
    const Mat4 t(1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1);
    EXPECT_EQ(t.m[12], 7);
    EXPECT_EQ(t.m[13], 8);
    EXPECT_EQ(t.m[14], 9);
    Mat4 c;
    Mat4::createTranslation(7, 8, 9, &c);
    EXPECT_EQ(c, t);
}

TEST(Mat4, CreatePerspective) {
    Mat4 p = filledWith(42);
    // The field of view is in degrees: 60 gives a half angle of pi/6, so m[5] = 1/tan(pi/6) =
    // 1.732 and m[0] divides it by the aspect 640/1136.
    Mat4::createPerspective(60, 640.0f / 1136.0f, 10, 1000, &p);
    const float f = 1.0f / std::tan(kPi / 6);
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-6f);
    EXPECT_NEAR(p.m[0], f * 1136.0f / 640.0f, 1e-5f);
    // With near 10 and far 1000, m[10] = -(far+near)/(far-near) and m[14] =
    // -2*far*near/(far-near); at z = -10 this gives z' = 10*1010/990 - 20000/990 = -10 and w' =
    // 10, a depth of -1.
    EXPECT_NEAR(p.m[10], -1010.0f / 990.0f, 1e-6f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_NEAR(p.m[14], -2.0f * 1000 * 10 / 990.0f, 1e-4f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
        EXPECT_EQ(p.m[i], 0.0f) << "entry " << i; // m[15] included
    }
    // The near plane maps to depth -1 and the far plane to +1.
    Vec4 nearPoint(0, 0, -10, 1), farPoint(0, 0, -1000, 1);
    p.transformVector(&nearPoint);
    p.transformVector(&farPoint);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(Mat4, CreatePerspectiveLeavesDestinationAtMultiplesOfARightAngle) {
    // At these angles the half angle's tangent is zero or infinite, and the call must return
    // without touching the destination.
    for (float fov : {0.0f, 180.0f, 360.0f, -180.0f}) {
        Mat4 p = filledWith(42);
        Mat4::createPerspective(fov, 1.5f, 10, 1000, &p);
        EXPECT_EQ(p, filledWith(42)) << "fov " << fov;
    }
    // 90 degrees is a half angle of pi/4: a real projection.
    Mat4 p = filledWith(42);
    Mat4::createPerspective(90, 1, 1, 3, &p);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_EQ(p.m[15], 0.0f);
}

TEST(Mat4, CreateOrthographicOffCenterMapsTheBoxToClipSpace) {
    Mat4 o = filledWith(42);
    // Left 0, right 640, bottom 0, top 1136, near -1024, far 1024: x and y map to [-1, 1] and z' =
    // -z/1024, so z = 1024 lands on -1 and w stays 1.
    Mat4::createOrthographicOffCenter(0, 640, 0, 1136, -1024, 1024, &o);
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {-1, -1, 0}},     {{640, 1136, 0}, {1, 1, 0}},  {{320, 568, 0}, {0, 0, 0}},
        {{0, 0, 1024}, {-1, -1, -1}}, {{0, 0, -1024}, {-1, -1, 1}},
    };
    for (const Case& c : cases) {
        Vec4 v(c.in.x, c.in.y, c.in.z, 1);
        o.transformVector(&v);
        EXPECT_NEAR(v.x, c.out.x, 1e-6f);
        EXPECT_NEAR(v.y, c.out.y, 1e-6f);
        EXPECT_NEAR(v.z, c.out.z, 1e-6f);
        EXPECT_EQ(v.w, 1.0f);
    }
}

TEST(Mat4, CreateLookAt) {
    struct Case {
        Vec3 eye, target, up;
        Vec3 probe;    // a world point
        Vec3 expected; // where the view puts it
    };
    // The eye sits e above the centre of a 640 by 1136 screen, so the centre lands e in front of
    // the camera and the origin is offset by minus half the screen.
    const float e = 1136.0f / 1.1566f;
    const Case cases[] = {
        // The director's 3D camera: looking down -z at the screen centre.
        {{320, 568, e}, {320, 568, 0}, {0, 1, 0}, {320, 568, 0}, {0, 0, -e}},
        {{320, 568, e}, {320, 568, 0}, {0, 1, 0}, {0, 0, 0}, {-320, -568, -e}},
        // Looking along +x: the target ends on -z, up stays +y.
        {{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {2, 0, 0}, {0, 0, -2}},
        {{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {0, 3, 0}, {0, 3, 0}},
    };
    for (const Case& c : cases) {
        Mat4 v = filledWith(42);
        Mat4::createLookAt(c.eye, c.target, c.up, &v);
        Mat4 nine;
        // The nine-float overload must give exactly the same floats as the vector overload.
        Mat4::createLookAt(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y,
                           c.up.z, &nine);
        EXPECT_EQ(v, nine);
        // A view matrix is affine: its bottom row must be 0, 0, 0, 1 even though the destination
        // started at 42.
        EXPECT_EQ(v.m[3], 0.0f);
        EXPECT_EQ(v.m[7], 0.0f);
        EXPECT_EQ(v.m[11], 0.0f);
        EXPECT_EQ(v.m[15], 1.0f);
        Vec3 out;
        v.transformVector(c.probe.x, c.probe.y, c.probe.z, 1, &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-3f);
        // The up vector (0, 5, 0) is not unit length, yet a point 3 up still maps to 3 up, so up
        // only sets a direction.
        EXPECT_NEAR(out.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-3f);
    }
}

TEST(Mat4, MultiplyIsColumnMajorAndOrderMatters) {
    Mat4 t, s = diagonal(2, 2, 2, 1);
    Mat4::createTranslation(1, 2, 3, &t);

    // t x s applies the scale first.
    Vec3 out;
    (t * s).transformVector(1, 1, 1, 1, &out);
    // t * s scales (1, 1, 1) to (2, 2, 2) and then moves it by (1, 2, 3); s * t moves first to (2,
    // 3, 4) and then doubles to (4, 6, 8).
    EXPECT_EQ(out, Vec3(3, 4, 5));
    (s * t).transformVector(1, 1, 1, 1, &out);
    EXPECT_EQ(out, Vec3(4, 6, 8));

    // In place: this = this x other; the static form may write over an operand.
    Mat4 a = t;
    a.multiply(s);
    EXPECT_EQ(a, t * s);
    Mat4 b = s;
    // The destination is the second operand itself, so the product must not overwrite entries it
    // still needs to read.
    Mat4::multiply(t, b, &b);
    EXPECT_EQ(b, t * s);

    // translate: this = this x translation.
    Mat4 c = s;
    c.translate(1, 0, 0);
    // c = s * translation: the origin is moved to (1, 0, 0) and then doubled to (2, 0, 0).
    c.transformVector(0, 0, 0, 1, &out);
    EXPECT_EQ(out, Vec3(2, 0, 0));

    // A dense product checked entry by entry (entry (row r, column c)).
    const Mat4 p(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Mat4 q(2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0);
    const Mat4 pq(5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57);
    // For example, entry (row 1, column 1) is p's first row (1, 2, 3, 4) dotted with q's first
    // column (2, 0, 1, 0), which is 5.
    EXPECT_EQ(p * q, pq);
}

// The plane product gives the full product's floats bit for bit: for a
// plane matrix through its short path, and for a matrix off the plane in any
// one of the entries that make it so (a NaN among them), or with the
// destination one of the operands, through the full product.
TEST(Mat4, MultiplyPlanarGivesTheFullProductsFloats) {
    const Mat4 parent(0.8f, -0.6f, 0.1f, 12.5f, 0.6f, 0.8f, -0.2f, -3.25f, 0.05f, 0.3f, 1.7f, 4.0f, 0.01f,
                      -0.02f, 0.03f, 1.1f);
    // x and y mixed, z scaled and moved: entries 2, 3, 6, 7, 8, 9, 11 are 0 and 15 is 1.
    Mat4 plane;
    const float entries[16] = {1.3f, 0.4f, 0, 0, -0.7f, 2.2f, 0, 0, 0, 0, 0.5f, 0, 33.0f, -17.0f, 2.5f, 1};
    std::memcpy(plane.m, entries, sizeof(entries));

    struct Case {
        const char* what;
        int entry; // -1: the plane matrix as it is
        float value;
    };
    // Each case spoils one entry that the plane shape needs, a NaN included, since a NaN compares
    // unequal to both 0 and 1.
    const Case cases[] = {{"plane", -1, 0},  {"m2", 2, 0.25f},     {"m3", 3, -0.5f},  {"m6", 6, 1e-30f},
                          {"m7", 7, 3.0f},   {"m8", 8, -2.0f},     {"m9", 9, 0.125f}, {"m11", 11, 7.0f},
                          {"m15", 15, 0.5f}, {"m15 NaN", 15, NAN}, {"m8 NaN", 8, NAN}};
    for (const Case& c : cases) {
        Mat4 local = plane;
        if (c.entry >= 0) {
            local.m[c.entry] = c.value;
        }
        Mat4 expected;
        Mat4::multiply(parent, local, &expected);
        Mat4 actual = filledWith(42);
        Mat4::multiplyPlanar(parent, local, &actual);
        // memcmp compares bits, so results holding NaN still count as equal when their bits are
        // the same, unlike a float comparison.
        EXPECT_EQ(std::memcmp(actual.m, expected.m, sizeof(actual.m)), 0) << c.what;

        Mat4 intoFirst = parent;
        Mat4::multiplyPlanar(intoFirst, local, &intoFirst);
        EXPECT_EQ(std::memcmp(intoFirst.m, expected.m, sizeof(expected.m)), 0)
            << c.what << ", into the first";
        Mat4 intoSecond = local;
        Mat4::multiplyPlanar(parent, intoSecond, &intoSecond);
        EXPECT_EQ(std::memcmp(intoSecond.m, expected.m, sizeof(expected.m)), 0)
            << c.what << ", into the second";
    }
}

TEST(Mat4, TransformVectorForms) {
    const Mat4 p(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Vec4 v(1, 0, -1, 2);
    Vec4 dst;
    p.transformVector(v, &dst);
    // Row by row, (1, 2, 3, 4) dotted with (1, 0, -1, 2) gives 6, and the later rows give 14, 22
    // and 30.
    EXPECT_EQ(dst, Vec4(6, 14, 22, 30));
    p.transformVector(&v); // in place
    EXPECT_EQ(v, Vec4(6, 14, 22, 30));
    Vec3 three;
    p.transformVector(1, 0, -1, 2, &three);
    // The Vec3 form keeps x, y and z and drops the w of 30.
    EXPECT_EQ(three, Vec3(6, 14, 22));
}

TEST(Mat4, DeterminantAndInverse) {
    struct Case {
        const char* name;
        Mat4 m;
        float det;
    };
    Mat4 rot;
    // The axis (0, 0.6, 0.8) is unit length, so this is a pure rotation; the translation added
    // below leaves the determinant at 1.
    Mat4::createRotation(axisAngle(0, 0.6f, 0.8f, 0.7f), &rot);
    rot.m[12] = 10;
    rot.m[13] = -4;
    rot.m[14] = 2;
    const Case cases[] = {
        {"diagonal", diagonal(2, 3, 4, 1), 24},
        {"mirror", diagonal(2, 3, -1, 1), -6},
        {"rigid", rot, 1},
        {"dense", Mat4(2, -1, 0, 3, 1, 3, 2, -2, 0, 1, 4, 1, 5, 0, -1, 2), -38},
        {"row swap", Mat4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.m.determinant(), c.det, 1e-3f) << c.name;
        Mat4 inv = c.m;
        ASSERT_TRUE(inv.inverse()) << c.name;
        expectMatNear(c.m * inv, Mat4::IDENTITY, 1e-5f, c.name);
        expectMatNear(inv * c.m, Mat4::IDENTITY, 1e-5f, c.name);
        // getInversed must give the same floats as inverse() on a copy.
        EXPECT_EQ(c.m.getInversed(), inv) << c.name;
    }
}

TEST(Mat4, SingularMatrixIsLeftUnchanged) {
    struct Case {
        const char* name;
        Mat4 m;
        bool invertible;
    };
    const Case cases[] = {
        {"zero column", Mat4(0, 2, 3, 4, 0, 6, 7, 8, 0, 10, 11, 12, 0, 14, 15, 16), false},
        {"equal rows", Mat4(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1), false},
        {"zero", filledWith(0), false},
        // The determinant 1e-40 is at most the threshold 2e-37.
        {"determinant below threshold", diagonal(1e-10f, 1e-10f, 1e-10f, 1e-10f), false},
        {"determinant above threshold", diagonal(1e-9f, 1e-9f, 1e-9f, 1e-9f), true},
    };
    for (const Case& c : cases) {
        Mat4 m = c.m;
        EXPECT_EQ(m.inverse(), c.invertible) << c.name;
        if (!c.invertible) {
            // A failed inverse leaves the matrix as it was, and getInversed then returns a copy of
            // the original.
            EXPECT_EQ(m, c.m) << c.name;
            EXPECT_EQ(c.m.getInversed(), c.m) << c.name;
        } else {
            EXPECT_NE(m, c.m) << c.name;
        }
    }
}

TEST(Mat4, Transpose) {
    Mat4 p(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    p.transpose();
    EXPECT_EQ(p, Mat4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Mat4, CreateRotationFromQuaternion) {
    struct Case {
        Quaternion q;
        Vec3 in, out;
    };
    // With these quarter turns x goes to y about z, y to z about x and z to x about y; a half turn
    // about z negates x and y.
    const Case cases[] = {
        {Quaternion(), {1, 2, 3}, {1, 2, 3}},
        {axisAngle(0, 0, 1, kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {axisAngle(1, 0, 0, kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {axisAngle(0, 1, 0, kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {axisAngle(0, 0, 1, kPi), {1, 2, 3}, {-1, -2, 3}},
    };
    for (const Case& c : cases) {
        Mat4 r = filledWith(42);
        Mat4::createRotation(c.q, &r);
        EXPECT_EQ(r.m[3], 0.0f);
        EXPECT_EQ(r.m[12], 0.0f);
        // The translation column and bottom row are written even though the destination started at
        // 42.
        EXPECT_EQ(r.m[15], 1.0f);
        Vec3 out;
        r.transformVector(c.in.x, c.in.y, c.in.z, 1, &out);
        EXPECT_NEAR(out.x, c.out.x, 1e-6f);
        EXPECT_NEAR(out.y, c.out.y, 1e-6f);
        EXPECT_NEAR(out.z, c.out.z, 1e-6f);
    }
}

TEST(Mat4, Decompose) {
    struct Case {
        const char* name;
        Quaternion rotation;
        Vec3 scale;
        Vec3 translation;
    };
    // Each rotation exercises one way of reading the quaternion back: a large
    // trace, and the three half turns whose trace is zero.
    const Case cases[] = {
        {"identity", Quaternion(), {1, 1, 1}, {0, 0, 0}},
        {"quarter turn about z", axisAngle(0, 0, 1, kPi / 2), {2, 3, 4}, {5, 6, 7}},
        {"half turn about x", Quaternion(1, 0, 0, 0), {1, 2, 1}, {0, 0, 0}},
        {"half turn about y", Quaternion(0, 1, 0, 0), {3, 1, 2}, {-1, 0, 0}},
        {"half turn about z", Quaternion(0, 0, 1, 0), {1, 1, 5}, {0, 0, 9}},
        {"oblique", axisAngle(0.48f, 0.6f, 0.64f, 2.5f), {0.5f, 2, 1.5f}, {-3, 4, 0.25f}},
    };
    for (const Case& c : cases) {
        // translation x rotation x scale
        Mat4 t, r, m;
        Mat4::createTranslation(c.translation.x, c.translation.y, c.translation.z, &t);
        Mat4::createRotation(c.rotation, &r);
        // Built in the order translation x rotation x scale, which is the order decompose takes
        // apart.
        m = t * r * diagonal(c.scale.x, c.scale.y, c.scale.z, 1);

        Vec3 scale, translation;
        Quaternion rotation(9, 9, 9, 9);
        ASSERT_TRUE(m.decompose(&scale, &rotation, &translation)) << c.name;
        // The translation is compared exactly, since it is copied from the fourth column rather
        // than computed.
        EXPECT_EQ(translation, c.translation) << c.name;
        EXPECT_NEAR(scale.x, c.scale.x, 1e-5f) << c.name;
        EXPECT_NEAR(scale.y, c.scale.y, 1e-5f) << c.name;
        EXPECT_NEAR(scale.z, c.scale.z, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.x, c.rotation.x, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.y, c.rotation.y, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.z, c.rotation.z, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.w, c.rotation.w, 1e-5f) << c.name;

        Quaternion only(9, 9, 9, 9), fromMatrix(8, 8, 8, 8);
        EXPECT_TRUE(m.getRotation(&only));
        Quaternion::createFromRotationMatrix(m, &fromMatrix);
        // getRotation and createFromRotationMatrix must agree bit for bit with the rotation
        // decompose gives.
        EXPECT_EQ(only, rotation) << c.name;
        EXPECT_EQ(fromMatrix, rotation) << c.name;
    }
}

TEST(Mat4, DecomposeMovesANegativeDeterminantToTheThirdScale) {
    Vec3 scale;
    Quaternion rotation(9, 9, 9, 9);
    // A mirror in z reads back as a scale of -1 on the third axis and no rotation; a null
    // translation destination is allowed.
    ASSERT_TRUE(diagonal(2, 3, -1, 1).decompose(&scale, &rotation, nullptr));
    EXPECT_EQ(scale, Vec3(2, 3, -1));
    EXPECT_EQ(rotation, Quaternion(0, 0, 0, 1));
}

TEST(Mat4, DecomposeDestinationsAreOptionalAndDegenerateScaleFails) {
    const Mat4 flat(0, 0, 0, 1, 0, 2, 0, 2, 0, 0, 3, 3, 0, 0, 0, 1); // first column zero
    Vec3 translation;
    // Only the translation is asked for, so a zero column does no harm.
    EXPECT_TRUE(flat.decompose(nullptr, nullptr, &translation));
    EXPECT_EQ(translation, Vec3(1, 2, 3));
    Vec3 scale(9, 9, 9);
    // Scale alone also succeeds and reports 0 for the flat axis.
    EXPECT_TRUE(flat.decompose(&scale, nullptr, nullptr));
    EXPECT_EQ(scale, Vec3(0, 2, 3));

    struct Case {
        const char* name;
        Mat4 m;
    };
    const Case cases[] = {
        {"first column zero", flat},
        {"second column zero", diagonal(1, 0, 1, 1)},
        {"third column zero", diagonal(1, 1, 0, 1)},
        {"first scale below threshold", diagonal(1e-38f, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        Quaternion rotation(9, 9, 9, 9);
        Vec3 s(7, 7, 7);
        // With a rotation asked for, a scale of zero or below threshold fails, leaves the rotation
        // untouched and still writes the scale.
        EXPECT_FALSE(c.m.decompose(&s, &rotation, nullptr)) << c.name;
        EXPECT_EQ(rotation, Quaternion(9, 9, 9, 9)) << c.name;
        EXPECT_NE(s, Vec3(7, 7, 7)) << c.name << ": the scale is still written";
        Quaternion viaMatrix(9, 9, 9, 9);
        Quaternion::createFromRotationMatrix(c.m, &viaMatrix);
        EXPECT_EQ(viaMatrix, Quaternion(9, 9, 9, 9)) << c.name;
    }
}

TEST(Quaternion, DefaultIsIdentityRotation) {
    const Quaternion q;
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    Mat4 r = filledWith(3);
    // The default quaternion is the identity, so every entry of the sentinel matrix becomes an
    // identity entry.
    Mat4::createRotation(q, &r);
    EXPECT_EQ(r, Mat4::IDENTITY);
}

} // namespace
