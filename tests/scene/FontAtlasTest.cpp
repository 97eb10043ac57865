/*
 * Exercises font atlases over a TrueType face and over a character map. A new TrueType atlas
 * starts with one empty 512 × 512 page and no letters. prepareLetterDefinitions places glyphs left
 * to right with one-pixel gaps, wraps rows by line height, and opens new pages when one fills.
 * Outlines and distance fields widen each letter, and fixed glyph collections are filled in when
 * the atlas is made. Expected metrics come from a second font of the same face, read directly.
 */
#include "scene/FontAtlas.h"

#include "rendering/Texture2D.h"
#include "scene/FontCharMap.h"
#include "scene/FontFixtures.h"
#include "scene/FontFreeType.h"
#include "scene/SpriteTextures.h"

#include <map>
#include <memory>
#include <string>

namespace {

using lark::FontAtlas;
using lark::FontFreeType;
using lark::FontLetterDefinition;
using lark::GlyphCollection;
using lark::PixelFormat;
using lark::Rect;
using lark::test::kDejaVuSans;

// The deleter calls release rather than delete, because atlases are reference counted.
struct AtlasRelease {
    void operator()(FontAtlas* atlas) const { atlas->release(); }
};
using AtlasPtr = std::unique_ptr<FontAtlas, AtlasRelease>;

// What the font says of a glyph, asked of a second font of the same face.
struct GlyphFacts {
    bool hasBitmap = false;
    Rect box;
    int advance = 0;
};

class FontAtlasTest : public lark::test::FontFixture {
protected:
    // An atlas over a new font; the atlas holds the font.
    static AtlasPtr atlasOf(int size, int outline = 0, bool distanceField = false,
                            GlyphCollection glyphs = GlyphCollection::DYNAMIC) {
        FontFreeType* font = FontFreeType::create(kDejaVuSans, size, glyphs, nullptr, distanceField, outline);
        return AtlasPtr(font ? font->createFontAtlas() : nullptr);
    }

    // A separate font gives reference metrics untouched by the atlas under test. hasBitmap is
    // false for glyphs with nothing to draw, such as the space or a letter the face lacks.
    static GlyphFacts factsOf(int size, char16_t letter) {
        FontFreeType* font = FontFreeType::create(kDejaVuSans, size, GlyphCollection::DYNAMIC, nullptr);
        GlyphFacts facts;
        long width = 0, rows = 0;
        facts.hasBitmap = font->getGlyphBitmap(letter, width, rows, facts.box, facts.advance) != nullptr;
        font->release();
        return facts;
    }

    // A missing letter is reported without stopping the test, and a default definition comes back.
    static FontLetterDefinition letter(const FontAtlas& atlas, char16_t c) {
        FontLetterDefinition definition;
        EXPECT_TRUE(atlas.getLetterDefinitionForChar(c, definition)) << "no definition for " << int(c);
        return definition;
    }
};

TEST_F(FontAtlasTest, TrueTypeAtlasStartsWithAnEmptyA8PageAndTheFontsMetrics) {
    AtlasPtr atlas = atlasOf(24);
    ASSERT_TRUE(atlas);
    auto* font = dynamic_cast<FontFreeType*>(atlas->getFont());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getReferenceCount(), 1u) << "the atlas is the font's only holder";
    EXPECT_EQ(atlas->getCommonLineHeight(), float(font->getFontMaxHeight()));
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(), PixelFormat::A8);
    EXPECT_EQ(atlas->getTexture(0)->getPixelWidth(), 512);
    EXPECT_EQ(atlas->getTexture(0)->getPixelHeight(), 512);
    EXPECT_TRUE(atlas->getTexture(0)->isLinearFiltering());
    EXPECT_EQ(atlas->getTexture(1), nullptr);
    EXPECT_TRUE(atlas->getLetterDefinitions().empty());

    // The prefilled fields show that a failed lookup clears validDefinition but leaves the other
    // fields as they were.
    FontLetterDefinition missing;
    missing.validDefinition = true;
    missing.xAdvance = 7;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'A', missing));
    EXPECT_FALSE(missing.validDefinition);
    EXPECT_EQ(missing.xAdvance, 7) << "the other fields are left";
}

// "Hi g!" packs left to right on page 0 with one pixel between letters; the
// space and the missing letter take one pixel each.
TEST_F(FontAtlasTest, LettersOfAKnownTextFollowThePackingRules) {
    const int size = 24;
    AtlasPtr atlas = atlasOf(size);
    ASSERT_TRUE(atlas);
    auto* font = static_cast<FontFreeType*>(atlas->getFont());
    const float ascender = float(font->getFontAscender());
    const float lineHeight = atlas->getCommonLineHeight();
    // The text adds a space and U+4E2D, which has no bitmap in this face, to test both no-bitmap
    // paths.
    const std::u16string text = u"Hi g\u4E2D!";
    ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
    EXPECT_EQ(atlas->getLetterDefinitions().size(), text.size());

    // pen is the expected U of the next letter: a drawn letter advances it by its width plus 1,
    // and a letter with no bitmap by 1.
    float pen = 0;
    for (char16_t c : text) {
        SCOPED_TRACE(int(c));
        const GlyphFacts facts = factsOf(size, c);
        const FontLetterDefinition d = letter(*atlas, c);
        EXPECT_EQ(d.letterCharUTF16, c);
        EXPECT_EQ(d.xAdvance, facts.advance);
        if (!facts.hasBitmap) {
            // A letter with no bitmap counts as valid only if it advances the pen, so the space
            // does and the missing letter does not.
            EXPECT_EQ(d.validDefinition, facts.advance != 0);
            EXPECT_EQ(d.width, 0);
            EXPECT_EQ(d.height, 0);
            EXPECT_EQ(d.U, 0);
            pen += 1;
            continue;
        }
        EXPECT_TRUE(d.validDefinition);
        EXPECT_EQ(d.textureID, 0);
        EXPECT_EQ(d.U, pen);
        EXPECT_EQ(d.V, 0);
        EXPECT_EQ(d.width, facts.box.size.width);
        EXPECT_EQ(d.height, facts.box.size.height);
        EXPECT_EQ(d.offsetX, facts.box.origin.x);
        EXPECT_EQ(d.offsetY, ascender + facts.box.origin.y);
        // Worked example: with line height 28.4 and ascender 22, int(6.4) = 6. A glyph with height
        // 17 and box origin y −17 then gives clipBottom 6 − 0 = 6.
        EXPECT_EQ(d.clipBottom, int(float(int(lineHeight - ascender)) - (d.height + facts.box.origin.y)));
        pen += d.width + 1;
    }
    EXPECT_TRUE(letter(*atlas, u' ').validDefinition) << "a space advances";
    FontLetterDefinition cjk;
    atlas->getLetterDefinitionForChar(u'\u4E2D', cjk);
    EXPECT_FALSE(cjk.validDefinition) << "a letter the face lacks cannot be placed";
    EXPECT_EQ(cjk.xAdvance, 0);

    // Prepared again, nothing changes; a new letter goes where the pen stopped.
    const auto before = atlas->getLetterDefinitions().size();
    ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
    EXPECT_EQ(atlas->getLetterDefinitions().size(), before);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"Hx"));
    EXPECT_EQ(letter(*atlas, u'x').U, pen);
    EXPECT_EQ(letter(*atlas, u'H').U, 0);
}

// At 100 pixels a few dozen letters fill rows and then a second page.
TEST_F(FontAtlasTest, RowsWrapBeforeTheEdgeAndFullPagesMoveOnToTheNext) {
    // At 100 pixels, each row holds only a few letters, so 52 letters need more than one page.
    AtlasPtr atlas = atlasOf(100);
    ASSERT_TRUE(atlas);
    const float lineHeight = atlas->getCommonLineHeight();
    ASSERT_GT(lineHeight, 100);
    const std::u16string text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    ASSERT_TRUE(atlas->prepareLetterDefinitions(text));

    int pages = 1;
    FontLetterDefinition previous;
    bool first = true;
    for (char16_t c : text) {
        SCOPED_TRACE(std::string(1, char(c)));
        const FontLetterDefinition d = letter(*atlas, c);
        ASSERT_TRUE(d.validDefinition);
        EXPECT_LE(d.U + d.width, 512) << "a letter never reaches past the page";
        EXPECT_LT(d.V + lineHeight, 512) << "a row never reaches past the page";
        if (!first) {
            // Same page and row means the letter follows the previous one after a one-pixel gap.
            // Otherwise it wrapped only because it would not fit, starting a row one line height
            // lower or, on a full page, the next page at V = 0.
            if (d.textureID == previous.textureID && d.V == previous.V) {
                EXPECT_EQ(d.U, previous.U + previous.width + 1);
            } else {
                // A new row (or page) only for a letter that would not fit.
                EXPECT_GT(previous.U + previous.width + 1 + d.width, 512);
                EXPECT_EQ(d.U, 0);
                if (d.textureID == previous.textureID) {
                    EXPECT_EQ(d.V, previous.V + lineHeight);
                } else {
                    EXPECT_EQ(d.textureID, previous.textureID + 1);
                    EXPECT_EQ(d.V, 0);
                    EXPECT_GE(previous.V + 2 * lineHeight, 512) << "the page was full";
                    ++pages;
                }
            }
        }
        previous = d;
        first = false;
    }
    EXPECT_GE(pages, 2);
    for (int page = 0; page < pages; ++page) {
        EXPECT_NE(atlas->getTexture(page), nullptr) << page;
    }
    // There is exactly one texture per page used, and none beyond.
    EXPECT_EQ(atlas->getTexture(pages), nullptr);
    EXPECT_EQ(letter(*atlas, u'A').textureID, 0) << "earlier letters keep their page";
}

// Both variants are compared with a plain atlas at the same size, on the same letter 'O'.
TEST_F(FontAtlasTest, OutlinesAndDistanceFieldsWidenTheLetters) {
    AtlasPtr plain = atlasOf(24);
    AtlasPtr outlined = atlasOf(24, 2);
    AtlasPtr distance = atlasOf(24, 0, true);
    ASSERT_TRUE(plain && outlined && distance);

    // An outline of 2 pixels: two-byte pages and a line taller by 4.
    EXPECT_EQ(outlined->getTexture(0)->getPixelFormat(), PixelFormat::LA88);
    // The outline adds 2 pixels on each side: the line grows by 4, and pages hold two bytes per
    // pixel.
    EXPECT_EQ(outlined->getCommonLineHeight(), plain->getCommonLineHeight() + 4);
    // Distance fields: 3 pixels of spread around each letter.
    EXPECT_EQ(distance->getTexture(0)->getPixelFormat(), PixelFormat::A8);

    for (auto* atlas : {plain.get(), outlined.get(), distance.get()}) {
        ASSERT_TRUE(atlas->prepareLetterDefinitions(u"O"));
    }
    const FontLetterDefinition p = letter(*plain, u'O');
    const FontLetterDefinition o = letter(*outlined, u'O');
    const FontLetterDefinition d = letter(*distance, u'O');
    EXPECT_NEAR(o.width, p.width + 4, 1);
    EXPECT_NEAR(o.height, p.height + 4, 1);
    // The advance grows by exactly 4, while bitmap sizes may differ by a pixel from rounding.
    EXPECT_EQ(o.xAdvance, p.xAdvance + 4);
    // The distance-field face is not hinted: its own box, widened.
    auto* distanceFont = static_cast<FontFreeType*>(distance->getFont());
    long width = 0, rows = 0;
    Rect box;
    int advance = 0;
    ASSERT_NE(distanceFont->getGlyphBitmap(u'O', width, rows, box, advance), nullptr);
    // Distance-field letters take the face's own box plus 3 pixels each side, so width and height
    // grow by 6 and offsets shift by 3.
    EXPECT_EQ(d.width, box.size.width + 6);
    EXPECT_EQ(d.height, box.size.height + 6);
    EXPECT_EQ(d.offsetX, box.origin.x + 3);
    EXPECT_EQ(d.offsetY, distanceFont->getFontAscender() + box.origin.y - 3);
}

TEST_F(FontAtlasTest, FixedGlyphCollectionsArePreparedWithTheAtlas) {
    struct Case {
        GlyphCollection glyphs;
        size_t letters;
    } cases[] = {{GlyphCollection::DYNAMIC, 0}, {GlyphCollection::NEHE, 95}, {GlyphCollection::ASCII, 189}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.glyphs));
        AtlasPtr atlas = atlasOf(12, 0, false, c.glyphs);
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->getLetterDefinitions().size(), c.letters);
    }
    FontFreeType* font = FontFreeType::create(kDejaVuSans, 12, GlyphCollection::CUSTOM, "abcab");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getCurrentGlyphCollection(), "abcab");
    AtlasPtr custom(font->createFontAtlas());
    // The custom set "abcab" repeats letters, and each is placed once: a, b and c make 3.
    EXPECT_EQ(custom->getLetterDefinitions().size(), 3u);
}

TEST_F(FontAtlasTest, OnlyTrueTypeFontsPrepareLetters) {
    auto* texture = lark::test::solidTextureOf(32, 32, 255, 255, 255, 255);
    ASSERT_NE(texture, nullptr);
    lark::FontCharMap* map = lark::FontCharMap::create(texture, 16, 16, 'a');
    ASSERT_NE(map, nullptr);
    AtlasPtr atlas(map->createFontAtlas());
    ASSERT_TRUE(atlas);
    const auto letters = atlas->getLetterDefinitions().size();
    // A character-map atlas refuses to prepare letters and keeps its fixed grid unchanged.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"xyz"));
    EXPECT_EQ(atlas->getLetterDefinitions().size(), letters);
}

} // namespace
