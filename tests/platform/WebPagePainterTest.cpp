/*
 * Checks that WebPagePainter turns a parsed HtmlPage into an RGBA picture, top row first, along
 * with link areas in view points. Pages are read through HtmlPageReader and then either painted
 * directly or laid out once with layOut. After that, paint renders the whole view at a scroll
 * offset, and paintArea renders any rectangle of it, optionally using a WebPageLineCache. The
 * tests cover picture and link geometry, the scale-to-fit setting, limits on degenerate or huge
 * input, and equality between painting in parts and painting whole.
 */
#include "platform/WebPagePainter.h"

#include "ViewRig.h"
#include "platform/HtmlPageReader.h"
#include "platform/WebPageLineCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lark::HtmlPage;
using lark::HtmlPageReader;
using lark::Size;
using lark::WebPagePainter;

HtmlPage read(const std::string& html) {
    return HtmlPageReader::read(html.data(), html.size());
}

// Pixels darker than the page's white in a band of rows.
int inkInRows(const WebPagePainter::Picture& picture, int top, int bottom) {
    // Rows are clamped to [0, picture.height), so a band that runs past either edge counts only
    // the rows that exist. Rows index from the top.
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(picture.height, bottom); ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            // A pixel counts once if any of its channels is below 160; the bool adds as 0 or 1.
            ink += p[0] < 160 || p[1] < 160 || p[2] < 160;
        }
    }
    return ink;
}

TEST(WebPagePainterTest, TitleTextAndLinksAreDrawnOnWhiteWithTheLinksWhereTheyShow) {
    const HtmlPage page = read("<title>清河春季车展</title><p>第一段文字。</p><a "
                               "href='/one'>一</a><p>middle</p><a href='/two'>二</a>");
    // A view of 320 x 480 points at scale 2 gives a picture of 640 x 960 pixels.
    const WebPagePainter::Picture picture = WebPagePainter::paint(page, Size(320, 480), 2, false);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 960);
    ASSERT_EQ(picture.rgba.size(), size_t(640) * 960 * 4);
    // Opaque white where nothing is written, ink where the title is.
    EXPECT_EQ(picture.rgba[(size_t(959) * 640 + 639) * 4], 255);
    EXPECT_EQ(picture.rgba[(size_t(959) * 640 + 639) * 4 + 3], 255);
    // The title is drawn in the top 60 pixel rows; rows 700 to 959 hold no ink.
    EXPECT_GT(inkInRows(picture, 0, 60), 200);
    EXPECT_EQ(inkInRows(picture, 700, 960), 0);

    // Links come back in document order with their href as written, not resolved.
    ASSERT_EQ(picture.links.size(), 2u);
    EXPECT_EQ(picture.links[0].href, "/one");
    EXPECT_EQ(picture.links[1].href, "/two");
    // In points, inside the view, one under the other.
    for (const auto& link : picture.links) {
        EXPECT_GE(link.area.getMinX(), 0);
        EXPECT_LE(link.area.getMaxX(), 320);
        EXPECT_GT(link.area.size.height, 0);
        EXPECT_LE(link.area.getMaxY(), 480);
    }
    EXPECT_GE(picture.links[1].area.getMinY(), picture.links[0].area.getMaxY());
}

TEST(WebPagePainterTest, ScaleToFitLaysThePageOutNarrowAndScalesItToTheView) {
    const HtmlPage page = read("<a href='/x'>a link</a>");
    const auto plain = WebPagePainter::paint(page, Size(640, 400), 1, false);
    // With scale-to-fit on a 640-point view, pageScale is 2, and link heights and positions
    // roughly double. The tolerances of 4 and 2 points allow for rounding in the layout.
    const auto fitted = WebPagePainter::paint(page, Size(640, 400), 1, true);
    ASSERT_EQ(plain.links.size(), 1u);
    ASSERT_EQ(fitted.links.size(), 1u);
    EXPECT_FLOAT_EQ(plain.pageScale, 1.0f);
    EXPECT_FLOAT_EQ(fitted.pageScale, 2.0f);
    EXPECT_NEAR(fitted.links[0].area.size.height, 2 * plain.links[0].area.size.height, 4);
    EXPECT_NEAR(fitted.links[0].area.origin.y, 2 * plain.links[0].area.origin.y, 2);
}

TEST(WebPagePainterTest, EmptyViewsAndHostilePagesCostLittle) {
    const HtmlPage page = read("<p>text</p>");
    // Each of these sizes yields an empty picture: zero area, zero height, a width under one pixel
    // at scale 1, and a negative width.
    for (const Size& size : {Size(0, 0), Size(100, 0), Size(0.5f, 100), Size(-5, 20)}) {
        const auto picture = WebPagePainter::paint(page, size, 1, false);
        EXPECT_EQ(picture.width, 0);
        EXPECT_TRUE(picture.rgba.empty());
    }
    // A scale of 0 also gives an empty picture.
    EXPECT_EQ(WebPagePainter::paint(page, Size(10, 10), 0, false).width, 0);

    // A huge view is held to the largest picture side.
    const auto huge = WebPagePainter::paint(page, Size(100000, 3), 1, false);
    // 100000 points wide at scale 1 is held to kMaxSide pixels.
    EXPECT_EQ(huge.width, WebPagePainter::kMaxSide);

    // Thousands of blocks, a word longer than any line, a giant block of
    // Chinese text: laid out only so far down, and only a screenful drawn (a screenful
    // of links) wherever it is scrolled.
    std::string html = "<p>" + std::string(HtmlPageReader::kMaxBlockBytes - 16, 'w') + "</p><p>";
    for (int i = 0; i < 5000; ++i) {
        html += "中文";
    }
    html += "</p>";
    for (int i = 0; i < 5000; ++i) {
        html += "<a href='/l'>link</a>";
    }
    const HtmlPage hostile = read(html);
    const auto layout = WebPagePainter::layOut(hostile, Size(320, 568), 2, true);
    // Painting at offset contentHeight() shows the view from the page's very end; both ends must
    // still yield fewer than 100 links.
    const auto picture = WebPagePainter::paint(layout, 0);
    const auto end = WebPagePainter::paint(layout, layout.contentHeight());
    EXPECT_EQ(picture.width, 640);
    EXPECT_LT(picture.links.size(), 100u);
    EXPECT_LT(end.links.size(), 100u);
    // Laid out only so far down.
    EXPECT_TRUE(layout.truncated);
    EXPECT_GT(layout.contentHeight(), WebPagePainter::kMaxPageHeight);
    EXPECT_LT(layout.contentHeight(), WebPagePainter::kMaxPageHeight + 100);
}

// A picture painted in parts, at any scroll offset (bands of rows, strips of
// columns, in any order), with its lines kept and drawn again or drawn anew,
// is the picture painted whole, byte for byte.
TEST(WebPagePainterTest, APicturePaintedInPartsIsThePicturePaintedWhole) {
    std::string html = "<title>清河春季车展</title><h1>Spring show</h1><a href='/top'>To the top link</a>";
    for (int i = 1; i <= 12; ++i) {
        html += "<p>Paragraph " + std::to_string(i) + ": 新车型 every day on the river bank, gjpqy.</p>";
    }
    const HtmlPage page = read(html);
    // rows < 0 means bands of |rows| taken from the bottom up, and 0 in rows or columns means the
    // full height or width. A byteLimit of 1 keeps only one line in the cache at a time.
    struct Part {
        const char* name;
        int rows;
        int columns;
        size_t byteLimit; ///< of the lines kept
    };
    const Part parts[] = {
        {"bands of one row", 1, 0, 64 << 20},
        {"bands of seven rows, from the bottom up", -7, 0, 64 << 20},
        {"blocks of 50 rows by 100 columns", 50, 100, 64 << 20},
        {"strips of three columns", 0, 3, 64 << 20},
        {"bands of 40 rows, one line kept at a time", 40, 0, 1},
    };
    for (const float scale : {1.0f, 2.0f}) {
        // Scale-to-fit is used only at scale 2.
        const auto layout = WebPagePainter::layOut(page, Size(320, 300), scale, scale > 1);
        ASSERT_GT(layout.contentHeight(), 600);
        // The offsets include a fractional one and one near the end, so scrolling that is not a
        // whole number of pixels is covered.
        for (const float offset : {0.0f, 33.3f, 250.0f, layout.contentHeight() - 310}) {
            const auto whole = WebPagePainter::paint(layout, offset);
            ASSERT_GT(inkInRows(whole, 0, whole.height), 1000);
            for (const Part& part : parts) {
                SCOPED_TRACE(std::string(part.name) + ", scale " + std::to_string(scale) + ", offset " +
                             std::to_string(offset));
                lark::WebPageLineCache lines;
                lines.setByteLimit(part.byteLimit);
                // Whatever was there before is painted over.
                std::vector<uint8_t> pieced(whole.rgba.size(), 0x5A);
                const size_t stride = size_t(whole.width) * 4;
                const int rows = part.rows == 0 ? whole.height : std::abs(part.rows);
                const int columns = part.columns == 0 ? whole.width : part.columns;
                for (int band = 0; band * rows < whole.height; ++band) {
                    // Counting from the bottom, the last band can start above row 0. With a height
                    // of 300 and rows of 7, band 42 has top -1, so it paints rows 0 to 5 (height 7
                    // + top), while band 41 paints rows 6 to 12.
                    const int top = part.rows < 0 ? whole.height - (band + 1) * rows : band * rows;
                    const int height = std::min(rows, whole.height - std::max(0, top));
                    for (int left = 0; left < whole.width; left += columns) {
                        const int width = std::min(columns, whole.width - left);
                        // The destination pointer is moved to the band's first row and left
                        // column, and stride stays the whole picture's row length, so paintArea
                        // writes in place.
                        WebPagePainter::paintArea(
                            layout, offset, left, std::max(0, top), width, top < 0 ? height + top : height,
                            pieced.data() + size_t(std::max(0, top)) * stride + size_t(left) * 4, stride,
                            &lines);
                    }
                }
                if (pieced != whole.rgba) {
                    const std::string dir = lark::test::testOutputDir();
                    // Flipped with pictureFromTopRows into the bottom-first order of PixelImage
                    // before saving.
                    lark::test::pictureFromTopRows(whole.width, whole.height, whole.rgba)
                        .savePng(dir + "/web-page-whole.png");
                    lark::test::pictureFromTopRows(whole.width, whole.height, pieced)
                        .savePng(dir + "/web-page-pieced.png");
                    ADD_FAILURE() << "painted in parts, the picture differs; pictures in " << dir;
                }
                // With a roomy cache, repainting the whole view must not draw any line again: the
                // drawn count stays the same, and the bytes still match.
                if (part.byteLimit > 1) {
                    // Painted again, every line comes from those kept.
                    const uint64_t drawn = lines.getLinesDrawn();
                    WebPagePainter::paintArea(layout, offset, 0, 0, whole.width, whole.height, pieced.data(),
                                              stride, &lines);
                    EXPECT_EQ(lines.getLinesDrawn(), drawn);
                    EXPECT_TRUE(pieced == whole.rgba);
                } else {
                    // Under a one-byte limit the cache keeps only the latest line, since a line
                    // larger than the limit is kept alone. That line is bounded here by 200 rows
                    // of full width.
                    EXPECT_LE(lines.getBytes(), size_t(whole.width) * 4 * 200) << "one line kept";
                }
            }
        }
    }
}

} // namespace
