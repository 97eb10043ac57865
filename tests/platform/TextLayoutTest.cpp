/*
 * Decodes UTF-8 sample texts, lays them out with the "Arial" system font at 30 pixels in a given
 * box width, and compares each line's characters, encoded back to UTF-8, with the expected lines.
 * Widths and heights are in 64ths of a pixel, and a width of 0 means no box, so nothing wraps. The
 * tests also check how spaces are measured, how line heights add up and where glyphs are placed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/StringUtils.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"

namespace lark {
namespace {

// One char32_t per input byte plus one is always enough, since UTF-8 never holds more characters
// than bytes; utfConvert moves the cursor past what it wrote, and the string is cut there.
std::u32string decode(const std::string& utf8) {
    std::u32string out(utf8.size() + 1, 0);
    void* cursor = &out[0];
    EXPECT_TRUE(utfConvert(4, utf8, &cursor, nullptr)) << utf8;
    out.resize(size_t(static_cast<char32_t*>(cursor) - out.data()));
    return out;
}

// Encodes by code point range: '全' (U+5168) is below 0x10000 and becomes three bytes, 0xE0|0x5=E5,
// 0x80|0x05=85, 0x80|0x28=A8.
std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each line's begin and end index the decoded text, with the end excluded.
std::vector<std::string> lineTexts(const TextLayout& layout, const std::u32string& text) {
    std::vector<std::string> lines;
    for (const TextLayout::Line& line : layout.getLines()) {
        lines.push_back(encode(text.substr(line.begin, line.end - line.begin)));
    }
    return lines;
}

class TextLayoutTest : public ::testing::Test {
protected:
    // A font that fails to load stops each test before its body runs.
    void SetUp() override { ASSERT_TRUE(font.initWithName("Arial", 30)); }
    SystemFont font;
};

// Lines end after a run of spaces (the spaces hang and stay on the line) or
// next to any CJK character; a word wider than the box breaks between
// letters. Chinese glyphs are 30 pixels wide at 30 pixels.
TEST_F(TextLayoutTest, WrapsAtWordBoundariesAndAtAnyCjkCharacter) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"the quick brown fox jumps over the lazy dog",
         200,
         {"the quick ", "brown fox ", "jumps over the ", "lazy dog"}},
        {"请选择清晰度请选择清晰度", 100, {"请选择", "清晰度", "请选择", "清晰度"}},
        {"请选择清晰度", 90, {"请选择", "清晰度"}},
        {"Vallorin 全部请选择清晰度", 150, {"Vallorin 全", "部请选择清", "晰度"}},
        {"全部 Vallorin全部", 150, {"全部 ", "Vallorin全", "部"}},
        {"Vallorin全部", 120, {"Vallorin", "全部"}},
        {"ab Vallorin全部", 150, {"ab Vallorin", "全部"}},
        {"Vallorinvallorinvallorin", 100, {"Vallorin", "vallorin", "vallorin"}},
        {"a\n\nb c", 200, {"a", "", "b c"}},
        {"a\n", 0, {"a"}},
        {"\n", 0, {""}},
        {"", 200, {}},
        {"the quick brown fox jumps over the lazy dog", 0, {"the quick brown fox jumps over the lazy dog"}},
    };
    for (const Case& c : cases) {
        const std::u32string text = decode(c.text);
        TextLayout layout;
        // A box of 200 pixels is 200 × 64 = 12800 units.
        layout.layOut(text, font, int64_t(c.width) * 64);
        EXPECT_EQ(lineTexts(layout, text), c.lines) << c.text << " in " << c.width;
        int64_t height = 0;
        for (const TextLayout::Line& line : layout.getLines()) {
            // With no box (a width of 0), lines are not held to a width: the last case stays one
            // line.
            if (c.width > 0) {
                EXPECT_LE(line.width, int64_t(c.width) * 64) << c.text;
            }
            EXPECT_LE(line.width, layout.getWidth());
            height += line.height;
        }
        // The layout's height is the sum of its lines' heights, so "a\n\nb c" counts its empty
        // middle line, and "" with no lines counts 0.
        EXPECT_EQ(layout.getHeight(), height) << c.text;
    }
}

TEST_F(TextLayoutTest, HangingSpacesDoNotCountButFinalOnesDo) {
    std::u32string text = U"全部      部";
    TextLayout layout;
    layout.layOut(text, font, 100 * 64);
    ASSERT_EQ(layout.getLines().size(), 2u);
    // Two glyphs of 30 pixels: 2 × 30 × 64 = 3840 units; the six trailing spaces hang and add
    // nothing.
    EXPECT_EQ(layout.getLines()[0].width, 60 * 64); // the six spaces hang
    EXPECT_EQ(layout.getLines()[1].width, 30 * 64);

    TextLayout unbounded;
    unbounded.layOut(U"全部  ", font, 0);
    // Spaces that end the text on a line with no box do count, so the width passes 60 pixels.
    EXPECT_GT(unbounded.getWidth(), 60 * 64);
}

TEST_F(TextLayoutTest, LinesTakeTheTallestFaceTheyUse) {
    std::u32string latin = U"Vallorin", chinese = U"全部", both = U"Vallorin\n全部";
    TextLayout a, b, c;
    a.layOut(latin, font, 0);
    b.layOut(chinese, font, 0);
    c.layOut(both, font, 0);
    EXPECT_GE(b.getHeight(), a.getHeight());
    // Stacked lines add their heights and take the wider line's width.
    EXPECT_EQ(c.getHeight(), a.getHeight() + b.getHeight());
    EXPECT_EQ(c.getWidth(), std::max(a.getWidth(), b.getWidth()));
    // Each glyph starts where the previous one ended.
    const TextLayout::Line& line = b.getLines()[0];
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(line.glyphs[0].x, 0);
    // The second glyph starts at 30 × 64 = 1920 units, where the first one's advance ended.
    EXPECT_EQ(line.glyphs[1].x, 30 * 64);
}

} // namespace
} // namespace lark
