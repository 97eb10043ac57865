/*
 * Tests bitmap fonts cut from a picture into equal cells. The picture can come from a plist, from
 * a path with cell size and start character, or from a loaded texture. All three forms over the
 * digits picture must give the same 16 × 32 grid from '0' to '9', with zero kerning. Cells run
 * left to right, then row by row. Cells larger than the picture give no letters, while cells of no
 * size or pictures that fail to load give a null font.
 */
#include "scene/FontCharMap.h"

#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/FontAtlas.h"
#include "scene/FontFixtures.h"
#include "scene/SpriteTextures.h"

#include <memory>

namespace {

using lark::FontAtlas;
using lark::FontCharMap;
using lark::FontLetterDefinition;
using lark::test::fontFixture;

// The deleter calls release, because atlases are reference counted.
struct AtlasRelease {
    void operator()(FontAtlas* atlas) const { atlas->release(); }
};
using AtlasPtr = std::unique_ptr<FontAtlas, AtlasRelease>;

class FontCharMapTest : public lark::test::FontFixture {};

// The ten digits on one row of 16 x 32 cells, from each of the three forms.
TEST_F(FontCharMapTest, TheDigitsPictureGivesItsGrid) {
    const std::string picture = fontFixture("digits.png");
    FontCharMap* fonts[] = {
        FontCharMap::create(fontFixture("digits.plist")),
        FontCharMap::create(picture, 16, 32, '0'),
        FontCharMap::create(_director->getTextureCache()->loadTexture(picture), 16, 32, '0'),
    };
    for (FontCharMap* font : fonts) {
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getItemWidth(), 16);
        EXPECT_EQ(font->getItemHeight(), 32);
        EXPECT_EQ(font->getStartChar(), '0');
        AtlasPtr atlas(font->createFontAtlas());
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->getCommonLineHeight(), 32);
        // The atlas draws straight from the font's own texture as its only page.
        EXPECT_EQ(atlas->getTexture(0), font->getTexture());
        EXPECT_EQ(atlas->getLetterDefinitions().size(), 10u);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            FontLetterDefinition d;
            ASSERT_TRUE(atlas->getLetterDefinitionForChar(char16_t('0' + i), d));
            EXPECT_TRUE(d.validDefinition);
            // Cells sit side by side on one row, so '5' starts at 16 × 5 = 80.
            EXPECT_EQ(d.U, 16 * i);
            EXPECT_EQ(d.V, 0);
            EXPECT_EQ(d.width, 16);
            EXPECT_EQ(d.height, 32);
            EXPECT_EQ(d.xAdvance, 16);
            EXPECT_EQ(d.offsetX, 0);
            EXPECT_EQ(d.offsetY, 0);
            EXPECT_EQ(d.textureID, 0);
        }
        int count = 0;
        // Character maps have no kerning: one zero per letter, four for "0123".
        auto kernings = font->getHorizontalKerningForTextUTF16(u"0123", count);
        ASSERT_TRUE(kernings);
        ASSERT_EQ(count, 4);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(kernings[size_t(i)], 0);
        }
    }
}

TEST_F(FontCharMapTest, RowsContinueTheCodesAndSmallPicturesHoldNoCells) {
    lark::Texture2D* texture = lark::test::solidTextureOf(40, 24, 255, 255, 255, 255);
    ASSERT_NE(texture, nullptr);
    // Three columns (the last 4 pixels are no cell) and two rows.
    AtlasPtr grid(FontCharMap::create(texture, 12, 12, 'a')->createFontAtlas());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->getLetterDefinitions().size(), 6u);
    FontLetterDefinition d;
    ASSERT_TRUE(grid->getLetterDefinitionForChar(u'd', d));
    EXPECT_EQ(d.U, 0);
    EXPECT_EQ(d.V, 12);
    ASSERT_TRUE(grid->getLetterDefinitionForChar(u'f', d));
    EXPECT_EQ(d.U, 24);
    EXPECT_FALSE(grid->getLetterDefinitionForChar(u'g', d));

    // A 64-pixel cell is wider than the 40-pixel picture, so there are no columns and no letters,
    // though the texture is still page 0.
    AtlasPtr none(FontCharMap::create(texture, 64, 12, 'a')->createFontAtlas());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->getLetterDefinitions().empty());
    EXPECT_EQ(none->getTexture(0), texture);

    // Cells of no size cut no grid; pictures that do not load make no font.
    EXPECT_EQ(FontCharMap::create(texture, 0, 12, 'a'), nullptr);
    EXPECT_EQ(FontCharMap::create(texture, 12, -1, 'a'), nullptr);
    EXPECT_EQ(FontCharMap::create(static_cast<lark::Texture2D*>(nullptr), 12, 12, 'a'), nullptr);
    EXPECT_EQ(FontCharMap::create(fontFixture("none.png"), 12, 12, 'a'), nullptr);
    EXPECT_EQ(FontCharMap::create(fontFixture("none.plist")), nullptr);
}

} // namespace
