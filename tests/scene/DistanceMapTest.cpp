#include "scene/FontFreeType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lark::FontFreeType;

TEST(DistanceMapTest, BlankGlyphsMapToZero) {
    const std::vector<unsigned char> blank(5 * 4, 0);
    const std::vector<unsigned char> map = FontFreeType::makeDistanceMap(blank.data(), 5, 4);
    ASSERT_EQ(map.size(), size_t(11 * 10));
    for (unsigned char value : map) {
        ASSERT_EQ(value, 0);
    }
}

// A 10 x 8 glyph: its left half covered, a column half covered, the rest
// blank. The map is 16 x 14 with the glyph 3 columns in on the first row.
TEST(DistanceMapTest, InsideAboveTheEdgeOutsideBelowAndInkInTheTopRows) {
    const long w = 10, h = 8;
    std::vector<unsigned char> glyph(size_t(w * h), 0);
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < 4; ++x) {
            glyph[size_t(y * w + x)] = 255;
        }
        glyph[size_t(y * w + 4)] = 128;
    }
    const std::vector<unsigned char> map = FontFreeType::makeDistanceMap(glyph.data(), w, h);
    const long mw = w + 6;
    ASSERT_EQ(map.size(), size_t(mw * (h + 6)));
    auto at = [&](long x, long y) { return int(map[size_t(y * mw + x)]); };

    // Middle rows of the glyph: the half-covered column sits on the edge.
    for (long y = 2; y < 6; ++y) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(at(3 + 4, y), 128, 2);
        EXPECT_GT(at(3 + 3, y), 128);
        EXPECT_GT(at(3 + 3, y), at(3 + 4, y));
        EXPECT_LT(at(3 + 5, y), 128);
        // Further out is further below, one pixel being 16 levels.
        EXPECT_NEAR(at(3 + 5, y) - at(3 + 6, y), 16, 1);
        EXPECT_EQ(at(mw - 1, y), 0) << "8 pixels out reaches the end";
    }
    // The padding rows lie below the glyph: outside there.
    for (long x = 0; x < mw; ++x) {
        EXPECT_LT(at(x, h + 1), 128) << x;
    }
    // Inside, deeper is higher.
    EXPECT_GT(at(3 + 1, 3), at(3 + 3, 3));
    EXPECT_GT(at(3, 3), 128);
}

TEST(DistanceMapTest, GlyphsOfNoSizeGiveNoMap) {
    const unsigned char one = 255;
    EXPECT_TRUE(FontFreeType::makeDistanceMap(&one, 0, 1).empty());
    EXPECT_TRUE(FontFreeType::makeDistanceMap(nullptr, 1, 1).empty());
    EXPECT_EQ(FontFreeType::makeDistanceMap(&one, 1, 1).size(), 49u);
}

} // namespace
