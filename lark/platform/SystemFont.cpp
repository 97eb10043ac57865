/*
 * Resolves a family to a chain of font files, opens each face lazily through the shared face cache
 * at the font's pixel size, and picks for each character the first covering face whose glyph
 * leaves ink. initWithName must succeed before the other methods, which rely on _chain. Faces are
 * shared between fonts, so activate sets this font's size again before use. Ink answers are cached
 * per face and glyph in a static map.
 */
#include "platform/SystemFont.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/Log.h"
#include "platform/FaceCache.h"
#include "platform/libraries/FreeTypeLibrary.h"

namespace lark {

bool SystemFont::initWithName(const std::string& fontName, int pixelSize) {
    if (pixelSize <= 0) {
        log("SystemFont: font size %d is not positive", pixelSize);
        return false;
    }
    if (!FreeTypeLibrary::shared().open()) {
        return false;
    }
    _family = FontResolver::familyName(fontName);
    _pixelSize = pixelSize;
    _chain = FontResolver::getInstance().resolve(_family);
    if (!_chain) {
        return false;
    }
    _faces.assign(_chain->size(), nullptr);
    _opened.assign(_chain->size(), false);
    // Face 0 is the fallback for characters no face draws, so a chain whose first face cannot be
    // opened is refused.
    if (!face(0)) {
        log("SystemFont: the font for \"%s\" cannot be opened", shownInLog(_family).c_str());
        _chain = nullptr;
        return false;
    }
    return true;
}

void SystemFont::activate() {
    for (FT_Face f : _faces) {
        if (f) {
            FT_Set_Pixel_Sizes(f, 0, FT_UInt(_pixelSize));
        }
    }
}

FT_Face SystemFont::face(int n) {
    if (n < 0 || size_t(n) >= _faces.size()) {
        return nullptr;
    }
    // The face is marked as tried before it is opened, so a face that fails stays null and is not
    // opened again on later lookups.
    if (!_opened[size_t(n)]) {
        _opened[size_t(n)] = true;
        FT_Face f = FaceCache::getInstance().face(_chain->file(size_t(n)));
        // A face that opens but cannot take the size is treated like one that cannot be opened.
        if (f && FT_Set_Pixel_Sizes(f, 0, FT_UInt(_pixelSize)) != 0) {
            log("SystemFont: %s cannot be set to %d pixels", shownInLog(_chain->file(size_t(n)).path).c_str(),
                _pixelSize);
            f = nullptr;
        }
        _faces[size_t(n)] = f;
    }
    return _faces[size_t(n)];
}

SystemFont::Glyph SystemFont::glyphFor(char32_t c) {
    for (size_t i = 0; i < _faces.size(); ++i) {
        // Coverage is checked first, so faces that cannot draw the character are never opened.
        if (!_chain->covers(i, c)) {
            continue;
        }
        FT_Face f = face(int(i));
        FT_UInt index = f ? FT_Get_Char_Index(f, c) : 0;
        // Glyph index 0 means the face has no glyph for the character.
        if (index != 0 && (isBlank(c) || drawsInk(f, index))) {
            return {int(i), index};
        }
    }
    return {0, 0};
}

bool SystemFont::drawsInk(FT_FaceRec_* face, unsigned glyphIndex) {
    static std::mutex mutex;
    // The map is static and keyed by the face pointer, so every font shares it, and the mutex
    // guards it.
    static std::unordered_map<FT_FaceRec_*, std::unordered_map<unsigned, bool>> answers;
    std::lock_guard<std::mutex> lock(mutex);
    auto& glyphs = answers[face];
    auto it = glyphs.find(glyphIndex);
    if (it != glyphs.end()) {
        return it->second;
    }
    // Unscaled, so the size the face is set to stays as it is.
    bool ink = true;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        ink = face->glyph->outline.n_contours > 0 && face->glyph->outline.n_points > 0;
    }
    glyphs.emplace(glyphIndex, ink);
    return ink;
}

bool SystemFont::isBlank(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C || c == 0x1680 ||
           c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

SystemFont::Metrics SystemFont::metrics(int n) {
    Metrics m;
    if (FT_Face f = face(n)) {
        const FT_Size_Metrics& sm = f->size->metrics;
        m.ascent = sm.ascender;
        m.descent = -sm.descender;
        // The line height is at least ascent plus descent. For example, ascender 800, descender
        // -200 and height 900 give a line height of 1000 (in 26.6 units).
        m.lineHeight = std::max<int64_t>(sm.height, m.ascent + m.descent);
    }
    return m;
}

} // namespace lark
