/*
 * Tests the atlas cache's keys, its sharing and its release. A key is made from font file, glyph
 * collection and size, with a "df" prefix for distance fields and an outline suffix for TrueType.
 * Equal keys return the same reference-counted atlas, and the entry goes only on the last release.
 * Requests that fail, or atlases the cache never gave out, leave the table unchanged. After each
 * test, the bitmap-font configuration cache is purged before the base teardown.
 */
#include "scene/FontAtlasCache.h"

#include "rendering/Texture2D.h"
#include "scene/FontAtlas.h"
#include "scene/FontFNT.h"
#include "scene/FontFixtures.h"
#include "scene/FontFreeType.h"
#include "scene/SpriteTextures.h"

namespace {

using lark::FontAtlas;
using lark::FontAtlasCache;
using lark::FontFreeType;
using lark::GlyphCollection;
using lark::TTFConfig;
using lark::test::fontFixture;
using lark::test::kDejaVuSans;

class FontAtlasCacheTest : public lark::test::FontFixture {
protected:
    void TearDown() override {
        lark::FontFNT::purgeConfigurationCache();
        FontFixture::TearDown();
    }
};

// A key has the form file_COLLECTION_size, and a distance field prefixes "df" to the size.
TEST_F(FontAtlasCacheTest, KeysOfEachKind) {
    EXPECT_EQ(FontAtlasCache::generateFontName("a.ttf", 12, GlyphCollection::DYNAMIC, false),
              "a.ttf_DYNAMIC_12");
    EXPECT_EQ(FontAtlasCache::generateFontName("a.ttf", 12, GlyphCollection::NEHE, true), "a.ttf_NEHE_df12");
    EXPECT_EQ(FontAtlasCache::generateFontName("a.ttf", 7, GlyphCollection::ASCII, false), "a.ttf_ASCII_7");
    EXPECT_EQ(FontAtlasCache::generateFontName("b.fnt", 0, GlyphCollection::CUSTOM, false), "b.fnt_CUSTOM_0");

    // With an outline there are no distance fields; without, the face is
    // drawn at 50 pixels whatever the size.
    FontAtlas* outlined = FontAtlasCache::getFontAtlasTTF(
        TTFConfig(kDejaVuSans, 20, GlyphCollection::DYNAMIC, nullptr, true, 2));
    ASSERT_NE(outlined, nullptr);
    // An outline turns distance fields off, so this key keeps the asked size of 20.
    EXPECT_TRUE(FontAtlasCache::hasFontAtlas(kDejaVuSans + "_DYNAMIC_20_outline_2"));
    FontAtlas* distance = FontAtlasCache::getFontAtlasTTF(
        TTFConfig(kDejaVuSans, 20, GlyphCollection::DYNAMIC, nullptr, true, 0));
    ASSERT_NE(distance, nullptr);
    // Without an outline, the distance-field face is built at 50 whatever size is asked, and the
    // key and line height show it.
    EXPECT_TRUE(FontAtlasCache::hasFontAtlas(kDejaVuSans + "_DYNAMIC_df50_outline_0"));
    EXPECT_TRUE(static_cast<FontFreeType*>(distance->getFont())->isDistanceFieldEnabled());
    EXPECT_GE(distance->getCommonLineHeight(), 50);

    FontAtlas* bitmap = FontAtlasCache::getFontAtlasFNT(fontFixture("dejavu-24.fnt"));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(FontAtlasCache::hasFontAtlas(fontFixture("dejavu-24.fnt") + "_CUSTOM_0"));
    FontAtlas* digits = FontAtlasCache::getFontAtlasCharMap(fontFixture("digits.png"), 16, 32, 48);
    ASSERT_NE(digits, nullptr);
    // A character map from a file gets a "name:" key listing cell width, cell height and start
    // character.
    EXPECT_TRUE(FontAtlasCache::hasFontAtlas("name:" + fontFixture("digits.png") + "_16_32_48_CUSTOM_0"));

    // Each get took one reference, so each atlas is handed back once, and release reports true.
    for (FontAtlas* atlas : {outlined, distance, bitmap, digits}) {
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    }
    EXPECT_FALSE(FontAtlasCache::hasFontAtlas(kDejaVuSans + "_DYNAMIC_20_outline_2"));
}

// Labels that ask for the same font share its atlas; the last to give it
// back destroys it, and with it the font and its bytes.
TEST_F(FontAtlasCacheTest, OneAtlasPerNameFreedOnTheLastRelease) {
    const std::string key = kDejaVuSans + "_DYNAMIC_18_outline_0";
    // The key ignores the collection: a NEHE request builds 95 letters, and a later DYNAMIC
    // request for the same size gets that same atlas with a second reference, over one shared copy
    // of the font's bytes.
    FontAtlas* first = FontAtlasCache::getFontAtlasTTF(TTFConfig(kDejaVuSans, 18, GlyphCollection::NEHE));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLetterDefinitions().size(), 95u) << "made with the first request's glyphs";
    FontAtlas* second = FontAtlasCache::getFontAtlasTTF(TTFConfig(kDejaVuSans, 18, GlyphCollection::DYNAMIC));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 1);

    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::hasFontAtlas(key));
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
    EXPECT_FALSE(FontAtlasCache::hasFontAtlas(key));
    EXPECT_EQ(FontFreeType::sharedFontDataCount(kDejaVuSans), 0) << "the atlas took its font along";

    // A null atlas is never in the table, so releasing it reports false.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
}

TEST_F(FontAtlasCacheTest, RequestsThatFailLeaveTheTableAlone) {
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(TTFConfig("/no/such/font.ttf", 12)), nullptr);
    EXPECT_FALSE(FontAtlasCache::hasFontAtlas("/no/such/font.ttf_DYNAMIC_12_outline_0"));
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT("/no/such/font.fnt"), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap("/no/such/map.plist"), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap("/no/such/map.png", 16, 16, 48), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(static_cast<lark::Texture2D*>(nullptr), 16, 16, 48),
              nullptr);

    // An atlas the cache never handed out is not released.
    lark::FontAtlas* own =
        lark::FontFreeType::create(kDejaVuSans, 12, GlyphCollection::DYNAMIC, nullptr)->createFontAtlas();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(own));
    EXPECT_EQ(own->getReferenceCount(), 1u);
    own->release();
}

TEST_F(FontAtlasCacheTest, SecondRequestsGetTheFirstAtlasWhateverTheyDifferInOutsideTheKey) {
    // A bitmap font's image offset is not in its key.
    FontAtlas* plain = FontAtlasCache::getFontAtlasFNT(fontFixture("dejavu-24.fnt"));
    // The second request differs only in image offset, so it gets the first atlas with another
    // reference.
    FontAtlas* offset = FontAtlasCache::getFontAtlasFNT(fontFixture("dejavu-24.fnt"), lark::Vec2(4, 2));
    EXPECT_EQ(plain, offset);
    // Character maps over textures are told apart by the textures' GL names.
    lark::Texture2D* one = lark::test::solidTextureOf(32, 32, 255, 255, 255, 255);
    lark::Texture2D* two = lark::test::solidTextureOf(32, 32, 255, 255, 255, 255);
    FontAtlas* first = FontAtlasCache::getFontAtlasCharMap(one, 16, 16, 'a');
    FontAtlas* second = FontAtlasCache::getFontAtlasCharMap(two, 16, 16, 'a');
    FontAtlas* again = FontAtlasCache::getFontAtlasCharMap(one, 16, 16, 'a');
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(again, first);
    // Plain and offset, like first and again, are one atlas got twice, so five releases balance
    // the five gets.
    for (FontAtlas* atlas : {plain, offset, first, second, again}) {
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    }
}

} // namespace
