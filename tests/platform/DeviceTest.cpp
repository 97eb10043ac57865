/*
 * Tests for Device's text rendering and measuring. Each test renders through
 * Device::renderTextToBitmap into a Bitmap and compares it with Device::measureText,
 * Device::measureLines or TextLayout. Together they cover bitmap size against measured size, where
 * the alignment nibbles put the text in a box, wrapping, the stroke margin, premultiplied RGBA
 * pixels, ink in each glyph's cell, fallback for unknown font names, and the inputs that must give
 * an empty result. The helpers style, render and measure build the inputs and collect the outputs
 * for every test.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"

namespace lark {
namespace {

// The −7 fields are sentinels: a failed render must leave them as they are, which
// FailuresGiveAnEmptyResult checks.
struct Bitmap {
    Data data;
    int width = -7;
    int height = -7;
    bool premultiplied = false;

    // Pixels are rows of 4 bytes with alpha last. There is no bounds check, so callers must keep x
    // and y inside width and height.
    int alpha(int x, int y) const { return data.getBytes()[(size_t(y) * width + x) * 4 + 3]; }
    const unsigned char* pixel(int x, int y) const { return data.getBytes() + (size_t(y) * width + x) * 4; }

    // The first row with a pixel of at least half coverage, -1 when none.
    int inkTop() const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (alpha(x, y) >= 128) {
                    return y;
                }
            }
        }
        return -1;
    }

    // The alpha-weighted mean column of the ink.
    double inkCentreX() const {
        // x + 0.5 is the centre of the column, so a single ink pixel at x = 3 gives 3.5. The
        // result is −1 when the bitmap has no alpha at all.
        double sum = 0, weight = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                sum += (x + 0.5) * alpha(x, y);
                weight += alpha(x, y);
            }
        }
        return weight > 0 ? sum / weight : -1;
    }
};

// A box of Size::ZERO stands for no box, in which case the bitmap takes the measured size of the
// text.
TextStyle style(const char* fontName, int fontSize, Size box = Size::ZERO) {
    TextStyle s;
    s.fontName = fontName;
    s.fontSize = fontSize;
    s.dimensions = box;
    return s;
}

Bitmap render(const char* text, const TextStyle& s, uint8_t alignment) {
    Bitmap b;
    b.data = Device::renderTextToBitmap(text, s, alignment, b.width, b.height, b.premultiplied);
    return b;
}

// EXPECT_TRUE rather than ASSERT, because a helper that returns a value cannot use ASSERT. A
// boxWidth of 0 means no wrapping width.
Size measure(const char* text, const char* fontName, int fontSize, double boxWidth = 0) {
    SystemFont font;
    EXPECT_TRUE(font.initWithName(fontName, fontSize));
    return Device::measureText(text, font, boxWidth, 0);
}

// Without a box, alignment must not change the size. The cases include CJK, trailing newlines,
// mixed scripts and a lone space.
TEST(DeviceTest, AZeroBoxGivesExactlyTheMeasuredSize) {
    struct Case {
        const char* text;
        int fontSize;
        uint8_t alignment;
    } cases[] = {
        {"Hi", 17, 0x11},      {"Vallorin", 40, 0x11},      {"全部", 35, 0x11}, {"请选择清晰度", 30, 0x33},
        {"a\nbc\n", 20, 0x22}, {"Vallorin 全部", 28, 0x13}, {" ", 30, 0x11},
    };
    for (const Case& c : cases) {
        const Size measured = measure(c.text, "Arial", c.fontSize);
        Bitmap b = render(c.text, style("Arial", c.fontSize), c.alignment);
        ASSERT_FALSE(b.data.isEmpty()) << c.text;
        EXPECT_EQ(b.width, int(measured.width)) << c.text;
        EXPECT_EQ(b.height, int(measured.height)) << c.text;
        // Four bytes per pixel and nothing more.
        EXPECT_EQ(b.data.getSize(), int64_t(b.width) * b.height * 4) << c.text;
        EXPECT_TRUE(b.premultiplied);
    }
    // Lines stack: two lines are twice one line's height.
    EXPECT_EQ(measure("Hi\nHi", "Arial", 17).height, 2 * measure("Hi", "Arial", 17).height);
}

// "Hi" at 17 pixels measures 20 high; in a 200 × 50 box it starts 0 rows
// down for top, (50 − 20) / 2 = 15 for centre and 50 − 20 = 30 otherwise.
TEST(DeviceTest, TheVerticalNibblePlacesTheTextInTheBox) {
    // The offsets 15 and 30 in the cases below depend on this height.
    ASSERT_EQ(measure("Hi", "Arial", 17).height, 20);
    const TextStyle s = style("Arial", 17, Size(200, 50));
    // Top-aligned ink is the reference, so the glyphs' own offset from the top cancels out of each
    // comparison.
    const int topInk = render("Hi", s, 0x11).inkTop();
    ASSERT_GE(topInk, 0);
    struct Case {
        uint8_t alignment;
        int startY;
    } cases[] = {{0x11, 0},  {0x13, 0},  {0x31, 15}, {0x33, 15},
                 {0x21, 30}, {0x22, 30}, {0x01, 30}, {0x41, 30}};
    for (const Case& c : cases) {
        Bitmap b = render("Hi", s, c.alignment);
        ASSERT_EQ(b.width, 200);
        ASSERT_EQ(b.height, 50);
        EXPECT_EQ(b.inkTop() - topInk, c.startY) << std::hex << int(c.alignment);
    }
    // A box lower than the text: the bitmap keeps the text's height and the
    // text starts at the top whatever the alignment.
    for (uint8_t alignment : {0x11, 0x31, 0x21}) {
        // A 12.9-pixel box is lower than the 20 rows the text needs.
        Bitmap b = render("Hi", style("Arial", 17, Size(200, 12.9f)), alignment);
        EXPECT_EQ(b.height, 20);
        EXPECT_EQ(b.inkTop(), topInk) << std::hex << int(alignment);
    }
}

TEST(DeviceTest, TheHorizontalNibbleAlignsEachLineInTheBox) {
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 17));
    TextLayout layout;
    layout.layOut(U"Hi", font, 0);
    // getWidth is divided by 64 to get pixels; a width of 1280 would give 20 pixels and a slack of
    // 180.
    const double slack = 200 - layout.getWidth() / 64.0;

    const TextStyle s = style("Arial", 17, Size(200, 50));
    // Shifts are measured as moves of the ink's centre from the left-aligned render, to within a
    // quarter pixel.
    const double left = render("Hi", s, 0x11).inkCentreX();
    struct Case {
        uint8_t alignment;
        double shift;
    } cases[] = {{0x11, 0}, {0x10, 0}, {0x14, 0}, {0x13, slack / 2}, {0x12, slack}, {0x32, slack}};
    for (const Case& c : cases) {
        EXPECT_NEAR(render("Hi", s, c.alignment).inkCentreX() - left, c.shift, 0.25)
            << std::hex << int(c.alignment);
    }
}

// Wrapping keeps the box width when every line fits in it, but a glyph wider than the box widens
// the bitmap. A fractional box width is cut down, so 90.9 becomes 90.
TEST(DeviceTest, ABoxNarrowerThanTheTextWrapsItButNeverShrinksTheBitmap) {
    struct Case {
        const char* text;
        float boxWidth;
        int width;
        int lines;
    } cases[] = {
        {"Vallorin 全部请选择清晰度", 150, 150, 3},
        {"全部", 10, 30, 2}, // each glyph is wider than the box: one per line
        {"请选择清晰度", 90.9f, 90, 2},
    };
    // The height of one line at 30 pixels, measured with a single CJK glyph.
    const int lineHeight = int(measure("全", "Arial", 30).height);
    for (const Case& c : cases) {
        Bitmap b = render(c.text, style("Arial", 30, Size(c.boxWidth, 0)), 0x11);
        EXPECT_EQ(b.width, c.width) << c.text;
        EXPECT_EQ(b.height, c.lines * lineHeight) << c.text;
        // measureText with the same box width must agree with the rendered height.
        EXPECT_EQ(measure(c.text, "Arial", 30, c.boxWidth).height, b.height) << c.text;
    }
}

// The stroke is drawn in its colour with alpha 0: it leaves no ink, so the
// stroked bitmap is the plain one moved into the margin (down by the margin;
// across by the margin when centred, by both margins when right-aligned, not
// at all when left-aligned).
TEST(DeviceTest, TheStrokeAddsItsMarginOnEverySide) {
    // pad is the expected margin per side: 1.5 gives 2 and 0.2 gives 1, so fractions round up. A
    // disabled stroke, or a size of zero or less, adds nothing.
    struct Case {
        bool enabled;
        float size;
        int pad;
    } cases[] = {{true, 1.5f, 2}, {true, 1, 1}, {true, 0.2f, 1}, {true, 3, 3},
                 {false, 5, 0},   {true, 0, 0}, {true, -2, 0}};
    struct Shift {
        uint8_t alignment;
        int pads;
    } shifts[] = {{0x11, 0}, {0x13, 1}, {0x12, 2}};
    for (const Shift& shift : shifts) {
        TextStyle s = style("Arial", 30);
        s.fillColor = Color3B(10, 200, 90);
        const Bitmap plain = render("Vallorin 全部", s, shift.alignment);
        ASSERT_FALSE(plain.data.isEmpty());
        for (const Case& c : cases) {
            s.stroke.enabled = c.enabled;
            s.stroke.size = c.size;
            s.stroke.color = Color3B(255, 0, 0);
            s.stroke.alpha = 255;
            const Bitmap stroked = render("Vallorin 全部", s, shift.alignment);
            ASSERT_EQ(stroked.width, plain.width + 2 * c.pad) << c.size;
            ASSERT_EQ(stroked.height, plain.height + 2 * c.pad) << c.size;
            // Stroked pixel (x, y) must equal plain pixel (x − dx, y − dy).
            const int dx = shift.pads * c.pad, dy = c.pad;
            int differing = 0;
            for (int y = 0; y < stroked.height; ++y) {
                for (int x = 0; x < stroked.width; ++x) {
                    const int px = x - dx, py = y - dy;
                    const bool inside = px >= 0 && py >= 0 && px < plain.width && py < plain.height;
                    // Margin pixels must be fully transparent.
                    const unsigned char none[4] = {0, 0, 0, 0};
                    differing +=
                        std::memcmp(stroked.pixel(x, y), inside ? plain.pixel(px, py) : none, 4) != 0;
                }
            }
            EXPECT_EQ(differing, 0) << "size " << c.size << " alignment " << std::hex << int(shift.alignment);
        }
    }
}

// The colours mix strong and weak components with full and partial fill alpha, so the
// premultiplied rounding is checked at several scales.
TEST(DeviceTest, PixelsAreRgbaWithPremultipliedAlpha) {
    struct Case {
        Color3B color;
        uint8_t alpha;
    } cases[] = {{Color3B(200, 100, 50), 128},
                 {Color3B(255, 255, 255), 255},
                 {Color3B(89, 87, 87), 255},
                 {Color3B(0, 129, 198), 64}};
    for (const Case& c : cases) {
        TextStyle s = style("Arial", 30);
        s.fillColor = c.color;
        s.fillAlpha = c.alpha;
        Bitmap b = render("全部 Hi", s, 0x11);
        ASSERT_FALSE(b.data.isEmpty());
        EXPECT_TRUE(b.premultiplied);
        int fullyCovered = 0, maxAlpha = 0, badPixels = 0;
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                const unsigned char* p = b.pixel(x, y);
                const int a = p[3];
                maxAlpha = std::max(maxAlpha, a);
                // Pixels under full glyph coverage carry exactly the fill alpha. More than 50 of
                // them show the fill is really drawn.
                fullyCovered += a == c.alpha;
                const uint8_t straight[3] = {c.color.r, c.color.g, c.color.b};
                for (int k = 0; k < 3; ++k) {
                    // Where two glyphs' edges overlap, two roundings meet.
                    badPixels += p[k] > a || std::abs(p[k] - straight[k] * a / 255.0) > 2.0;
                }
            }
        }
        // Coverage can only lower alpha, so the maximum must be the fill alpha itself.
        EXPECT_EQ(maxAlpha, c.alpha);
        EXPECT_GT(fullyCovered, 50);
        EXPECT_EQ(badPixels, 0);
    }
}

// Every glyph of the application's own texts has a real glyph (not the
// missing-glyph box) and leaves ink in its own cell of the bitmap.
TEST(DeviceTest, SampleTextsHaveInkInEveryGlyphCell) {
    struct Sample {
        const char* text;
        std::u32string codePoints;
    } samples[] = {{"全部", U"全部"}, {"请选择清晰度", U"请选择清晰度"}, {"Vallorin", U"Vallorin"}};
    for (const Sample& sample : samples) {
        const char* text = sample.text;
        const std::u32string& codePoints = sample.codePoints;
        Bitmap b = render(text, style("Arial", 30), 0x11);
        ASSERT_FALSE(b.data.isEmpty()) << text;
        SystemFont font;
        ASSERT_TRUE(font.initWithName("Arial", 30));
        TextLayout layout;
        layout.layOut(codePoints, font, 0);
        // A wrap width of 0 keeps the whole sample on one line, so glyph x positions map straight
        // onto bitmap columns.
        ASSERT_EQ(layout.getLines().size(), 1u);
        const TextLayout::Line& line = layout.getLines()[0];
        ASSERT_EQ(line.glyphs.size(), codePoints.size());
        for (size_t i = 0; i < line.glyphs.size(); ++i) {
            const TextLayout::Glyph& g = line.glyphs[i];
            EXPECT_NE(g.index, 0u) << text << " glyph " << i;
            // A glyph's cell runs from its own x to the next glyph's x, or to the line width for
            // the last glyph, with positions divided by 64.
            const int from = int(g.x / 64);
            const int to = i + 1 < line.glyphs.size() ? int(line.glyphs[i + 1].x / 64) : int(line.width / 64);
            int ink = 0;
            for (int x = from; x < to; ++x) {
                for (int y = 0; y < b.height; ++y) {
                    ink += b.alpha(x, y) >= 128;
                }
            }
            // At least 15 pixels of half coverage for an ASCII glyph and 40 for any other.
            EXPECT_GE(ink, codePoints[i] < 0x80 ? 15 : 40) << text << " glyph " << i;
        }
    }
}

// Each name, including a path, an unknown name and the empty string, must give bytes identical to
// the generic "sans-serif" render.
TEST(DeviceTest, AnUnknownFontFallsBackToTheSystemFontOfTheSameSize) {
    const Bitmap system = render("Vallorin 全部", style("sans-serif", 28), 0x11);
    ASSERT_FALSE(system.data.isEmpty());
    for (const char* name :
         {"Arial", "fonts/Arial.ttf", "Helvetica", "NoSuchFontAnywhere", "x/NoSuchFont.ttf", ""}) {
        const Bitmap b = render("Vallorin 全部", style(name, 28), 0x11);
        ASSERT_EQ(b.data.getSize(), system.data.getSize()) << name;
        EXPECT_EQ(std::memcmp(b.data.getBytes(), system.data.getBytes(), size_t(b.data.getSize())), 0)
            << name;
    }
}

// Failures give an empty result and leave the outputs alone; none of them
// reports a size cut to 16 bits.
// The lines of a wrapped text: in order, covering it, their heights adding
// up to the measured height; any run of whole lines, measured again, breaks
// the same way, and renders to the height its lines add up to.
TEST(DeviceTest, MeasuredLinesCoverTheTextAndARunOfThemBreaksTheSameWay) {
    // A mixed-script sentence, explicit newlines with a blank line, and one 300-letter word that
    // can only be broken inside itself.
    const std::string texts[] = {
        "The spring car show opens on the river bank with new models every day, 清河春季车展欢迎您光临。",
        "first line\nsecond line that is long enough to wrap around twice at this width\n\nafter a blank",
        std::string(300, 'w'),
    };
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 16));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const std::vector<Device::TextLine> lines = Device::measureLines(text, font, 150);
        // At a width of 150 each text needs at least three lines, so that the run from the second
        // line onwards still holds several.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front().begin, 0u);
        EXPECT_EQ(lines.back().end, text.size());
        float top = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].begin, lines[i].end);
            // Each line starts where the heights before it end.
            EXPECT_FLOAT_EQ(lines[i].top, top);
            EXPECT_GT(lines[i].height, 0);
            top += lines[i].height;
            if (i > 0) {
                // Lines may not overlap, but bytes may lie between them.
                EXPECT_GE(lines[i].begin, lines[i - 1].end);
            }
        }
        // The heights are floats, so their sum may differ from the measured height by up to a
        // pixel.
        EXPECT_NEAR(top, Device::measureText(text, font, 150, 0).height, 1);

        // From the second line to the end.
        const size_t first = 1;
        // The run starts at a line's first byte, so measuring it again must repeat the same
        // breaks.
        const std::string run = text.substr(lines[first].begin);
        const std::vector<Device::TextLine> again = Device::measureLines(run, font, 150);
        ASSERT_EQ(again.size(), lines.size() - first);
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].end - again[i].begin, lines[first + i].end - lines[first + i].begin);
        }
        const Bitmap drawn = render(run.c_str(), style("Arial", 16, Size(150, 0)), 0x11);
        // The rendered run must be as high as its lines add up to, from the second line's top to
        // the end.
        EXPECT_NEAR(drawn.height, top - lines[first].top, 1);
    }
    // Both empty text and invalid UTF-8 give no lines.
    EXPECT_TRUE(Device::measureLines("", font, 150).empty());
    EXPECT_TRUE(Device::measureLines("ab\xC3\x28", font, 150).empty());
}

// The cases cover null and empty text, each kind of malformed UTF-8, font sizes that are not
// positive or are too large, text wider than a texture, and boxes that are too wide, have too many
// pixels or cannot fit in an int.
TEST(DeviceTest, FailuresGiveAnEmptyResult) {
    std::string fortyChinese;
    for (int i = 0; i < 40; ++i) {
        fortyChinese += "全";
    }
    struct Case {
        const char* what;
        const char* text;
        TextStyle style;
    } cases[] = {
        {"null text", nullptr, style("Arial", 30)},
        {"empty text", "", style("Arial", 30)},
        {"bad continuation", "\xC3\x28", style("Arial", 30)},
        {"stray continuation", "ab\x80", style("Arial", 30)},
        {"overlong", "\xC0\xAF", style("Arial", 30)},
        {"surrogate", "\xED\xA0\x80", style("Arial", 30)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", style("Arial", 30)},
        {"cut short", "abc\xE4\xB8", style("Arial", 30)},
        {"font size 0", "Hi", style("Arial", 0)},
        {"negative font size", "Hi", style("Arial", -5)},
        {"font larger than a texture", "Hi", style("Arial", 20000)},
        {"text wider than a texture", fortyChinese.c_str(), style("Arial", 500)},
        {"box wider than a texture", "Hi", style("Arial", 30, Size(40000, 10))},
        {"box past 16 bits", "Hi", style("Arial", 30, Size(65536 + 100, 10))},
        {"box with too many pixels", "Hi", style("Arial", 30, Size(10000, 10000))},
        {"box beyond int", "Hi", style("Arial", 30, Size(1e12f, 10))},
    };
    for (const Case& c : cases) {
        Bitmap b = render(c.text, c.style, 0x11);
        EXPECT_TRUE(b.data.isEmpty()) << c.what;
        // The sentinels show the output parameters were not written.
        EXPECT_EQ(b.width, -7) << c.what;
        EXPECT_EQ(b.height, -7) << c.what;
        EXPECT_FALSE(b.premultiplied) << c.what;
    }
    SystemFont font;
    ASSERT_TRUE(font.initWithName("Arial", 30));
    // measureText reports invalid UTF-8 as a zero size.
    EXPECT_EQ(Device::measureText("ab\xC3\x28", font, 0, 0), Size::ZERO);
    // Odd box sides count as no box.
    Bitmap odd = render("Hi", style("Arial", 17, Size(std::nanf(""), -50)), 0x21);
    // A NaN width and a negative height are ignored, so the bitmap takes the measured size and the
    // bottom alignment 0x21 has no box to move the text in.
    EXPECT_EQ(odd.width, int(measure("Hi", "Arial", 17).width));
    EXPECT_EQ(odd.height, 20);
}

} // namespace
} // namespace lark
