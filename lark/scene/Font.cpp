/*
 * Builds the two fixed glyph sets once, on first use, and picks the glyph text a font prepares:
 * held custom text first, else the fixed set named by the collection, else null.
 */
#include "scene/Font.h"

namespace lark {

const std::string& Font::neheGlyphs() {
    static const std::string glyphs = [] {
        std::string text;
        for (char c = 0x21; c <= 0x7E; ++c) {
            text += c;
        }
        text += ' ';
        return text;
    }();
    return glyphs;
}

const std::string& Font::asciiGlyphs() {
    static const std::string glyphs = [] {
        // Printable ASCII with the first two swapped, then 0xA1 to 0xFE as two UTF-8 bytes each:
        // 0xA1 becomes 0xC2 0xA1 (0xC0 | 2, 0x80 | 0x21).
        std::string text = "\"!";
        for (char c = 0x23; c <= 0x7E; ++c) {
            text += c;
        }
        for (unsigned c = 0xA1; c <= 0xFE; ++c) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
        text += ' ';
        return text;
    }();
    return glyphs;
}

void Font::setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    // Custom text from an earlier call is dropped first, so a fixed set never reports stale text.
    _hasCustomGlyphs = false;
    _customGlyphs.clear();
    if (glyphs != GlyphCollection::NEHE && glyphs != GlyphCollection::ASCII && customGlyphs) {
        _customGlyphs = customGlyphs;
        _hasCustomGlyphs = true;
    }
    _usedGlyphs = glyphs;
}

const char* Font::getCurrentGlyphCollection() const {
    if (_hasCustomGlyphs) {
        return _customGlyphs.c_str();
    }
    switch (_usedGlyphs) {
    case GlyphCollection::NEHE:
        return neheGlyphs().c_str();
    case GlyphCollection::ASCII:
        return asciiGlyphs().c_str();
    default:
        return nullptr;
    }
}

} // namespace lark
