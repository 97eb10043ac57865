/*
 * Checks Rect and Size from lark: edges derived from origin plus size, inclusive point and
 * rectangle tests, and member-by-member fuzzy equality. The tables hold points and rectangles on,
 * just inside and just outside each boundary, together with NaN inputs. Size arithmetic is checked
 * with division by zero included, where the results are plain IEEE infinity and NaN.
 */
#include "core/Rect.h"
#include "core/Size.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lark::Rect;
using lark::Size;
using lark::Vec2;

TEST(Rect, EdgesAndZero) {
    const Rect r(-2, 3, 10, 4);
    EXPECT_FLOAT_EQ(r.getMinX(), -2);
    // Rect takes x, y, width and height, so the far edges are -2 + 10 = 8 and 3 + 4 = 7.
    EXPECT_FLOAT_EQ(r.getMaxX(), 8);
    EXPECT_FLOAT_EQ(r.getMinY(), 3);
    EXPECT_FLOAT_EQ(r.getMaxY(), 7);

    Rect s;
    EXPECT_TRUE(s.equals(Rect::ZERO));
    s.setRect(1, 2, 3, 4);
    EXPECT_EQ(s.origin, Vec2(1, 2));
    EXPECT_EQ(s.size, Size(3, 4));
}

TEST(Rect, ContainsPointIncludesAllFourEdges) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},        {{0, 0}, true},        {{10, 10}, true},      {{0, 10}, true},
        {{10, 0}, true},       {{10, 5}, true},       {{10.001f, 5}, false}, {{-0.001f, 5}, false},
        {{5, 10.001f}, false}, {{5, -0.001f}, false}, {{NAN, 5}, false},     {{5, NAN}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << "(" << c.p.x << ", " << c.p.y << ")";
    }
}

TEST(Rect, IntersectsRectCountsTouchingAsIntersecting) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Rect other;
        bool intersects;
    };
    const Case cases[] = {
        {{10, 0, 5, 5}, true},      // shared right edge
        {{10.5f, 0, 5, 5}, false},  // a gap to the right
        {{-5, 0, 5, 5}, true},      // shared left edge
        {{-5.5f, 0, 5, 5}, false},  //
        {{0, 10, 5, 5}, true},      // shared top edge
        {{0, 10.5f, 5, 5}, false},  //
        {{0, -6, 5, 5}, false},     // wholly below
        {{10, 10, 3, 3}, true},     // corners touch
        {{10, 10.1f, 3, 3}, false}, //
        {{2, 2, 3, 3}, true},       // inside
        {{-5, -5, 30, 30}, true},   // encloses
        {{10, 4, 0, 0}, true},      // zero size on the boundary
        {{NAN, 0, 5, 5}, true},     // no comparison with NaN holds
    };
    // Touching edges or corners count as intersecting, and each case is checked in both orders to
    // show the test is symmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.intersects)
            << "(" << c.other.origin.x << ", " << c.other.origin.y << ", " << c.other.size.width << ", "
            << c.other.size.height << ")";
        EXPECT_EQ(c.other.intersectsRect(r), c.intersects) << "reversed";
    }
}

TEST(Rect, EqualsIsFuzzyOnEveryMember) {
    // 2^-23 is FLT_EPSILON; a difference that large in any one member breaks equality while 1e-7
    // does not.
    const float eps = std::ldexp(1.0f, -23);
    const Rect r(0, 0, 0, 0);
    struct Case {
        Rect other;
        bool equal;
    };
    const Case cases[] = {
        {{1e-7f, 1e-7f, 1e-7f, 1e-7f}, true},
        {{eps, 0, 0, 0}, false},
        {{0, eps, 0, 0}, false},
        {{0, 0, eps, 0}, false},
        {{0, 0, 0, eps}, false},
        {{0, 0, 0, -1e-7f}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.equals(c.other), c.equal) << "(" << c.other.origin.x << ", " << c.other.origin.y << ", "
                                              << c.other.size.width << ", " << c.other.size.height << ")";
    }
}

TEST(Size, ArithmeticAndFuzzyEquals) {
    const Size a(6, 8);
    EXPECT_EQ(a + Size(1, 2), Size(7, 10));
    EXPECT_EQ(a - Size(1, 2), Size(5, 6));
    EXPECT_EQ(a * 0.5f, Size(3, 4));
    EXPECT_EQ(a / 4.0f, Size(1.5f, 2));
    // No test of a zero divisor: IEEE arithmetic.
    const Size inf = a / 0.0f;
    EXPECT_TRUE(std::isinf(inf.width) && inf.width > 0);
    EXPECT_TRUE(std::isinf(inf.height) && inf.height > 0);
    EXPECT_TRUE(std::isnan((Size(0, 0) / 0.0f).width));

    Size s;
    EXPECT_EQ(s, Size::ZERO);
    s.setSize(640, 1136);
    EXPECT_EQ(s, Size(640, 1136));

    // Size equality uses the same tolerance as Rect, applied to width and height separately.
    EXPECT_TRUE(Size(0, 0).equals(Size(1e-7f, -1e-7f)));
    EXPECT_FALSE(Size(0, 0).equals(Size(std::ldexp(1.0f, -23), 0)));
    EXPECT_FALSE(Size(0, 0).equals(Size(0, std::ldexp(1.0f, -23))));
}

} // namespace
