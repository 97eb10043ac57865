/*
 * Wraps a FreeType face behind the Font interface: it opens a file at a size, answers metrics and
 * kerning, and produces glyph bitmaps for an atlas to copy into its pages. Each font file's bytes
 * are read once into a process-wide table keyed by file name and counted by the fonts that use
 * them. The face reads those bytes, so it is destroyed before the count drops. create builds the
 * font and opens the face, and createFontAtlas then gives the font's reference to the atlas.
 * getGlyphBitmap returns coverage, or a two-channel blend held in _blend when there is an outline;
 * renderCharAt copies that bitmap, or its distance map, into a page.
 */
#include "scene/FontFreeType.h"

#include "core/Data.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "platform/Device.h"
#include "scene/DistanceMap.h"
#include "scene/FontAtlas.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace lark {

namespace {

// One copy of a font file's bytes for every face opened from it.
struct SharedFontData {
    // The file's bytes, or empty when the read failed.
    Data data;
    // The fonts counted against this entry; the destructor erases the entry when this reaches 0.
    int count = 0;
};

// A function-local static built on first use, so the table exists before any font touches it.
std::unordered_map<std::string, SharedFontData>& fontDataTable() {
    static std::unordered_map<std::string, SharedFontData> table;
    return table;
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

FontFreeType* FontFreeType::create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline) {
    // Outline and distance-field choices are settled in the constructor before the face is opened,
    // because createFontObject reads the outline size.
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outline);
    if (!font) {
        return nullptr;
    }
    font->setCurrentGlyphCollection(glyphs, customGlyphs);
    if (!font->createFontObject(fontName, fontSize)) {
        // Deleted directly rather than released, since no atlas holds the font yet; the destructor
        // returns any shared-byte count that createFontObject took.
        delete font;
        return nullptr;
    }
    return font;
}

void FontFreeType::shutdownFreeType() {
    FreeTypeFace::shutdownLibrary();
}

bool FontFreeType::isFreeTypeInitialised() {
    return FreeTypeFace::isLibraryInitialised();
}

int FontFreeType::sharedFontDataCount(const std::string& fontName) {
    auto& table = fontDataTable();
    auto it = table.find(fontName);
    return it == table.end() ? 0 : it->second.count;
}

std::vector<unsigned char> FontFreeType::makeDistanceMap(const unsigned char* coverage, long width,
                                                         long height) {
    return DistanceMap::make(coverage, width, height, DistanceMapSpread);
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _distanceFieldEnabled(distanceFieldEnabled) {
    if (outline >= 1) {
        // The outline is given in points and kept in pixels: 2 at scale 1.5 gives 3.
        _outlineSize = outline * contentScaleFactor();
        // Outlined glyphs carry two channels; a distance map has room for one.
        _distanceFieldEnabled = false;
    }
}

FontFreeType::~FontFreeType() {
    // The face reads the shared bytes: it goes first.
    _face.reset();
    // Only a font that reached createFontObject has counted itself, so one that failed earlier
    // leaves the table untouched.
    if (_holdsFontData) {
        auto& table = fontDataTable();
        auto it = table.find(_fontName);
        // For two fonts of one file, the first destroyed takes the count to 1 and the second takes
        // it to 0 and erases the bytes.
        if (it != table.end() && --it->second.count <= 0) {
            table.erase(it);
        }
    }
}

bool FontFreeType::createFontObject(const std::string& fontName, int fontSize) {
    _fontName = fontName;
    auto& table = fontDataTable();
    auto it = table.find(fontName);
    if (it != table.end()) {
        ++it->second.count;
    } else {
        // A new entry counts 1 before its read, so a failed read still leaves an entry with empty
        // data until the destructor removes it.
        it = table.emplace(fontName, SharedFontData()).first;
        it->second.count = 1;
        it->second.data = FileUtils::getInstance()->getDataFromFile(fontName);
    }
    // Set before the checks below, so a font that fails them still gives its count back in the
    // destructor.
    _holdsFontData = true;
    const Data& data = it->second.data;
    if (data.isEmpty()) {
        log("FontFreeType: cannot read the font \"%s\"", shownInLog(fontName).c_str());
        return false;
    }
    // Each glyph is rendered whole before a page takes it: a size no texture
    // could show would cost gigabytes a glyph. The limit is the system
    // font's.
    const double pixels = double(fontSize) * double(contentScaleFactor());
    // For example, 40 points at scale 2 is 80 pixels, which is compared with the device's limit.
    if (pixels > Device::kMaxTextBitmapSide) {
        log("FontFreeType: a font of %.0f pixels is larger than a texture can be", pixels);
        return false;
    }
    // So would an outline, which every glyph and line carries on each side.
    if (_outlineSize > Device::kMaxTextBitmapSide) {
        log("FontFreeType: an outline of %.0f pixels is larger than a texture can be", double(_outlineSize));
        return false;
    }
    // FreeType takes sizes in 26.6 fixed point, so 80 pixels become 5120.
    const long charSize = long(pixels * 64);
    _face = FreeTypeFace::open(data.getBytes(), size_t(data.getSize()), charSize);
    if (!_face) {
        log("FontFreeType: cannot open the font \"%s\" at size %d", shownInLog(fontName).c_str(), fontSize);
        return false;
    }
    // The outline width goes in 26.6 units too, and a stroker that cannot be set fails the whole
    // font.
    if (_outlineSize > 0 && !_face->setStroker(long(_outlineSize * 64))) {
        return false;
    }
    return true;
}

FontAtlas* FontFreeType::createFontAtlas() {
    auto* atlas = new (std::nothrow) FontAtlas(*this);
    // A DYNAMIC collection prepares nothing now; any other converts its UTF-8 list to UTF-16 and
    // prepares those letters at once. A null atlas skips this.
    if (atlas && _usedGlyphs != GlyphCollection::DYNAMIC) {
        const char* glyphs = getCurrentGlyphCollection();
        std::u16string utf16;
        if (glyphs && utf8ToUtf16(glyphs, utf16)) {
            atlas->prepareLetterDefinitions(utf16);
        }
    }
    // The atlas holds the font from now on (or, without an atlas, nobody does).
    release();
    return atlas;
}

int FontFreeType::getFontMaxHeight() const {
    return _face ? _face->lineHeight() : 0;
}

int FontFreeType::getFontAscender() const {
    return _face ? _face->ascender() : 0;
}

std::unique_ptr<int[]> FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                      int& count) const {
    if (!_face) {
        return nullptr;
    }
    // Without a face, count keeps whatever value the caller gave it.
    count = int(text.size());
    if (count == 0) {
        return nullptr;
    }
    std::unique_ptr<int[]> kernings(new (std::nothrow) int[size_t(count)]());
    if (!kernings) {
        return nullptr;
    }
    // Entry 0 stays 0 and entry i+1 holds the kerning of units i and i+1; a face without kerning
    // gives all zeros.
    if (_face->hasKerning() && count >= 2) {
        for (int i = 0; i + 1 < count; ++i) {
            kernings[size_t(i) + 1] = getHorizontalKerningForChars(text[size_t(i)], text[size_t(i) + 1]);
        }
    }
    return kernings;
}

int FontFreeType::getHorizontalKerningForChars(char16_t first, char16_t second) const {
    return _face ? _face->kerning(first, second) : 0;
}

const unsigned char* FontFreeType::getGlyphBitmap(char16_t letter, long& bitmapWidth, long& bitmapRows,
                                                  Rect& glyphBox, int& xAdvance) {
    // A failure zeroes the box size and the advance, but it leaves the box origin and the bitmap
    // size as they were.
    auto fail = [&]() -> const unsigned char* {
        glyphBox.size.width = 0;
        glyphBox.size.height = 0;
        xAdvance = 0;
        return nullptr;
    };
    FreeTypeFace::Glyph glyph;
    if (!_face || !_face->loadGlyph(letter, _distanceFieldEnabled, glyph)) {
        return fail();
    }
    glyphBox.origin.x = float(glyph.left);
    // The top bearing is negated, so a glyph rising 12 pixels above the baseline gets a y origin
    // of -12.
    glyphBox.origin.y = float(-glyph.top);
    glyphBox.size.width = float(glyph.boxWidth);
    glyphBox.size.height = float(glyph.boxHeight);
    xAdvance = glyph.advance;
    bitmapWidth = glyph.width;
    bitmapRows = glyph.rows;
    // Without an outline, the face's own bitmap is returned directly.
    if (_outlineSize <= 0) {
        return glyph.bitmap;
    }

    // The glyph's coverage is kept: stroking loads the glyph again.
    std::vector<unsigned char> copy;
    if (glyph.bitmap) {
        // Width times rows bytes, one byte of coverage per pixel.
        copy.assign(glyph.bitmap, glyph.bitmap + size_t(glyph.width) * size_t(glyph.rows));
    }
    FreeTypeFace::Border border;
    if (!getGlyphBitmapWithOutline(letter, border)) {
        return fail();
    }
    // The blend covers the larger of border and glyph in each direction, and both are centred in
    // it.
    const long blendWidth = std::max(border.width, glyph.width);
    const long blendRows = std::max(border.rows, glyph.rows);
    _blend.assign(2 * size_t(blendWidth) * size_t(blendRows), 0);
    auto place = [&](const unsigned char* source, long width, long rows, size_t channel) {
        // Centring uses integer halves, so a 10-wide glyph in a 14-wide blend starts at column 2.
        const long left = (blendWidth - width) / 2;
        const long top = (blendRows - rows) / 2;
        for (long y = 0; y < rows; ++y) {
            for (long x = 0; x < width; ++x) {
                _blend[2 * size_t((top + y) * blendWidth + left + x) + channel] = source[y * width + x];
            }
        }
    };
    // Channel 0 holds the outline and channel 1 the glyph's coverage.
    if (border.width >= 1) {
        place(border.pixels.data(), border.width, border.rows, 0);
    }
    if (!copy.empty()) {
        place(copy.data(), glyph.width, glyph.rows, 1);
    }
    // The advance grows by the outline on both sides: advance 10 with outline 2 gives 14.
    xAdvance = int(2 * _outlineSize + xAdvance);
    glyphBox.size.width = float(blendWidth);
    glyphBox.size.height = float(blendRows);
    bitmapWidth = blendWidth;
    bitmapRows = blendRows;
    // The returned pointer lives in _blend and stays valid until the next outlined glyph
    // overwrites it.
    return _blend.empty() ? nullptr : _blend.data();
}

bool FontFreeType::getGlyphBitmapWithOutline(char16_t letter, FreeTypeFace::Border& border) {
    return _face && _face->strokeBorder(letter, border);
}

void FontFreeType::renderCharAt(unsigned char* page, int x, int y, const unsigned char* bitmap,
                                long bitmapWidth, long bitmapRows) const {
    // Pages are square, kSide pixels on each side.
    constexpr long kSide = FontAtlas::kPageSize;
    if (!page || !bitmap || bitmapWidth <= 0 || bitmapRows <= 0) {
        return;
    }
    // Copies rows of `width` pixels of `bytes` bytes each, keeping to the page.
    auto copy = [&](const unsigned char* source, long width, long rows, long bytes) {
        // Columns left of the page are skipped: at x -3, copying starts at source column 3.
        const long firstColumn = std::max(0L, -long(x));
        // Columns past the right edge are cut: at x 500 on a 512 page, 12 columns remain.
        const long lastColumn = std::min(width, kSide - x);
        if (lastColumn <= firstColumn) {
            return;
        }
        for (long row = 0; row < rows; ++row) {
            const long pageRow = y + row;
            if (pageRow < 0) {
                continue;
            }
            if (pageRow >= kSide) {
                // Rows only increase from here, so every later row lies below the page as well.
                break;
            }
            // Offsets are pixels times bytes per pixel, so the page is addressed with the source's
            // pixel size.
            std::memcpy(page + (pageRow * kSide + x + firstColumn) * bytes,
                        source + (row * width + firstColumn) * bytes,
                        size_t((lastColumn - firstColumn) * bytes));
        }
    };
    if (_distanceFieldEnabled) {
        const std::vector<unsigned char> map = makeDistanceMap(bitmap, bitmapWidth, bitmapRows);
        if (!map.empty()) {
            // The distance map is larger than the glyph by the spread on each side: a 10 x 12
            // glyph gives 16 x 18, with its top-left corner placed at (x, y).
            copy(map.data(), bitmapWidth + 2 * DistanceMapSpread, bitmapRows + 2 * DistanceMapSpread, 1);
        }
    } else if (_outlineSize > 0) {
        // Outlined bitmaps are the two-channel blend from getGlyphBitmap.
        copy(bitmap, bitmapWidth, bitmapRows, 2);
    } else {
        copy(bitmap, bitmapWidth, bitmapRows, 1);
    }
}

} // namespace lark
