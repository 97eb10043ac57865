/*
 * Checks CoverageBlender against integer arithmetic that uses divisions. The first test compares
 * multiply with a rounded division over every pair of byte values. The second fills a row so that
 * pixel i gets coverage i, blends one colour over a uniform destination, and compares each
 * component with clamped source-over built from the same rounded products. It counts every
 * mismatch but keeps the text of only the first.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CoverageBlender.h"

namespace lark {
namespace {

// Rounds x * a / 255 to the nearest integer: 1 * 128 gives (128 + 127) / 255 = 1, 1 * 127 gives
// 254 / 255 = 0, and 255 * 255 gives 255.
uint32_t exactMultiply(uint32_t x, uint32_t a) {
    return (x * a + 127) / 255;
}

// ASSERT stops at the first differing pair of the 65,536, so only one failure is printed.
TEST(CoverageBlenderTest, MultiplyEqualsTheDividingFormulaForEveryPair) {
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t a = 0; a < 256; ++a) {
            ASSERT_EQ(CoverageBlender::multiply(x, a), exactMultiply(x, a)) << x << " * " << a;
        }
    }
}

// Every coverage and every destination value, for a premultiplied colour of
// every alpha and for colours whose components exceed their alpha (the sum
// is clamped then), against source-over computed with divisions.
TEST(CoverageBlenderTest, BlendRowMatchesTheDividingFormulaEverywhere) {
    std::vector<uint8_t> coverage(256);
    for (int v = 0; v < 256; ++v) {
        coverage[size_t(v)] = uint8_t(v);
    }
    // The products are tabled once so the inner loops below, run about 33 million times, look them
    // up instead of dividing.
    std::vector<uint8_t> product(256 * 256); // exactMultiply(x, a) at x * 256 + a
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t a = 0; a < 256; ++a) {
            product[x * 256 + a] = uint8_t(exactMultiply(x, a));
        }
    }
    std::vector<uint8_t> pixels(256 * 4);
    long mismatches = 0;
    std::string first;
    for (int kind = 0; kind < 2; ++kind) {
        // Every alpha for the premultiplied colour; a spread of them for the other.
        for (uint32_t alpha = 0; alpha < 256; alpha += kind == 0 ? 1 : 15) {
            // Each component here is at most alpha, as premultiplication needs.
            const uint32_t premultiplied[4] = {alpha, alpha / 2, alpha / 3 * 2, alpha};
            // Components above alpha can make colour plus kept destination exceed 255, which
            // exercises the clamp.
            const uint32_t overbright[4] = {255, 200, 255 - alpha / 2, alpha};
            const uint32_t* color = kind == 0 ? premultiplied : overbright;
            const CoverageBlender blender(color);
            for (uint32_t d = 0; d < 256; ++d) {
                const uint8_t dst[4] = {uint8_t(d), uint8_t(255 - d), uint8_t(d / 2), uint8_t(d)};
                for (int i = 0; i < 256; ++i) {
                    std::copy(dst, dst + 4, &pixels[size_t(i) * 4]);
                }
                blender.blendRow(coverage.data(), 256, pixels.data());
                for (uint32_t v = 0; v < 256; ++v) {
                    // The share of the destination that survives: at alpha 255 and coverage 255 it
                    // is 255 − 255 = 0, so the result is the colour itself.
                    const uint32_t keep = 255u - product[color[3] * 256 + v];
                    for (int k = 0; k < 4; ++k) {
                        // Coverage 0 must leave the destination byte exactly as it was, even where
                        // the formula would round it.
                        const uint32_t expected =
                            v == 0 ? dst[k]
                                   : std::min<uint32_t>(255, uint32_t(product[color[k] * 256 + v]) +
                                                                 product[dst[k] * 256u + keep]);
                        const uint32_t actual = pixels[v * 4 + size_t(k)];
                        if (actual != expected && mismatches++ == 0) {
                            first = "colour kind " + std::to_string(kind) + ", alpha " +
                                    std::to_string(alpha) + ", coverage " + std::to_string(v) +
                                    ", destination " + std::to_string(d) + ", component " +
                                    std::to_string(k) + ": " + std::to_string(actual) + " instead of " +
                                    std::to_string(expected);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

} // namespace
} // namespace lark
