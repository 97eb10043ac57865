/*
 * Lays a UTF-32 text out into lines of positioned glyphs in 26.6 fixed point. A first pass picks
 * each character's glyph and measures its advance, plus kerning with the previous character when
 * both come from the same face. A greedy scan then fills each line up to maxWidth. It remembers
 * the last place it could break: after a run of spaces, or before or after a CJK character. A
 * second pass over each line places its glyphs and takes the line's ascent, descent and height as
 * maxima over the primary face and each face it uses.
 */
#include "platform/TextLayout.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "platform/SystemFont.h"
#include "platform/libraries/FreeTypeLibrary.h"

namespace lark {

namespace {

// C0 and C1 controls, line feed included, get no glyph and a zero advance, and are never placed.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

bool TextLayout::isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF)       // radicals
           || (c >= 0x3000 && c <= 0x33FF)    // symbols, punctuation, kana, bopomofo, enclosed, compatibility
           || (c >= 0x3400 && c <= 0x4DBF)    // extension A
           || (c >= 0x4E00 && c <= 0x9FFF)    // unified ideographs
           || (c >= 0xA000 && c <= 0xA4CF)    // Yi
           || (c >= 0xAC00 && c <= 0xD7AF)    // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)    // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)    // compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF)    // half-width and full-width forms
           || (c >= 0x20000 && c <= 0x3134F); // supplementary ideographic planes
}

void TextLayout::layOut(const std::u32string& text, SystemFont& font, int64_t maxWidth) {
    _lines.clear();
    _width = 0;
    _height = 0;
    // A font is made only once FreeType is mapped (SystemFont::initWithName).
    if (!FreeTypeLibrary::shared().open()) {
        return;
    }
    font.activate();

    const size_t n = text.size();
    std::vector<SystemFont::Glyph> glyphs(n);
    std::vector<int64_t> advances(n, 0);
    std::vector<int64_t> kerning(n, 0); // between character i - 1 and i when both are on one line
    for (size_t i = 0; i < n; ++i) {
        if (isControl(text[i])) {
            continue;
        }
        glyphs[i] = font.glyphFor(text[i]);
        FT_Fixed advance = 0;
        if (FT_Face face = font.face(glyphs[i].face)) {
            FT_Get_Advance(face, glyphs[i].index, FT_LOAD_NO_HINTING, &advance);
        }
        // Rounds to nearest: 10.5 px is 688128 in 16.16; adding 512 and shifting by 10 gives 672,
        // which is 10.5 × 64.
        advances[i] = (int64_t(advance) + 512) >> 10; // 16.16 to 26.6
        if (i > 0 && !isControl(text[i - 1]) && glyphs[i - 1].face == glyphs[i].face) {
            FT_Face face = font.face(glyphs[i].face);
            FT_Vector delta = {0, 0};
            if (face && FT_HAS_KERNING(face) &&
                FT_Get_Kerning(face, glyphs[i - 1].index, glyphs[i].index, FT_KERNING_UNFITTED, &delta) ==
                    0) {
                kerning[i] = delta.x;
            }
        }
    }
    // A character's width on a line starting at lineStart; the first character drops its kerning,
    // which pairs it with the previous line's last character.
    auto step = [&](size_t lineStart, size_t k) { return advances[k] + (k > lineStart ? kerning[k] : 0); };

    const bool limited = maxWidth > 0;
    const size_t none = size_t(-1);
    const SystemFont::Metrics primary = font.metrics(0);
    size_t i = 0;
    while (i < n) {
        Line line;
        line.begin = i;
        int64_t x = 0;
        size_t breakAt = none;   // where the next line would start
        int64_t breakWidth = 0;  // and this line's width then
        int64_t spacesStart = 0; // width before the current run of spaces
        size_t next = n;
        size_t j = i;
        for (; j < n && text[j] != U'\n'; ++j) {
            const char32_t c = text[j];
            if (c == U' ') {
                // Only the first space of a run sets spacesStart, so breaking after the run leaves
                // out all of it: for "ab  cd" with 10 px advances, the break is at index 4 with
                // width 20 px.
                if (j == i || text[j - 1] != U' ') {
                    spacesStart = x;
                }
                x += step(i, j);
                breakAt = j + 1;
                breakWidth = spacesStart;
                continue;
            }
            // Breaks before a CJK character unless a space precedes it; that space has already set
            // the same break.
            if (isCjk(c) && j > i && text[j - 1] != U' ') {
                breakAt = j;
                breakWidth = x;
            }
            // Spaces never reach this check, so they hang past maxWidth. Because of j > i, each
            // line takes at least one character, which keeps the outer loop moving.
            if (limited && j > i && x + step(i, j) > maxWidth) {
                // Falls back to breaking before the overflowing character, splitting the word.
                if (breakAt != none && breakAt > i) {
                    line.end = breakAt;
                    line.width = breakWidth;
                } else {
                    line.end = j;
                    line.width = x;
                }
                next = line.end;
                break;
            }
            x += step(i, j);
            if (isCjk(c)) {
                breakAt = j + 1;
                breakWidth = x;
            }
        }
        // Skipped after an overflow break, where j stops on neither a line feed nor the end.
        if (j == n || text[j] == U'\n') {
            line.end = j;
            line.width = x;
            next = j + 1; // past the line feed; past the end when there is none
        }

        // Starting from face 0 gives a line with no glyphs, such as an empty line between two line
        // feeds, the primary font's height.
        line.ascent = primary.ascent;
        line.descent = primary.descent;
        line.height = primary.lineHeight;
        int64_t pen = 0;
        int lastFace = -1;
        for (size_t k = line.begin; k < line.end; ++k) {
            if (isControl(text[k])) {
                continue;
            }
            const SystemFont::Glyph& g = glyphs[k];
            pen += k > line.begin ? kerning[k] : 0;
            line.glyphs.push_back({g.face, g.index, pen, k});
            pen += advances[k];
            // Faces are compared only with the previous glyph, so alternating faces are queried
            // again; this leaves the maxima unchanged.
            if (g.face != lastFace) {
                lastFace = g.face;
                SystemFont::Metrics m = font.metrics(g.face);
                line.ascent = std::max(line.ascent, m.ascent);
                line.descent = std::max(line.descent, m.descent);
                line.height = std::max(line.height, m.lineHeight);
            }
        }
        line.height = std::max(line.height, line.ascent + line.descent);
        _width = std::max(_width, line.width);
        _height += line.height;
        _lines.push_back(std::move(line));
        i = next;
    }
}

} // namespace lark
