/*
 * Tests the string and text helpers: formatString's length cap, textToDouble's truncation,
 * nextPowerOfTwo, UTF-8/16/32 conversion in whole-string and cursor forms, the UTF-8 legality
 * checks, space and CJK classification, trimming, and the embedded FPS digit PNG, decoded with
 * libpng. Most tests loop over a table of cases, with SCOPED_TRACE naming the failing one. The
 * conversion tests prefill or size their outputs so they can see whether a failing call leaves the
 * output alone, clears it or writes a prefix.
 */
#include "core/StringUtils.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using lark::ConversionFlags;
using lark::ConversionResult;

// Builds a std::string from raw byte values, so bytes above 0x7F can be written as numbers without
// char narrowing.
std::string bytes(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

TEST(StringUtils, FormatStringKeepsAtMost102399Characters) {
    EXPECT_EQ(lark::formatString("%s=%d", "x", 5), "x=5");
    // A 200000-character argument must be cut to exactly 102399 characters rather than fail or
    // overflow.
    std::string huge(200000, 'a');
    EXPECT_EQ(lark::formatString("%s", huge.c_str()).size(), 102399u);
}

TEST(StringUtils, TextToDoubleKeepsSevenCharactersAfterThePoint) {
    struct Case {
        const char* text;
        double value;
    };
    // The text keeps at most seven characters after the point, and an exponent among them is kept.
    // For example, "1.12345e10" keeps "12345e1" and reads as 1.12345e1 = 11.2345, while "1.5e3"
    // has only three characters after the point and stays 1500. Null, empty and non-numeric texts
    // give 0.
    const Case cases[] = {
        {nullptr, 0.0},
        {"0.123456789", 0.1234567},
        {"1.23456789", 1.2345678},
        {"7", 7.0},
        {"12", 12.0},
        {"1.5e3", 1500.0},
        {"1.12345e10", 11.2345},
        {"3.14159265", 3.1415926},
        {"abc", 0.0},
        {"", 0.0},
        {"-2.5", -2.5},
        {"  42", 42.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(lark::textToDouble(c.text), c.value);
    }
}

TEST(StringUtils, TextToDoubleReadsOnlyItsInput) {
    // A long text is read up to 255 characters: a point beyond that is never seen.
    std::string longDigits(300, '1');
    // The first 255 characters are all '1', so the point is never reached and the value is 255
    // ones, about 1.11e254.
    longDigits[260] = '.';
    EXPECT_DOUBLE_EQ(lark::textToDouble(longDigits.c_str()), 1.1111111111111111e254);
    // A point too near the end of the 255 characters for the cut: the text
    // ends where the 255 characters end.
    std::string nearEnd = std::string(248, '0') + "1.23456789";
    // 248 zeros put the point at index 249, so the 255-character limit keeps only "23456" after it
    // and the value is 1.23456.
    EXPECT_DOUBLE_EQ(lark::textToDouble(nearEnd.c_str()), 1.23456);
    // A short text in a heap block of exactly its size (the sanitizer sees any over-read).
    std::vector<char> exact = {'9', '.', '5', '\0'};
    EXPECT_EQ(lark::textToDouble(exact.data()), 9.5);
}

TEST(StringUtils, NextPowerOfTwo) {
    // Zero and negative inputs give 0. So does any input above 1 << 30, because the next power of
    // two would not fit in an int.
    const std::pair<int, int> cases[] = {
        {1, 1}, {2, 2},  {3, 4},       {1000, 1024},       {1024, 1024},       {1025, 2048},
        {0, 0}, {-1, 0}, {INT_MIN, 0}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {INT_MAX, 0},
    };
    for (const auto& [x, expected] : cases) {
        SCOPED_TRACE(x);
        EXPECT_EQ(lark::nextPowerOfTwo(x), expected);
    }
}

TEST(StringUtils, Utf8ToUtf16LegalAndIllegalTexts) {
    struct Case {
        const char* name;
        std::string utf8;
        bool ok;
        std::u16string utf16;
    };
    // Each pair covers one rule: valid 1- to 4-byte forms up to the highest allowed value, and
    // rejection of truncated, overlong, surrogate-encoding, out-of-range, stray-continuation and
    // 5- or 6-byte sequences. An embedded NUL ends the UTF-16 result.
    const Case cases[] = {
        {"ascii", "Ab1", true, u"Ab1"},
        {"two bytes", bytes({0xC3, 0xA9}), true, {0x00E9}},
        {"cjk", bytes({0xE4, 0xB8, 0xAD}), true, {0x4E2D}},
        {"supplementary", bytes({0xF0, 0x9F, 0x98, 0x80}), true, {0xD83D, 0xDE00}},
        {"highest", bytes({0xF4, 0x8F, 0xBF, 0xBF}), true, {0xDBFF, 0xDFFF}},
        {"last before surrogates", bytes({0xED, 0x9F, 0xBF}), true, {0xD7FF}},
        {"nul ends the result", std::string("ab\0cd", 5), true, u"ab"},
        {"cut off at the end", bytes({'a', 0xC3}), false, {}},
        {"cut off three bytes", bytes({0xE4, 0xB8}), false, {}},
        {"overlong", bytes({0xC0, 0x80}), false, {}},
        {"overlong three bytes", bytes({0xE0, 0x80, 0xAF}), false, {}},
        {"overlong four bytes", bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, {}},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), false, {}},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), false, {}},
        {"first byte above F4", bytes({0xF5, 0x80, 0x80, 0x80}), false, {}},
        {"lone continuation", bytes({0x80}), false, {}},
        {"bad continuation", bytes({0xC3, 0x41}), false, {}},
        {"five bytes", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false, {}},
        {"six bytes", bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Prefilled so the check can show that a failed conversion leaves the output unchanged.
        std::u16string out = u"untouched";
        EXPECT_EQ(lark::utf8ToUtf16(c.utf8, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.utf16 : u"untouched");
    }
    std::u16string out = u"x";
    EXPECT_TRUE(lark::utf8ToUtf16("", out));
    EXPECT_TRUE(out.empty());
}

TEST(StringUtils, Utf16ToUtf8ByteOrderMarksAndSurrogates) {
    struct Case {
        const char* name;
        std::u16string utf16;
        bool ok;
        std::string utf8;
    };
    // A leading 0xFEFF is dropped. A leading 0xFFFE means every following unit is byte-swapped, so
    // 0x4100 reads as 0x0041 and 0x2D4E as 0x4E2D. Any unpaired or reversed surrogate fails.
    // Unlike the UTF-8 to UTF-16 direction, an embedded NUL is kept.
    const Case cases[] = {
        {"ascii", u"Ab", true, "Ab"},
        {"all lengths",
         {0x41, 0xE9, 0x4E2D, 0xD83D, 0xDE00},
         true,
         bytes({0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80})},
        {"byte-order mark dropped", {0xFEFF, 0x41}, true, "A"},
        {"only a byte-order mark", {0xFEFF}, true, ""},
        {"swapped byte order", {0xFFFE, 0x4100, 0x2D4E}, true, bytes({0x41, 0xE4, 0xB8, 0xAD})},
        {"lone high surrogate", {0xD83D}, false, ""},
        {"high surrogate then a letter", {0xD83D, 0x41}, false, ""},
        {"lone low surrogate", {0x41, 0xDE00}, false, ""},
        {"reversed pair", {0xDE00, 0xD83D}, false, ""},
        {"nul passes through", std::u16string(u"a\0b", 3), true, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        EXPECT_EQ(lark::utf16ToUtf8(c.utf16, out), c.ok);
        // Unlike utf8ToUtf16, a failure here empties the output: every failing case expects "",
        // not "untouched".
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(StringUtils, CursorConversionsStopAtTheOffendingCharacter) {
    // UTF-8 to UTF-16: the source cursor stays at the character that stopped.
    struct Case8 {
        const char* name;
        std::string source;
        size_t targetUnits;
        ConversionFlags flags;
        ConversionResult result;
        size_t consumed;
        std::u16string written;
    };
    const std::string pair = bytes({'a', 0xF0, 0x9F, 0x98, 0x80});
    // On failure the source cursor stops at the start of the offending sequence and the output
    // holds everything converted before it. With two units of room, 'a' takes one and the
    // surrogate pair needs two, so the cursor stops after one byte. LENIENT still rejects an
    // overlong form.
    const Case8 cases8[] = {
        {"fits", pair, 3, ConversionFlags::STRICT, ConversionResult::OK, 5, {u'a', 0xD83D, 0xDE00}},
        {"no room for the pair", pair, 2, ConversionFlags::STRICT, ConversionResult::TARGET_EXHAUSTED, 1,
         u"a"},
        {"no room at all", pair, 0, ConversionFlags::STRICT, ConversionResult::TARGET_EXHAUSTED, 0, u""},
        {"cut off", bytes({'a', 'b', 0xE4, 0xB8}), 4, ConversionFlags::STRICT,
         ConversionResult::SOURCE_EXHAUSTED, 2, u"ab"},
        {"illegal", bytes({'a', 0xC0, 0x80}), 4, ConversionFlags::LENIENT, ConversionResult::SOURCE_ILLEGAL,
         1, u"a"},
    };
    for (const auto& c : cases8) {
        SCOPED_TRACE(c.name);
        // One extra element keeps the buffer non-empty when the limit is 0. The limit passed to
        // the call is targetUnits, so the extra element is never a valid target.
        std::vector<char16_t> target(c.targetUnits + 1, 0);
        const auto* begin = reinterpret_cast<const unsigned char*>(c.source.data());
        const unsigned char* source = begin;
        char16_t* out = target.data();
        EXPECT_EQ(lark::convertUtf8ToUtf16(&source, begin + c.source.size(), &out,
                                           target.data() + c.targetUnits, c.flags),
                  c.result);
        EXPECT_EQ(static_cast<size_t>(source - begin), c.consumed);
        EXPECT_EQ(std::u16string(target.data(), out), c.written);
    }

    // UTF-16 to UTF-8 with each flag.
    struct Case16 {
        const char* name;
        std::u16string source;
        size_t targetBytes;
        ConversionFlags flags;
        ConversionResult result;
        size_t consumed;
        std::string written;
    };
    // LENIENT writes a lone surrogate as its own 3-byte form, while STRICT stops before it with
    // SOURCE_ILLEGAL. A high surrogate as the last unit gives SOURCE_EXHAUSTED even under LENIENT,
    // since its partner may follow in more input.
    const Case16 cases16[] = {
        {"lenient lone low surrogate",
         {0x41, 0xDC00},
         8,
         ConversionFlags::LENIENT,
         ConversionResult::OK,
         2,
         bytes({0x41, 0xED, 0xB0, 0x80})},
        {"lenient unpaired high surrogate",
         {0xD800, 0x41},
         8,
         ConversionFlags::LENIENT,
         ConversionResult::OK,
         2,
         bytes({0xED, 0xA0, 0x80, 0x41})},
        {"strict unpaired high surrogate",
         {0x41, 0xD800, 0x41},
         8,
         ConversionFlags::STRICT,
         ConversionResult::SOURCE_ILLEGAL,
         1,
         "A"},
        {"high surrogate at the end",
         {0x41, 0xD800},
         8,
         ConversionFlags::LENIENT,
         ConversionResult::SOURCE_EXHAUSTED,
         1,
         "A"},
        {"no room for three bytes",
         {0x41, 0x4E2D},
         3,
         ConversionFlags::STRICT,
         ConversionResult::TARGET_EXHAUSTED,
         1,
         "A"},
        {"no room for the pair",
         {0xD83D, 0xDE00},
         3,
         ConversionFlags::STRICT,
         ConversionResult::TARGET_EXHAUSTED,
         0,
         ""},
    };
    for (const auto& c : cases16) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> target(c.targetBytes + 1, 0);
        const char16_t* source = c.source.data();
        unsigned char* out = target.data();
        EXPECT_EQ(lark::convertUtf16ToUtf8(&source, c.source.data() + c.source.size(), &out,
                                           target.data() + c.targetBytes, c.flags),
                  c.result);
        EXPECT_EQ(static_cast<size_t>(source - c.source.data()), c.consumed);
        EXPECT_EQ(std::string(target.data(), out), c.written);
    }
}

TEST(StringUtils, Utf8ToUtf32AndTheLegalityChecks) {
    const std::string text = bytes({'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
    // Each input byte yields at most one output unit, so text.size() units is always enough room.
    std::vector<char32_t> out(text.size(), 0);
    void* cursor = out.data();
    // Width 4 writes UTF-32 and advances cursor past the last unit written.
    ASSERT_TRUE(lark::utfConvert(4, text, &cursor, nullptr));
    EXPECT_EQ(std::u32string(out.data(), static_cast<char32_t*>(cursor)), U"a\u00E9\U0001F600");

    // Width 1 checks and copies; a failure reports where it stopped.
    std::string copy(text.size(), '\0');
    cursor = &copy[0];
    ASSERT_TRUE(lark::utfConvert(1, text, &cursor, nullptr));
    EXPECT_EQ(copy, text);
    size_t stop = 99;
    const std::string bad = bytes({'a', 'b', 0xED, 0xA0, 0x80});
    std::vector<char16_t> units(bad.size(), 0);
    cursor = units.data();
    // Width 2 fails at the encoded surrogate: stop is set to its byte offset, 2, and cursor is not
    // advanced even though "ab" came first.
    EXPECT_FALSE(lark::utfConvert(2, bad, &cursor, &stop));
    EXPECT_EQ(stop, 2u);
    EXPECT_EQ(cursor, units.data());
    stop = 99;
    cursor = &copy[0];
    EXPECT_FALSE(lark::utfConvert(1, bad, &cursor, &stop));
    EXPECT_EQ(stop, 2u);
    // Width 3 is not a supported width, so even legal text fails.
    EXPECT_FALSE(lark::utfConvert(3, "a", &cursor, nullptr));

    struct Seq {
        std::string bytes;
        bool legal;
    };
    // Each legal/illegal pair sits on a boundary: the lowest value of each length against its
    // overlong form, the last value before the surrogates against the first surrogate, and the
    // highest valid value against the next one. An empty sequence is illegal.
    const Seq sequences[] = {
        {"A", true},
        {bytes({0x7F}), true},
        {bytes({0xC2, 0x80}), true},
        {bytes({0xC1, 0xBF}), false},
        {bytes({0xE0, 0xA0, 0x80}), true},
        {bytes({0xE0, 0x9F, 0xBF}), false},
        {bytes({0xED, 0x9F, 0xBF}), true},
        {bytes({0xED, 0xA0, 0x80}), false},
        {bytes({0xF0, 0x90, 0x80, 0x80}), true},
        {bytes({0xF0, 0x8F, 0x80, 0x80}), false},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
        {bytes({0xF4, 0x90, 0x80, 0x80}), false},
        {bytes({0xBF}), false},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
        {"", false},
    };
    for (const auto& s : sequences) {
        SCOPED_TRACE(testing::PrintToString(s.bytes));
        EXPECT_EQ(lark::isLegalUtf8Sequence(reinterpret_cast<const unsigned char*>(s.bytes.data()),
                                            static_cast<int>(s.bytes.size())),
                  s.legal);
    }

    const std::string mixed = bytes({'o', 'k', 0xE4, 0xB8, 0xAD, 0xE4, 0xB8});
    const auto* begin = reinterpret_cast<const unsigned char*>(mixed.data());
    const unsigned char* at = begin;
    // The cursor ends at the start of the first bad or incomplete sequence: offset 5, where the
    // cut-off three-byte sequence begins. On success it ends at the limit.
    EXPECT_FALSE(lark::isLegalUtf8Text(&at, begin + mixed.size()));
    EXPECT_EQ(at - begin, 5);
    at = begin;
    EXPECT_TRUE(lark::isLegalUtf8Text(&at, begin + 5));
    EXPECT_EQ(at - begin, 5);
}

TEST(StringUtils, SpaceAndCjkTests) {
    // Includes the line and paragraph separators and the non-breaking spaces. Zero-width space
    // 0x200B and 0xFEFF do not count.
    const char16_t spaces[] = {0x09,   0x0A,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                               0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char16_t c : spaces) {
        EXPECT_TRUE(lark::isUnicodeSpace(c)) << std::hex << int(c);
    }
    for (char16_t c : {char16_t(0x08), char16_t(0x0E), char16_t(0x41), char16_t(0x200B), char16_t(0x3001),
                       char16_t(0xFEFF)}) {
        EXPECT_FALSE(lark::isUnicodeSpace(c)) << std::hex << int(c);
    }
    // Entries are paired on both sides of range ends, for example 0x9FBF in and 0x9FC0 out, and
    // 0xD7AF in and 0xD7B0 out.
    const std::pair<char16_t, bool> cjk[] = {
        {0x4E00, true}, {0x9FBF, true}, {0x9FC0, false}, {0x3042, true},  {0x30FF, true},  {0x2FE0, false},
        {0x2FF0, true}, {0x31C0, true}, {0x4DFF, true},  {0xAC00, true},  {0xD7AF, true},  {0xD7B0, false},
        {0xF900, true}, {0xFE30, true}, {0xFE50, false}, {0x2E7F, false}, {0x0041, false},
    };
    for (const auto& [c, expected] : cjk) {
        EXPECT_EQ(lark::isCjkUnicode(c), expected) << std::hex << int(c);
    }
}

TEST(StringUtils, TrailingSpacesAndLastIndex) {
    struct Case {
        std::vector<char16_t> text;
        std::vector<char16_t> trimmed;
    };
    const Case cases[] = {
        {{u'A', u' ', 0x3000}, {u'A'}},
        {{u' ', 0x3000, u'\t'}, {}},
        {{u'A', u' ', u'B'}, {u'A', u' ', u'B'}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> text = c.text;
        // Removes every trailing character that isUnicodeSpace accepts, tabs and 0x3000 included.
        // An all-space text ends empty, and inner spaces stay.
        lark::trimTrailingUnicodeSpaces(text);
        EXPECT_EQ(text, c.trimmed);
    }
    // Returns the index of the last character that differs from the one given, or -1 when all
    // match or the text is empty.
    EXPECT_EQ(lark::utf16LastIndexNotEqual({u'a', u'b', u'b'}, u'b'), 0);
    EXPECT_EQ(lark::utf16LastIndexNotEqual({u'b', u'b'}, u'b'), -1);
    EXPECT_EQ(lark::utf16LastIndexNotEqual({}, u'b'), -1);
    EXPECT_EQ(lark::utf16LastIndexNotEqual({u'a', u'b', u'c'}, u'b'), 2);
    EXPECT_TRUE(lark::emptyText.empty());
}

// The statistics font decodes to 999 x 54 RGBA; each of the 81 cells holds a
// visible glyph and nothing lies outside the row of cells.
TEST(StringUtils, FpsDigitsImageHoldsOneGlyphPerCell) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The simplified libpng API needs version set first. begin_read parses only the header, which
    // is enough for the size and format checks.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, lark::fpsDigitsImage,
                                                 static_cast<size_t>(lark::fpsDigitsImageLength())));
    EXPECT_EQ(image.width, 999u);
    EXPECT_EQ(image.height, 54u);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
    // Asking for RGBA makes every pixel four bytes with alpha last, which the alpha lambda's
    // indexing relies on.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 tells libpng to use the default packed row width, matching the buffer from
    // PNG_IMAGE_SIZE.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));

    // Cells run from '.' to '~': 126 - 46 + 1 = 81, each 12 by 32 pixels, so the row of cells
    // spans 972 of the 999 columns.
    const int cellW = 12, cellH = 32, cells = '~' - '.' + 1;
    auto alpha = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 999 + x) * 4 + 3]; };
    for (int cell = 0; cell < cells; ++cell) {
        int opaque = 0;
        for (int y = 0; y < cellH; ++y) {
            for (int x = cell * cellW; x < (cell + 1) * cellW; ++x) {
                // A pixel counts as drawn only when its alpha is above 128. Two such pixels are
                // enough to call a cell non-blank.
                opaque += alpha(x, y) > 128 ? 1 : 0;
            }
        }
        EXPECT_GE(opaque, 2) << "cell of '" << char('.' + cell) << "'";
    }
    int outside = 0;
    for (int y = 0; y < 54; ++y) {
        for (int x = 0; x < 999; ++x) {
            // Any pixel below row 32 or right of column 972 must be fully transparent; even faint
            // alpha counts as a stray mark.
            if ((y >= cellH || x >= cells * cellW) && alpha(x, y) != 0) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
}

} // namespace
