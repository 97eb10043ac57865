/*
 * Checks the engine's colour and blend value types: each named colour agrees across its byte and
 * float forms, default colours are zero, float-to-byte conversion truncates (wrapping outside 0..1
 * and giving 0 for non-finite input), byte-to-float divides by 255 and survives a round trip, and
 * the named blend pairs carry their GL factors. Most tests walk a table of cases and stream the
 * case name or inputs into each failure message.
 */
#include "core/BlendFunc.h"
#include "core/Color3B.h"
#include "core/Color4B.h"
#include "core/Color4F.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lark::BlendFunc;
using lark::Color3B;
using lark::Color4B;
using lark::Color4F;

// Each row holds one named constant in all three types beside its expected bytes and floats. GRAY
// is 166 in bytes but 0.65 in floats, and 0.65 × 255 = 165.75 truncates to 165, so the byte
// constants cannot be built from the float ones.
TEST(Color, NamedConstants) {
    struct Case {
        const char* name;
        Color3B c3;
        Color4B c4;
        Color4F cf;
        int r, g, b;
        float fr, fg, fb;
    };
    const Case cases[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, 255, 255, 255, 1, 1, 1},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, 255, 255, 0, 1, 1, 0},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, 0, 255, 0, 0, 1, 0},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, 0, 0, 255, 0, 0, 1},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, 255, 0, 0, 1, 0, 0},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, 255, 0, 255, 1, 0, 1},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, 0, 0, 0, 0, 0, 0},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, 255, 127, 0, 1, 0.5f, 0},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, 166, 166, 166, 0.65f, 0.65f, 0.65f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c3, Color3B(c.r, c.g, c.b)) << c.name;
        EXPECT_EQ(c.c4, Color4B(c.r, c.g, c.b, 255)) << c.name;
        EXPECT_EQ(c.cf, Color4F(c.fr, c.fg, c.fb, 1)) << c.name;
        // Narrowing a Color4B to a Color3B drops only the alpha, so the same three bytes must come
        // back.
        EXPECT_EQ(Color3B(c.c4), c.c3) << c.name;
    }
}

TEST(Color, DefaultsAreAllZero) {
    EXPECT_EQ(Color3B(), Color3B(0, 0, 0));
    EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
}

// Worked row: 0.999 × 255 = 254.745 truncates to 254, and 254.9/255 × 255 gives 254.
TEST(Color, Color4BFromColor4FTruncatesTowardZero) {
    struct Case {
        Color4F in;
        Color4B out;
    };
    // Out-of-range row: 2 × 255 = 510 keeps 510 − 256 = 254, and −0.5 × 255 = −127.5 truncates to
    // −127, whose low 8 bits are 129.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, {255, 127, 0, 255}},
        {{0.65f, 0.999f, 0.002f, 0.0039f}, {165, 254, 0, 0}},
        {{1.0f / 255, 2.0f / 255, 0.5f / 255, 254.9f / 255}, {1, 2, 0, 254}},
        // Outside 0..1 the byte keeps the low 8 bits of the truncated product.
        {{2, -0.5f, 256.0f / 255, -1.0f / 255}, {254, 129, 0, 255}},
        // No meaningful bits: 0 rather than an undefined conversion.
        {{NAN, INFINITY, -INFINITY, 1e30f}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Color4B b(c.in);
        EXPECT_EQ(b, c.out) << "(" << c.in.r << ", " << c.in.g << ", " << c.in.b << ", " << c.in.a
                            << ") gave (" << int(b.r) << ", " << int(b.g) << ", " << int(b.b) << ", "
                            << int(b.a) << ")";
    }
}

TEST(Color, ByteToFloatConversions) {
    // 51/255 = 0.2 and 102/255 = 0.4.
    const Color4F f(Color4B(255, 51, 0, 102));
    EXPECT_FLOAT_EQ(f.r, 1.0f);
    EXPECT_FLOAT_EQ(f.g, 0.2f);
    EXPECT_FLOAT_EQ(f.b, 0.0f);
    EXPECT_FLOAT_EQ(f.a, 0.4f);
    const Color4F g(Color3B(0, 255, 51));
    // A Color3B has no alpha, so the float alpha is 1, and it is compared exactly.
    EXPECT_EQ(g.a, 1.0f);
    EXPECT_FLOAT_EQ(g.b, 0.2f);
    // Bytes survive the round trip through floats.
    for (int v = 0; v < 256; ++v) {
        // Every byte value from 0 to 255 must come back from v/255 × 255 after truncation, so the
        // float product must never land just below v.
        const Color4B b(v, 255 - v, v / 2, 255);
        EXPECT_EQ(Color4B(Color4F(b)), b) << v;
    }
}

TEST(BlendFunc, NamedPairs) {
    // DISABLE weights the source by one and the destination by zero, so drawing replaces what is
    // there.
    EXPECT_EQ(BlendFunc::DISABLE.src, GLenum(GL_ONE));
    EXPECT_EQ(BlendFunc::DISABLE.dst, GLenum(GL_ZERO));
    EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED.src, GLenum(GL_ONE));
    EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED.dst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(BlendFunc::ALPHA_NON_PREMULTIPLIED.src, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(BlendFunc::ALPHA_NON_PREMULTIPLIED.dst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_NE(BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // A brace-built pair must equal the named constant, so equality compares both factors.
    EXPECT_EQ((BlendFunc{GL_ONE, GL_ZERO}), BlendFunc::DISABLE);
}

} // namespace
