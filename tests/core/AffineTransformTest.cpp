/*
 * Checks the lark affine transform helpers against worked values: mapping points and rectangles,
 * translating and rotating ahead of an existing transform, concatenation order, inversion and the
 * identity constant. Most tests walk a table of cases and tag each failure with its case name or
 * input, so one run reports every broken case.
 */
#include "core/AffineTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lark::AffineTransform;
using lark::Rect;
using lark::Vec2;

constexpr float kPi = 3.14159265358979f;

// Compares all six entries: the linear part within 1e-6 and the translation within the looser
// 1e-5, naming the case in any failure.
void expectNear(const AffineTransform& t, const AffineTransform& e, const char* what) {
    EXPECT_NEAR(t.a, e.a, 1e-6f) << what;
    EXPECT_NEAR(t.b, e.b, 1e-6f) << what;
    EXPECT_NEAR(t.c, e.c, 1e-6f) << what;
    EXPECT_NEAR(t.d, e.d, 1e-6f) << what;
    EXPECT_NEAR(t.tx, e.tx, 1e-5f) << what;
    EXPECT_NEAR(t.ty, e.ty, 1e-5f) << what;
}

TEST(AffineTransform, TransformPoint) {
    struct Case {
        AffineTransform t;
        Vec2 in, out;
    };
    // The last case is a quarter turn: (1, 2) goes to (0*1 - 1*2, 1*1 + 0*2) = (-2, 1).
    const Case cases[] = {
        {AffineTransform::IDENTITY, {3, -4}, {3, -4}},
        {{1, 0, 0, 1, 10, 20}, {3, -4}, {13, 16}},
        {{2, 0, 0, 3, 0, 0}, {3, -4}, {6, -12}},
        // x' = a*x + c*y + tx, y' = b*x + d*y + ty
        {{1, 2, 3, 4, 5, 6}, {1, 1}, {9, 12}},
        {{0, 1, -1, 0, 0, 0}, {1, 2}, {-2, 1}},
    };
    for (const Case& c : cases) {
        const Vec2 p = lark::affineTransformPoint(c.in, c.t);
        EXPECT_EQ(p, c.out) << "(" << c.in.x << ", " << c.in.y << ")";
    }
}

TEST(AffineTransform, TransformPointSumsInDoublePrecision) {
    // In float, 1e8 + 1 - 1e8 loses the 1; the double sum keeps it before
    // the result is narrowed.
    const AffineTransform t{1, 0, -1, 1, 1, 0};
    const Vec2 p = lark::affineTransformPoint(Vec2(1e8f, 1e8f), t);
    EXPECT_EQ(p.x, 1.0f);
}

TEST(AffineTransform, TransformRectReturnsTheBoundingBoxOfTheCorners) {
    struct Case {
        const char* name;
        AffineTransform t;
        Rect in, out;
    };
    // For the quarter turn, the corners of {1, 2, 3, 4} map by (x, y) to (-y, x), spanning x
    // -6..-2 and y 1..4, so the origin is (-6, 1) and the size is 4 by 3. The mirror sends x
    // 10..30 to 90..70, giving origin 70 and width 20.
    const Case cases[] = {
        {"quarter turn",
         lark::affineTransformRotate(AffineTransform::IDENTITY, kPi / 2),
         {1, 2, 3, 4},
         {-6, 1, 4, 3}},
        {"half turn",
         lark::affineTransformRotate(AffineTransform::IDENTITY, kPi),
         {1, 2, 3, 4},
         {-4, -6, 3, 4}},
        {"mirror and move", {-1, 0, 0, 1, 100, 0}, {10, 0, 20, 5}, {70, 0, 20, 5}},
        {"eighth turn",
         lark::affineTransformRotate(AffineTransform::IDENTITY, kPi / 4),
         {0, 0, 2, 2},
         {-std::sqrt(2.0f), 0, 2 * std::sqrt(2.0f), 2 * std::sqrt(2.0f)}},
    };
    // A tolerance is needed because cos of the float kPi / 2 is not exactly zero.
    for (const Case& c : cases) {
        const Rect r = lark::affineTransformRect(c.in, c.t);
        EXPECT_NEAR(r.origin.x, c.out.origin.x, 1e-5f) << c.name;
        EXPECT_NEAR(r.origin.y, c.out.origin.y, 1e-5f) << c.name;
        EXPECT_NEAR(r.size.width, c.out.size.width, 1e-5f) << c.name;
        EXPECT_NEAR(r.size.height, c.out.size.height, 1e-5f) << c.name;
    }
}

TEST(AffineTransform, TranslateAndRotatePrecedeTheTransform) {
    const AffineTransform scale{2, 0, 0, 3, 5, 7};
    // The translation is scaled: it happens in the transform's own space.
    const AffineTransform moved = lark::affineTransformTranslate(scale, 1, 1);
    // Here tx = 5 + 2*1 = 7 and ty = 7 + 3*1 = 10.
    expectNear(moved, {2, 0, 0, 3, 7, 10}, "translate");

    const AffineTransform turned = lark::affineTransformRotate(scale, kPi / 2);
    expectNear(turned, {0, 3, -2, 0, 5, 7}, "rotate keeps tx and ty");
    // (1, 0) turns to (0, 1), then scales to (0, 3), then moves by (5, 7).
    const Vec2 p = lark::affineTransformPoint(Vec2(1, 0), turned);
    EXPECT_NEAR(p.x, 5, 1e-6f);
    EXPECT_NEAR(p.y, 10, 1e-6f);
}

TEST(AffineTransform, ConcatAppliesTheFirstThenTheSecond) {
    const AffineTransform move{1, 0, 0, 1, 10, 0};
    const AffineTransform doubleSize{2, 0, 0, 2, 0, 0};
    struct Case {
        const char* name;
        AffineTransform first, second;
        Vec2 out;
    };
    // At (1, 1), moving first gives (11, 1) and then doubling gives (22, 2). Doubling first gives
    // (2, 2) and then moving gives (12, 2).
    const Case cases[] = {
        {"move then scale", move, doubleSize, {22, 2}},
        {"scale then move", doubleSize, move, {12, 2}},
        {"identity first", AffineTransform::IDENTITY, move, {11, 1}},
    };
    for (const Case& c : cases) {
        const AffineTransform t = lark::affineTransformConcat(c.first, c.second);
        EXPECT_EQ(lark::affineTransformPoint(Vec2(1, 1), t), c.out) << c.name;
        // Applying the two transforms one after the other must exactly match the concatenated one,
        // which pins down that the first argument acts first.
        const Vec2 stepwise =
            lark::affineTransformPoint(lark::affineTransformPoint(Vec2(1, 1), c.first), c.second);
        EXPECT_EQ(stepwise, c.out) << c.name;
    }
}

TEST(AffineTransform, Invert) {
    // Each case has a nonzero a*d - b*c. The last one gives 4 - 6 = -2.
    const AffineTransform cases[] = {
        AffineTransform::IDENTITY,
        {1, 0, 0, 1, -3, 4},
        {2, 0, 0, 0.5f, 1, 1},
        lark::affineTransformTranslate(lark::affineTransformRotate({1.5f, 0, 0, 1.5f, 0, 0}, 0.3f), 7, -2),
        {1, 2, 3, 4, 5, 6},
    };
    for (const AffineTransform& t : cases) {
        const AffineTransform inv = lark::affineTransformInvert(t);
        // Checking both orders shows the result is a two-sided inverse.
        expectNear(lark::affineTransformConcat(t, inv), AffineTransform::IDENTITY, "t then inverse");
        expectNear(lark::affineTransformConcat(inv, t), AffineTransform::IDENTITY, "inverse then t");
    }
    // No singularity test: a collapsed transform gives non-finite entries.
    const AffineTransform singular = lark::affineTransformInvert({1, 2, 2, 4, 0, 0});
    EXPECT_FALSE(std::isfinite(singular.a));
    EXPECT_FALSE(std::isfinite(singular.d));
}

TEST(AffineTransform, IdentityConstant) {
    const AffineTransform& t = AffineTransform::IDENTITY;
    EXPECT_EQ(t.a, 1.0f);
    EXPECT_EQ(t.b, 0.0f);
    EXPECT_EQ(t.c, 0.0f);
    EXPECT_EQ(t.d, 1.0f);
    EXPECT_EQ(t.tx, 0.0f);
    EXPECT_EQ(t.ty, 0.0f);
}

} // namespace
