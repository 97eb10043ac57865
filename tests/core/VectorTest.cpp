/*
 * Tests Vec2 and Vec3: the tolerance used by equals, normalization (including zero vectors and
 * vectors whose squared length underflows), in-place and static arithmetic, dot and cross
 * products, and the anchor constants. Most tests are tables of cases, compared field by field with
 * EXPECT_FLOAT_EQ wherever rounding may enter.
 */
#include "core/Vec2.h"
#include "core/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lark::Vec2;
using lark::Vec3;

TEST(Vec2, EqualsIsStrictlyBelowTheFloatEpsilon) {
    struct Case {
        Vec2 a, b;
        bool equal;
    };
    // 2^-23, about 1.19e-7, is the float epsilon. A difference of 1e-7 lies below it and counts as
    // equal, while a difference of exactly eps does not. NaN never equals, not even itself.
    const float eps = std::ldexp(1.0f, -23);
    const Case cases[] = {
        {{0, 0}, {1e-7f, 0}, true}, {{0, 0}, {0, -1e-7f}, true},
        {{0, 0}, {eps, 0}, false}, // a difference equal to the tolerance is not equal
        {{0, 0}, {0, eps}, false},  {{5, -3}, {5, -3}, true},
        {{5, -3}, {-3, 5}, false},  {{NAN, 0}, {NAN, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equals(c.b), c.equal)
            << "(" << c.a.x << ", " << c.a.y << ") vs (" << c.b.x << ", " << c.b.y << ")";
        // Each case is checked in both directions, so equals must be symmetric.
        EXPECT_EQ(c.b.equals(c.a), c.equal);
    }
}

TEST(Vec2, GetNormalized) {
    struct Case {
        Vec2 in, out;
    };
    // (3, 4) has length 5, giving (0.6, 0.8). 1e-15 squared is 1e-30, which a float still holds,
    // while 1e-38 squared is 1e-76, which underflows to 0 and leaves the vector unchanged.
    const Case cases[] = {
        {{0, 0}, {0, 0}},                     // zero stays zero, no division by zero
        {{3, 4}, {0.6f, 0.8f}},               //
        {{1, 0}, {1, 0}},                     // squared length exactly 1: unchanged
        {{0, -7}, {0, -1}},                   //
        {{1e-15f, 0}, {1, 0}},                // tiny but above the degenerate threshold
        {{1e-38f, 1e-38f}, {1e-38f, 1e-38f}}, // squared length underflows to 0: unchanged
    };
    for (const Case& c : cases) {
        const Vec2 before = c.in;
        const Vec2 n = c.in.getNormalized();
        EXPECT_FLOAT_EQ(n.x, c.out.x) << "in (" << c.in.x << ", " << c.in.y << ")";
        EXPECT_FLOAT_EQ(n.y, c.out.y) << "in (" << c.in.x << ", " << c.in.y << ")";
        // getNormalized returns a new vector and leaves the source untouched.
        EXPECT_EQ(c.in, before); // a copy, the source is untouched
    }
}

TEST(Vec2, InPlaceArithmeticAndLength) {
    Vec2 v(1, 2);
    v.add(Vec2(3, 5));
    EXPECT_EQ(v, Vec2(4, 7));
    v.subtract(Vec2(1, 3));
    EXPECT_EQ(v, Vec2(3, 4));
    EXPECT_FLOAT_EQ(v.length(), 5.0f);
    v.scale(-0.5f);
    // Scaling (3, 4) by -0.5 gives (-1.5, -2).
    EXPECT_EQ(v, Vec2(-1.5f, -2));
    EXPECT_EQ(Vec2(), Vec2::ZERO);
}

TEST(Vec2, AnchorConstants) {
    EXPECT_EQ(Vec2::ZERO, Vec2(0, 0));
    EXPECT_EQ(Vec2::ANCHOR_BOTTOM_LEFT, Vec2(0, 0));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE, Vec2(0.5f, 0.5f));
    EXPECT_EQ(Vec2::ANCHOR_TOP_LEFT, Vec2(0, 1));
}

TEST(Vec3, NormalizeInPlace) {
    struct Case {
        Vec3 in, out;
    };
    // (2, 3, 6) has length 7, since 4 + 9 + 36 = 49.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{2, 3, 6}, {2.0f / 7, 3.0f / 7, 6.0f / 7}},
        {{0, 0, 1}, {0, 0, 1}},
        {{1e-38f, 0, 0}, {1e-38f, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
        EXPECT_FLOAT_EQ(v.z, c.out.z);
    }
}

TEST(Vec3, DotAndCross) {
    struct Case {
        Vec3 a, b;
        float dot;
        Vec3 cross;
    };
    // For (1,2,3) and (4,5,6) the dot product is 4 + 10 + 18 = 32, and the cross product is
    // (2·6−3·5, 3·4−1·6, 1·5−2·4) = (-3, 6, -3). Parallel vectors give a zero cross product.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, 0, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, 32, {-3, 6, -3}},
        {{2, 2, 2}, {3, 3, 3}, 18, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.a.dot(c.b), c.dot);
        Vec3 out;
        Vec3::cross(c.a, c.b, &out);
        EXPECT_EQ(out, c.cross);
        // The destination may be an operand.
        Vec3 aliased = c.a;
        // This holds only if cross reads every component of its operands before it writes the
        // destination.
        Vec3::cross(aliased, c.b, &aliased);
        EXPECT_EQ(aliased, c.cross);
    }
}

TEST(Vec3, InPlaceArithmetic) {
    Vec3 v(1, 2, 3);
    v.add(Vec3(1, 1, 1));
    EXPECT_EQ(v, Vec3(2, 3, 4));
    v.subtract(Vec3(0, 1, 2));
    EXPECT_EQ(v, Vec3(2, 2, 2));
    v.scale(1.5f);
    EXPECT_EQ(v, Vec3(3, 3, 3));
    v.negate();
    EXPECT_EQ(v, Vec3(-3, -3, -3));
    Vec3 d;
    // The static subtract writes the first operand minus the second into d.
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_EQ(d, Vec3(4, 3, 2));
    EXPECT_FLOAT_EQ(Vec3(2, 3, 6).length(), 7.0f);
}

} // namespace
