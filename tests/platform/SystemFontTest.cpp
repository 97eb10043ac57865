/*
 * Loads the "Arial" font at 30 pixels and checks which installed face draws each character, what a
 * character no face has gets, and how unknown names and sizes that are not positive are treated.
 * Faces are compared by file name only.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/SystemFont.h"

namespace lark {
namespace {

// Keeps what follows the last '/'; a path with no '/' gives npos + 1, which is 0, so the whole
// path is kept.
std::string faceOf(SystemFont& font, char32_t c) {
    const std::string& path = font.getFaceFile(font.glyphFor(c).face).path;
    return path.substr(path.find_last_of('/') + 1);
}

TEST(SystemFontTest, EachCharacterIsDrawnByTheFirstFaceThatHasIt) {
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 30));
    struct Case {
        std::u32string text;
        const char* face;
    } cases[] = {
        {U"Vallorin", "LiberationSans-Regular.ttf"},  {U"全部", "NotoSansCJK-Regular.ttc"},
        {U"请选择清晰度", "NotoSansCJK-Regular.ttc"}, {U"，。：℃", "NotoSansCJK-Regular.ttc"},
        {U"0123 -", "LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        for (char32_t ch : c.text) {
            EXPECT_EQ(faceOf(font, ch), c.face) << "U+" << std::hex << unsigned(ch);
            // Index 0 is the missing glyph (see the next test), so a nonzero index shows the face
            // really has the character.
            EXPECT_NE(font.glyphFor(ch).index, 0u) << "U+" << std::hex << unsigned(ch);
        }
    }
}

TEST(SystemFontTest, ACharacterNoFaceHasGetsTheMissingGlyphOfTheFirstFace) {
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 30));
    SystemFont::Glyph g = font.glyphFor(U'\U0010FFFD'); // private use, in no installed font
    EXPECT_EQ(g.face, 0);
    EXPECT_EQ(g.index, 0u);
}

TEST(SystemFontTest, UnknownNamesAndBadSizes) {
    SystemFont unknown;
    // An unknown name still succeeds: the family is the name without its folder and extension,
    // isFound is false, and Latin falls back to the Liberation face.
    ASSERT_TRUE(unknown.initWithName("fonts/NoSuchFontAnywhere.ttf", 20));
    EXPECT_EQ(unknown.getFamily(), "NoSuchFontAnywhere");
    EXPECT_FALSE(unknown.isFound());
    EXPECT_EQ(faceOf(unknown, U'V'), "LiberationSans-Regular.ttf");

    SystemFont arial;
    ASSERT_TRUE(arial.initWithName("fonts/Arial.ttf", 20));
    EXPECT_EQ(arial.getFamily(), "Arial");
    EXPECT_TRUE(arial.isFound());

    // Sizes of 0 and below are refused.
    for (int size : {0, -12}) {
        SystemFont bad;
        EXPECT_FALSE(bad.initWithName("Arial", size)) << size;
    }
}

} // namespace
} // namespace lark
