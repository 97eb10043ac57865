#include "platform/WebPageLineCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using lark::WebPageLineCache;

// A line's bitmap of `rows` rows of one pixel, each byte `value`.
WebPageLineCache::Bitmap bitmap(int rows, unsigned char value) {
    WebPageLineCache::Bitmap made;
    made.width = 1;
    made.height = rows;
    auto* bytes = static_cast<unsigned char*>(std::malloc(size_t(rows) * 4));
    std::fill_n(bytes, size_t(rows) * 4, value);
    made.rgba.fastSet(bytes, rows * 4);
    return made;
}

// The lines used longest ago go first once the bytes kept pass the limit;
// a line kept again replaces the one kept before; the count of bytes
// follows every change.
TEST(WebPageLineCacheTest, TheLinesUsedLongestAgoGoFirstPastTheLimit) {
    WebPageLineCache lines;
    lines.setByteLimit(3 * 40);
    lines.keep(0, 0, bitmap(10, 1));
    lines.keep(0, 1, bitmap(10, 2));
    lines.keep(1, 0, bitmap(10, 3));
    EXPECT_EQ(lines.getBytes(), 120u);
    // Used again, the first line is not the oldest any more.
    ASSERT_NE(lines.find(0, 0), nullptr);
    lines.keep(1, 1, bitmap(10, 4));
    EXPECT_EQ(lines.find(0, 1), nullptr) << "the line used longest ago goes";
    ASSERT_NE(lines.find(0, 0), nullptr);
    EXPECT_EQ(lines.find(0, 0)->rgba.getBytes()[0], 1);
    EXPECT_EQ(lines.getBytes(), 120u);

    // Kept again, a line is replaced, not counted twice.
    lines.keep(1, 0, bitmap(5, 7));
    EXPECT_EQ(lines.getBytes(), 100u);
    EXPECT_EQ(lines.find(1, 0)->rgba.getBytes()[0], 7);

    // A line larger than the limit is kept alone.
    const WebPageLineCache::Bitmap* large = lines.keep(2, 0, bitmap(50, 9));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->height, 50);
    EXPECT_EQ(lines.getBytes(), 200u);
    EXPECT_EQ(lines.find(0, 0), nullptr);
    EXPECT_EQ(lines.find(1, 1), nullptr);
    EXPECT_EQ(lines.getLinesDrawn(), 6u);

    lines.clear();
    EXPECT_EQ(lines.getBytes(), 0u);
    EXPECT_EQ(lines.find(2, 0), nullptr);
}

} // namespace
