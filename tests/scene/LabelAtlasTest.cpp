/*
 * Tests a label that draws each character of its string as one cell of a grid texture, picked by
 * the character's code minus a start character. A fixture builds labels from a digits picture of
 * 16 x 32 cells starting at '0'. The tests compare drawn pixels with that picture, check quad
 * counts and texture coordinates as the string changes, look up cells on a two-row texture, and
 * check how opacity scales premultiplied colours. Each picture comes from the rig's frame(), which
 * runs one director frame and reads it back.
 */
#include "scene/LabelAtlas.h"

#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"
#include "rendering/TextureCache.h"
#include "scene/FontFixtures.h"
#include "scene/LabelRig.h"
#include "scene/SpriteTextures.h"

#include <string>

namespace {

using lark::LabelAtlas;
using lark::Texture2D;
using lark::TexturedQuad;
using lark::test::fontFixture;
using lark::test::PixelImage;
using lark::test::Rgba;

class LabelAtlasTest : public lark::test::LabelRig {
protected:
    // Loads the picture through the director's texture cache and maps 16 x 32 items from '0'; a
    // failed init is only recorded as a failed expectation, and the label is still returned.
    LabelAtlas* digits(const std::string& text) {
        Texture2D* texture = _director->getTextureCache()->loadTexture(fontFixture("digits.png"));
        LabelAtlas* label = LabelAtlas::create();
        EXPECT_TRUE(label->initWithString(text, texture, 16, 32, '0'));
        return label;
    }
};

// Each character shows its cell of the digits picture, side by side.
TEST_F(LabelAtlasTest, ShowsItsDigitsFromTheirCells) {
    lark::Image picture;
    ASSERT_TRUE(picture.initFromFile(fontFixture("digits.png")));
    // Ten 16-pixel cells fit in 160 pixels, so digit d starts at column d * 16.
    ASSERT_EQ(picture.getWidth(), 160);
    const std::string text = "3907";
    LabelAtlas* label = digits(text);
    EXPECT_EQ(label->description(), "<LabelAtlas | Tag = -1, Label = '3907'>");
    EXPECT_EQ(label->getContentSize().width, 64);
    EXPECT_EQ(label->getContentSize().height, 32);
    const int x0 = 10, y0 = 20;
    label->setPosition(float(x0), float(y0));
    _scene->addChild(label);
    const PixelImage image = frame();

    int inked = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int cell = text[i] - '0';
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The picture's rows run top down; GL's bottom up.
                const uint8_t alpha = picture.getData()[((y * 160) + cell * 16 + x) * 4 + 3];
                // White ink premultiplied over black shows its alpha in every colour channel.
                const Rgba expected{alpha, alpha, alpha, 255};
                // Row 0 of the picture lands at y0 + 31, the top of the 32-pixel quad; for example
                // "9" (i = 1) at x = 0 falls at gx = 26.
                const int gx = x0 + int(i) * 16 + x, gy = y0 + 31 - y;
                ASSERT_TRUE(lark::test::pixelNear(image, gx, gy, expected, 12, "label-atlas-digits"))
                    << "character " << i << " at " << x << ", " << y;
                inked += alpha > 128;
            }
        }
    }
    // Proves the cells hold ink, so the pixel checks above are not all comparisons of black with
    // black.
    EXPECT_GT(inked, 200);
    // The 40 pixels right of the four 16-pixel cells stay black: nothing is drawn past the string.
    EXPECT_TRUE(
        lark::test::regionNear(image, x0 + 64, y0, 40, 32, Rgba{0, 0, 0, 255}, 0, "label-atlas-digits"));
}

TEST_F(LabelAtlasTest, TheStringDecidesTheQuadsDrawn) {
    LabelAtlas* label = digits("");
    EXPECT_EQ(label->getContentSize().width, 0);
    EXPECT_EQ(label->getQuadsToDraw(), 0);

    label->setString("0123456789012");
    // Capacity may grow beyond 13, but the quad count matches the string length.
    EXPECT_GE(label->getTextureAtlas()->getCapacity(), 13);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 13);
    EXPECT_EQ(label->getQuadsToDraw(), 13);
    EXPECT_EQ(label->getContentSize().width, 13 * 16);

    label->setString("42");
    EXPECT_EQ(label->getQuadsToDraw(), 2);
    EXPECT_EQ(label->getContentSize().width, 32);
    const TexturedQuad& four = label->getTextureAtlas()->getQuads()[0];
    // "4" is cell 4, so u runs from 64 / 160 to 80 / 160; v spans the whole one-row texture.
    EXPECT_FLOAT_EQ(four.tl.texCoords.u, 4 * 16 / 160.0f);
    EXPECT_FLOAT_EQ(four.br.texCoords.u, 5 * 16 / 160.0f);
    EXPECT_FLOAT_EQ(four.tl.texCoords.v, 0);
    EXPECT_FLOAT_EQ(four.br.texCoords.v, 1);
    const TexturedQuad& two = label->getTextureAtlas()->getQuads()[1];
    // The second character's quad starts one 16-pixel cell to the right.
    EXPECT_EQ(two.bl.vertices.x, 16);
    EXPECT_EQ(two.tr.vertices.x, 32);
    EXPECT_EQ(two.tr.vertices.y, 32);
}

// Items of 12 x 32 from "." on a 120-pixel-wide texture: "0" is column 2.
TEST_F(LabelAtlasTest, CharactersPickTheirItemByCode) {
    Texture2D* texture = lark::test::solidTextureOf(120, 64, 255, 255, 255, 255);
    LabelAtlas* label = LabelAtlas::create();
    label->setUseTexturePixelSize(true);
    ASSERT_TRUE(label->initWithString("0:", texture, 12, 32, '.'));
    // 120 / 12 gives 10 items a row, and 64 / 32 gives 2 rows.
    EXPECT_EQ(label->getItemsPerRow(), 10);
    EXPECT_EQ(label->getItemsPerColumn(), 2);
    const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
    // "0" (48) minus "." (46) is item 2: row 0, column 2, so u is 24 / 120.
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 24 / 120.0f);
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.v, 0);
    // ":" (58) is item 12: row 1, column 2.
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, 24 / 120.0f);
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.v, 0.5f);
}

TEST_F(LabelAtlasTest, OpacityDarkensPremultipliedColours) {
    LabelAtlas* label = digits("12");
    // Colours are scaled by opacity: red becomes 255 * 128 / 255 = 128 and green about 100, while
    // getColor keeps the value as set.
    ASSERT_TRUE(label->isOpacityModifyRGB());
    label->setColor(lark::Color3B(255, 200, 100));
    label->setOpacity(128);
    const TexturedQuad& quad = label->getTextureAtlas()->getQuads()[1];
    EXPECT_EQ(quad.tl.colors.a, 128);
    EXPECT_NEAR(quad.tl.colors.r, 128, 1);
    EXPECT_NEAR(quad.br.colors.g, 200 * 128 / 255, 1);
    EXPECT_EQ(label->getColor(), lark::Color3B(255, 200, 100)) << "the colour as set";
}

} // namespace
