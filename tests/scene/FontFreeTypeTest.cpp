/*
 * Checks the FreeType-backed font against FreeType itself. For each check, a FreeTypeOracle opens
 * the same file at the same pixel size and supplies the expected metrics, glyph bitmaps and
 * kerning, which are compared with what FontFreeType returns. Fonts come from openFont as a
 * FontPtr, whose deleter calls release, so each test gives back the reference create hands out.
 * Further tests cover outlined glyphs with two bytes per pixel, the per-file font bytes counted by
 * sharedFontDataCount, refused files and sizes, a live font after the library shuts down, and
 * renderCharAt writing onto a page laid out as 512 by 512 bytes.
 */
#include "scene/FontFreeType.h"

#include "scene/FontAtlas.h"
#include "scene/FontFixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace {

using lark::FontFreeType;
using lark::GlyphCollection;
using lark::Rect;
using lark::test::kDejaVuSans;
using lark::test::kDejaVuSansMono;

// Fonts made by create carry one reference for their atlas; the tests hold it.
struct FontRelease {
    // Releases rather than deletes, so the reference from create goes back through the reference
    // count that the font's atlas also uses.
    void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, FontRelease>;

// Opens with a dynamic glyph collection and no preset character list. The defaults give a plain
// bitmap font with no outline and no distance field. A refused font yields an empty FontPtr, since
// the tests treat a null return from create as refusal.
FontPtr openFont(const std::string& file, int size, int outline = 0, bool distanceField = false) {
    return FontPtr(
        FontFreeType::create(file, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline));
}

// FreeType itself, as the oracle for metrics and kerning.
class FreeTypeOracle {
public:
    // FT_Set_Char_Size takes 26.6 fixed point, so at 72 dpi, pixels * 64 gives a nominal size of
    // exactly `pixels` pixels. For example, 24 is passed as 1536.
    FreeTypeOracle(const std::string& file, int pixels) {
        FT_Init_FreeType(&_library);
        FT_New_Face(_library, file.c_str(), 0, &_face);
        FT_Set_Char_Size(_face, pixels * 64, pixels * 64, 72, 72);
    }
    // The face goes first: FT_Done_FreeType also destroys every face of the library, so freeing
    // the face after it would free it twice.
    ~FreeTypeOracle() {
        FT_Done_Face(_face);
        FT_Done_FreeType(_library);
    }
    // Maps both characters to glyph indices and returns the horizontal kerning in whole pixels,
    // shifted down from 26.6. With the usual arithmetic shift this floors: a delta.x of -96 gives
    // -2.
    int kerning(char32_t a, char32_t b) const {
        FT_Vector delta{};
        FT_Get_Kerning(_face, FT_Get_Char_Index(_face, a), FT_Get_Char_Index(_face, b), FT_KERNING_DEFAULT,
                       &delta);
        return int(delta.x >> 6);
    }
    // Lets tests load glyphs and read size metrics straight from FreeType.
    FT_Face face() const { return _face; }

private:
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

// Needs the GL context and director of FontFixture, because a font's atlas may make textures.
class FontFreeTypeTest : public lark::test::FontFixture {};

TEST_F(FontFreeTypeTest, OpensTheFaceAtThePixelSizeWithItsMetrics) {
    FontPtr font = openFont(kDejaVuSans, 24);
    ASSERT_TRUE(font);
    FreeTypeOracle oracle(kDejaVuSans, 24);
    // Both sides turn the 26.6 size metrics into pixels the same way, by dropping the six
    // fractional bits.
    EXPECT_EQ(font->getFontMaxHeight(), int(oracle.face()->size->metrics.height >> 6));
    EXPECT_EQ(font->getFontAscender(), int(oracle.face()->size->metrics.ascender >> 6));
    EXPECT_EQ(font->getGlyphCollection(), GlyphCollection::DYNAMIC);
    // A dynamic collection has no preset character list, so none is current.
    EXPECT_EQ(font->getCurrentGlyphCollection(), nullptr);

    long width = 0, rows = 0;
    Rect box;
    int advance = 0;
    // On return, width and rows give the bitmap's size, box gives its bearings and size, and
    // advance gives the pen step.
    const unsigned char* bitmap = font->getGlyphBitmap(u'g', width, rows, box, advance);
    ASSERT_NE(bitmap, nullptr);
    FT_Face face = oracle.face();
    // Auto-hinting is off here, so byte-for-byte equality below holds only if the font renders the
    // same way.
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT), 0);
    ASSERT_EQ(width, long(face->glyph->bitmap.width));
    ASSERT_EQ(rows, long(face->glyph->bitmap.rows));
    EXPECT_EQ(advance, int(face->glyph->metrics.horiAdvance >> 6));
    EXPECT_EQ(box.origin.x, float(face->glyph->metrics.horiBearingX >> 6));
    // The box's y axis grows downward from the baseline, so a bearing of +17 above the baseline
    // becomes an origin.y of -17.
    EXPECT_EQ(box.origin.y, -float(face->glyph->metrics.horiBearingY >> 6)) << "negative above the baseline";
    // The bottom edge, origin.y + height, lies below the baseline and within 8 pixels of it at 24
    // pixels.
    EXPECT_LT(box.origin.y + box.size.height, 0 + 8) << "a g reaches below the baseline";
    EXPECT_GT(box.origin.y + box.size.height, 0);
    // The font's bitmap is packed with a stride of width, while FreeType's rows are `pitch` bytes
    // apart. Indexing each with its own stride keeps the rows aligned even when pitch is padded.
    for (long y = 0; y < rows; ++y) {
        for (long x = 0; x < width; ++x) {
            ASSERT_EQ(bitmap[y * width + x], face->glyph->bitmap.buffer[y * face->glyph->bitmap.pitch + x]);
        }
    }
}

TEST_F(FontFreeTypeTest, BlankAndMissingGlyphs) {
    FontPtr font = openFont(kDejaVuSans, 24);
    ASSERT_TRUE(font);
    long width = 0, rows = 0;
    // Non-zero starting values show that the call itself writes the results checked below.
    Rect box(1, 1, 1, 1);
    int advance = -1;
    // A space has no bitmap but advances.
    EXPECT_EQ(font->getGlyphBitmap(u' ', width, rows, box, advance), nullptr);
    // The advance is written even though no bitmap comes back.
    EXPECT_GT(advance, 0);
    // A CJK character is not in the face: no size and no advance.
    box = Rect(1, 1, 1, 1);
    EXPECT_EQ(font->getGlyphBitmap(u'\u4E2D', width, rows, box, advance), nullptr);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(box.size.width, 0);
    EXPECT_EQ(box.size.height, 0);
}

TEST_F(FontFreeTypeTest, KerningOfEachPairAtTheNextLetter) {
    FontPtr font = openFont(kDejaVuSans, 32);
    ASSERT_TRUE(font);
    FreeTypeOracle oracle(kDejaVuSans, 32);
    // Guards the premise: without A-V kerning in the installed font, the equalities below would
    // hold trivially at zero.
    ASSERT_LT(oracle.kerning('A', 'V'), 0) << "the fixture font must kern A V";

    int count = -1;
    // Entry i holds the kerning applied before letter i, so entry 0 has no pair before it. A
    // 3-letter text gives 3 entries.
    auto kernings = font->getHorizontalKerningForTextUTF16(u"AVA", count);
    ASSERT_TRUE(kernings);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(kernings[0], 0);
    EXPECT_EQ(kernings[1], oracle.kerning('A', 'V'));
    EXPECT_EQ(kernings[2], oracle.kerning('V', 'A'));
    // The single-pair call must agree with the text call's entry for the same pair.
    EXPECT_EQ(font->getHorizontalKerningForChars(u'A', u'V'), oracle.kerning('A', 'V'));
    // A letter the face lacks kerns with nothing.
    EXPECT_EQ(font->getHorizontalKerningForChars(u'A', u'\u4E2D'), 0);

    count = -1;
    // Empty text gives no array and sets count to 0, overwriting the -1.
    EXPECT_FALSE(font->getHorizontalKerningForTextUTF16(u"", count));
    EXPECT_EQ(count, 0);

    // The monospaced cut has no kerning, so every entry must be zero, even for the A V pairs that
    // kern in the other face.
    FontPtr mono = openFont(kDejaVuSansMono, 32);
    ASSERT_TRUE(mono);
    auto flat = mono->getHorizontalKerningForTextUTF16(u"AVAV", count);
    ASSERT_TRUE(flat);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(flat[size_t(i)], 0) << i;
    }
}

TEST_F(FontFreeTypeTest, AnOutlineWidensTheGlyphByItsSizeOnEachSide) {
    FontPtr plain = openFont(kDejaVuSans, 24);
    // The same face and size with a 2-pixel outline, compared glyph for glyph with the plain one.
    FontPtr outlined = openFont(kDejaVuSans, 24, 2);
    ASSERT_TRUE(plain && outlined);
    EXPECT_EQ(outlined->getOutlineSize(), 2.0f);

    long width = 0, rows = 0, outWidth = 0, outRows = 0;
    Rect box, outBox;
    int advance = 0, outAdvance = 0;
    const unsigned char* glyph = plain->getGlyphBitmap(u'H', width, rows, box, advance);
    ASSERT_NE(glyph, nullptr);
    const std::vector<unsigned char> coverage(glyph, glyph + width * rows);
    const unsigned char* blend = outlined->getGlyphBitmap(u'H', outWidth, outRows, outBox, outAdvance);
    ASSERT_NE(blend, nullptr);

    // An outline of 2 grows each axis by 2 on both sides, so a width of 14 becomes 18. The
    // tolerance of one pixel allows for rounding.
    EXPECT_NEAR(outWidth, width + 4, 1);
    EXPECT_NEAR(outRows, rows + 4, 1);
    EXPECT_EQ(outBox.size.width, float(outWidth));
    EXPECT_EQ(outBox.size.height, float(outRows));
    // Only the x bearing is compared.
    EXPECT_EQ(outBox.origin.x, box.origin.x) << "the bearings stay the glyph's";
    // The pen step also grows by both sides of the outline.
    EXPECT_EQ(outAdvance, advance + 4);

    // Two bytes a pixel: the glyph, centred, in the second; the outline in
    // the first covers the glyph's edge and reaches past it.
    const long left = (outWidth - width) / 2;
    // With the glyph centred, each offset is half the growth. For example, rows of 17 grown to 21
    // give top = 2.
    const long top = (outRows - rows) / 2;
    for (long y = 0; y < rows; ++y) {
        for (long x = 0; x < width; ++x) {
            // Byte 1 of each two-byte pixel is the glyph's own coverage. It must equal the plain
            // glyph's byte at the shifted position.
            ASSERT_EQ(blend[2 * ((top + y) * outWidth + left + x) + 1], coverage[size_t(y * width + x)])
                << x << ", " << y;
        }
    }
    // Counts pixels where the outline byte is above half coverage but the glyph byte is empty: the
    // ring outside the glyph.
    int outlineOnly = 0;
    for (long i = 0; i < outWidth * outRows; ++i) {
        outlineOnly += blend[2 * i] > 128 && blend[2 * i + 1] == 0;
    }
    // The ring must hold more pixels than twice the sum of width and rows, roughly the glyph box's
    // perimeter. For example, 14 by 17 needs more than 62.
    EXPECT_GT(outlineOnly, 2 * (width + rows));
}

TEST_F(FontFreeTypeTest, FontsOfOneFileShareItsBytesUntilTheLastGoes) {
    // The count is kept per file path.
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 0);
    FontPtr small = openFont(kDejaVuSans, 12);
    FontPtr large = openFont(kDejaVuSans, 40);
    ASSERT_TRUE(small && large);
    // Two sizes of one file are counted as two users of the one shared copy of its bytes.
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 2);
    small.reset();
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 1);
    // The remaining font still works after the other is released: a 40-pixel font's line height
    // exceeds 40.
    EXPECT_GT(large->getFontMaxHeight(), 40) << "the other font still reads the bytes";
    large.reset();
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 0);
}

TEST_F(FontFreeTypeTest, FilesThatAreNoFontsAreRefused) {
    lark::test::TempFolder folder;
    folder.write("empty.ttf", "");
    folder.write("text.ttf", "not a font at all, only words");
    // Covers a missing file, an empty one and a text file. Each must fail without leaving the path
    // counted as in use.
    for (const std::string& file : {folder / "missing.ttf", folder / "empty.ttf", folder / "text.ttf"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(openFont(file, 24));
        EXPECT_EQ(FontFreeType::sharedFontDataCount(file), 0) << "a refused font gives its bytes back";
    }
}

// A size no texture could show is refused with a line before anything is
// rendered (a glyph of 60,000 pixels is gigabytes, and 2^25 of them overflow
// the size FreeType is given); the largest a texture takes opens.
TEST_F(FontFreeTypeTest, SizesNoTextureCouldShowAreRefused) {
    // 16385 is one past the largest size that opens. 1 << 25 times 64 in 26.6 units is 2^31, one
    // past the largest 32-bit int.
    for (int size : {16385, 60000, 1 << 25, 100000000}) {
        SCOPED_TRACE(size);
        // Stdout is captured so the exact refusal line can be compared.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(openFont(kDejaVuSans, size));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "FontFreeType: a font of " + std::to_string(size) +
                                                              " pixels is larger than a texture can be\n");
        EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 0) << "a refused font gives its bytes back";
    }
    // 16384 pixels is accepted, marking the upper limit.
    EXPECT_TRUE(openFont(kDejaVuSans, 16384));
    // So is an outline, which every glyph and line carries on each side.
    testing::internal::CaptureStdout();
    // The outline is limited on its own: even a 12-pixel font is refused with a 16385-pixel
    // outline, while 16384 opens.
    EXPECT_FALSE(openFont(kDejaVuSans, 12, 16385));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FontFreeType: an outline of 16385 pixels is larger than a texture can be\n");
    EXPECT_TRUE(openFont(kDejaVuSans, 12, 16384));
}

TEST_F(FontFreeTypeTest, FontsOutliveTheLibraryShutDownUnderThem) {
    FontPtr font = openFont(kDejaVuSans, 24);
    ASSERT_TRUE(font);
    EXPECT_TRUE(FontFreeType::isFreeTypeInitialised());
    // Shuts down the shared FreeType library while a font still exists; the font must keep
    // rendering afterwards.
    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFreeTypeInitialised());
    long width = 0, rows = 0;
    Rect box;
    int advance = 0;
    EXPECT_NE(font->getGlyphBitmap(u'g', width, rows, box, advance), nullptr);
    font.reset();
    // Opening after a shutdown brings the library up again.
    FontPtr again = openFont(kDejaVuSans, 24);
    ASSERT_TRUE(again);
    EXPECT_TRUE(FontFreeType::isFreeTypeInitialised());
}

TEST_F(FontFreeTypeTest, RenderingKeepsToThePage) {
    FontPtr font = openFont(kDejaVuSans, 24);
    ASSERT_TRUE(font);
    // A 512 by 512 single-byte page, with 64 spare zero bytes after it to catch any write past its
    // end.
    std::vector<unsigned char> page(512 * 512 + 64, 0);
    const std::vector<unsigned char> glyph(20 * 30, 255);
    // Corners past every edge of the page: only the part on the page is written.
    font->renderCharAt(page.data(), 500, 490, glyph.data(), 20, 30);
    // At (-5, -7), the left 5 columns and top 7 rows fall off the page, leaving columns 0 to 14
    // and rows 0 to 22 written.
    font->renderCharAt(page.data(), -5, -7, glyph.data(), 20, 30);
    for (size_t i = 512 * 512; i < page.size(); ++i) {
        ASSERT_EQ(page[i], 0) << "written past the page at " << i;
    }
    // The bottom-right pixel lies inside the first block.
    EXPECT_EQ(page[511 * 512 + 511], 255);
    // Row 489 lies just above the first block's top row, 490.
    EXPECT_EQ(page[489 * 512 + 511], 0);
    EXPECT_EQ(page[0], 255);
    // (14, 22) is the last pixel of the second block; the next two checks step one row down and
    // one column right, both outside it.
    EXPECT_EQ(page[22 * 512 + 14], 255);
    EXPECT_EQ(page[23 * 512 + 14], 0);
    EXPECT_EQ(page[22 * 512 + 15], 0);
}

} // namespace
