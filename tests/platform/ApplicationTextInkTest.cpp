// Every text the application shows, rendered in its font ("Arial") at the
// sizes its screens use, leaves ink where each character that is not blank
// stands: no character falls back to the missing-glyph box, and none to a
// face whose glyph for it is empty.

#include <string>

#include <gtest/gtest.h>

#include "core/StringUtils.h"
#include "platform/Device.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"

namespace lark {
namespace {

// The application's user-visible texts: titles, buttons, the weather band,
// toasts and dialogs.
const char* const kApplicationTexts[] = {
    "Vallorin", "全部",         "请选择清晰度", "高清",
    "低清",     "输入路段名称", "播放中......", "6℃~10℃",
    "℃~℃",      "多云",         "今天",         "分享成功",
    "分享失败", "取消",         "确定",         "您是否确认退出？",
};

std::u32string codePointsOf(const std::string& text) {
    std::u32string out(text.size() + 1, 0);
    void* cursor = &out[0];
    if (!utfConvert(4, text, &cursor, nullptr)) {
        return {};
    }
    out.resize(size_t(static_cast<char32_t*>(cursor) - out.data()));
    return out;
}

TEST(ApplicationTextInk, EveryCharacterThatIsNotBlankLeavesInkInItsOwnCell) {
    for (int size : {28, 40}) {
        for (const char* text : kApplicationTexts) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(size));
            const std::u32string codePoints = codePointsOf(text);
            ASSERT_FALSE(codePoints.empty());

            TextStyle style;
            style.fontName = "Arial";
            style.fontSize = size;
            int width = 0, height = 0;
            bool premultiplied = false;
            const Data bitmap = Device::renderTextToBitmap(text, style, 0x11, width, height, premultiplied);
            ASSERT_FALSE(bitmap.isEmpty());

            SystemFont font;
            ASSERT_TRUE(font.initWithName("Arial", size));
            TextLayout layout;
            layout.layOut(codePoints, font, 0);
            ASSERT_EQ(layout.getLines().size(), 1u);
            const TextLayout::Line& line = layout.getLines()[0];
            ASSERT_EQ(line.glyphs.size(), codePoints.size());

            for (size_t i = 0; i < line.glyphs.size(); ++i) {
                const char32_t c = codePoints[i];
                const TextLayout::Glyph& g = line.glyphs[i];
                EXPECT_NE(g.index, 0u) << "U+" << std::hex << unsigned(c) << " has no glyph";
                const int from = int(g.x / 64);
                const int to =
                    i + 1 < line.glyphs.size() ? int(line.glyphs[i + 1].x / 64) : int(line.width / 64);
                int ink = 0;
                for (int x = from; x < to && x < width; ++x) {
                    for (int y = 0; y < height; ++y) {
                        ink += bitmap.getBytes()[(size_t(y) * width + x) * 4 + 3] >= 128;
                    }
                }
                EXPECT_GE(ink, 3) << "U+" << std::hex << unsigned(c) << " (character " << std::dec << i
                                  << ") leaves no ink";
            }
        }
    }
}

// The symbol of the weather band: the Latin face lacks it and one fallback
// face maps it to an empty glyph; the face chosen draws it.
TEST(ApplicationTextInk, FacesWithAnEmptyGlyphArePassedOverButBlanksAreNot) {
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 30));
    struct Case {
        char32_t c;
        bool blank;
    } cases[] = {{U'℃', false}, {U'全', false},    {U'？', false},   {U'~', false},
                 {U' ', true},  {U'\u3000', true}, {U'\u00A0', true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(unsigned(k.c));
        EXPECT_EQ(SystemFont::isBlank(k.c), k.blank);
        const SystemFont::Glyph g = font.glyphFor(k.c);
        ASSERT_NE(g.index, 0u);
        auto* face = font.face(g.face);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(SystemFont::drawsInk(face, g.index), !k.blank);
    }
}

} // namespace
} // namespace lark
