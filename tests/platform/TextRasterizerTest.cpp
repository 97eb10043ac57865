/*
 * Draws "HI" from the "Arial" font at 30 pixels into a zeroed 120 × 60 RGBA buffer, one pass per
 * Paint, and measures the box of pixels whose alpha reaches a threshold. It compares a fill alone
 * with a stroke followed by that fill, and checks that a fully transparent pass leaves every byte
 * as it was.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/SystemFont.h"
#include "platform/TextLayout.h"
#include "platform/TextRasterizer.h"

namespace lark {
namespace {

struct Box {
    // Starts inverted, so the first inked pixel sets all four sides; with no ink, right stays
    // below left, which the stroke test checks before comparing boxes.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Bounds of the pixels whose alpha reaches the threshold.
Box inkBox(const std::vector<uint8_t>& rgba, int width, int height, int threshold) {
    Box box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha is the fourth byte of each pixel, in rows from the top.
            if (rgba[size_t(y * width + x) * 4 + 3] >= threshold) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class TextRasterizerTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 120, kHeight = 60;
    void SetUp() override {
        ASSERT_TRUE(font.initWithName("Arial", 30));
        layout.layOut(U"HI", font, 0);
    }
    std::vector<uint8_t> draw(const std::vector<TextRasterizer::Paint>& passes) {
        // Every draw starts from a cleared, fully transparent buffer, so results from separate
        // calls can be compared byte for byte.
        std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0);
        TextRasterizer rasterizer(pixels.data(), kWidth, kHeight);
        for (const TextRasterizer::Paint& paint : passes) {
            // Passes are drawn in order, so a later pass paints over an earlier one.
            rasterizer.draw(layout, font, 10, TextRasterizer::Align::CENTER, paint);
        }
        return pixels;
    }
    SystemFont font;
    TextLayout layout;
};

// A stroke follows the outline with half its width outside the glyph; the
// fill drawn after it covers the inside.
TEST_F(TextRasterizerTest, StrokeWidensTheInkByHalfItsWidthAndFillCoversIt) {
    // Red, green, blue and alpha from 0 to 1, then a stroke width, where 0 means a plain fill.
    const TextRasterizer::Paint fill{1, 1, 1, 1, 0};
    const Box plain = inkBox(draw({fill}), kWidth, kHeight, 128);
    ASSERT_GT(plain.right, plain.left);
    for (float width : {2.0f, 4.0f, 8.0f}) {
        const TextRasterizer::Paint stroke{1, 0, 0, 1, width};
        std::vector<uint8_t> pixels = draw({stroke, fill});
        const Box stroked = inkBox(pixels, kWidth, kHeight, 128);
        // Half the width in whole pixels: 2 gives 1, 4 gives 2 and 8 gives 4, with a tolerance of
        // one pixel for edge smoothing.
        const int grow = int(width / 2);
        EXPECT_NEAR(plain.left - stroked.left, grow, 1) << width;
        EXPECT_NEAR(stroked.right - plain.right, grow, 1) << width;
        EXPECT_NEAR(plain.top - stroked.top, grow, 1) << width;
        EXPECT_NEAR(stroked.bottom - plain.bottom, grow, 1) << width;

        // Outside the glyph: the stroke's red; in the middle of the H's stem: the fill's white.
        const uint8_t* rim = &pixels[size_t(((plain.top + plain.bottom) / 2) * kWidth + stroked.left) * 4];
        EXPECT_GT(rim[0], 100) << width;
        EXPECT_EQ(rim[1], 0) << width;
        const int stem = plain.left + 2; // the H's left stem is about 4 pixels wide at 30 pixels
        const uint8_t* inside = &pixels[size_t(((plain.top + plain.bottom) / 2) * kWidth + stem) * 4];
        // The fill drawn last covers the stroke inside the glyph, leaving full white.
        EXPECT_EQ(inside[0], 255) << width;
        EXPECT_EQ(inside[1], 255) << width;
    }
}

TEST_F(TextRasterizerTest, ATransparentPassChangesNothing) {
    const TextRasterizer::Paint fill{0.2f, 0.4f, 0.6f, 1, 0};
    const TextRasterizer::Paint clearStroke{1, 0, 0, 0, 3};
    // A stroke with alpha 0 leaves the buffer byte for byte as the fill alone leaves it, and on
    // its own leaves the buffer all zero.
    EXPECT_EQ(draw({clearStroke, fill}), draw({fill}));
    EXPECT_EQ(draw({clearStroke}), std::vector<uint8_t>(kWidth * kHeight * 4, 0));
}

} // namespace
} // namespace lark
