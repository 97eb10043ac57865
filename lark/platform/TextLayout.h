#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lark {

class SystemFont;

/// Breaks a text into lines for one font: at line feeds, and, when a width
/// is given, wherever the next word would overflow it. Lines break after a
/// run of spaces (which then hang past the line's end and do not count
/// towards its width) and before or after any CJK character; a word wider
/// than the whole line is broken between characters. All lengths are 26.6
/// fixed-point pixels.
class TextLayout {
public:
    struct Glyph {
        int face = 0;
        unsigned index = 0;
        int64_t x = 0;     ///< pen position from the line's start
        size_t source = 0; ///< index of the character in the text
    };

    struct Line {
        std::vector<Glyph> glyphs;
        size_t begin = 0; ///< first character of the line
        size_t end = 0;   ///< one past its last character (hanging spaces included, the line feed not)
        int64_t width = 0;
        int64_t ascent = 0;
        int64_t descent = 0;
        int64_t height = 0;
    };

    /// Lays the text out; maxWidth of 0 or less means no limit. A line feed
    /// at the very end adds no line; an empty text has no lines.
    void layOut(const std::u32string& text, SystemFont& font, int64_t maxWidth);

    const std::vector<Line>& getLines() const { return _lines; }
    /// The widest line.
    int64_t getWidth() const { return _width; }
    /// The lines' heights together.
    int64_t getHeight() const { return _height; }

    /// Whether lines may break before and after the character.
    static bool isCjk(char32_t c);

private:
    std::vector<Line> _lines;
    int64_t _width = 0;
    int64_t _height = 0;
};

} // namespace lark
