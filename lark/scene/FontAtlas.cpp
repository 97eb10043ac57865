/*
 * Keeps one font's glyph pages and letter records. For a TrueType font the constructor takes its
 * metrics and makes page 0 over a zeroed CPU buffer. prepareLetterDefinitions renders missing code
 * units into that buffer left to right in rows one line high, opens a new page when rows run out,
 * and uploads only the rows it touched. Other fonts supply records and pages through
 * addLetterDefinition and addTexture. The atlas holds a reference to its font and to each page
 * until destroyed.
 */
#include "scene/FontAtlas.h"

#include "core/Director.h"
#include "core/Log.h"
#include "rendering/Texture2D.h"
#include "scene/Font.h"
#include "scene/FontFreeType.h"

#include <algorithm>
#include <new>

namespace lark {

FontAtlas::FontAtlas(Font& font) : _font(&font) {
    _font->retain();
    // Other font kinds stop here with no page buffer and no page.
    auto* freeType = dynamic_cast<FontFreeType*>(_font);
    if (!freeType) {
        return;
    }
    _commonLineHeight = float(_font->getFontMaxHeight());
    _fontAscender = freeType->getFontAscender();
    if (freeType->isDistanceFieldEnabled()) {
        // The spread is added on each side of a distance-field glyph, so the padding is twice the
        // spread.
        _letterPadding = float(2 * FontFreeType::DistanceMapSpread);
    }
    if (freeType->getOutlineSize() > 0) {
        // An outline widens each line by its size at top and bottom and needs a second byte per
        // pixel for LA88.
        _commonLineHeight += 2 * freeType->getOutlineSize();
        _bytesPerPixel = 2;
    }
    // One byte per pixel gives 512 × 512 = 262144 zero bytes; with an outline, 524288.
    _currentPageData.assign(size_t(kPageSize) * kPageSize * size_t(_bytesPerPixel), 0);
    makeCurrentPage();
}

FontAtlas::~FontAtlas() {
    _font->release();
    for (auto& page : _atlasTextures) {
        page.second->release();
    }
    _atlasTextures.clear();
}

bool FontAtlas::makeCurrentPage() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return false;
    }
    const PixelFormat format = _bytesPerPixel == 2 ? PixelFormat::LA88 : PixelFormat::A8;
    texture->setLinearFiltering();
    if (!texture->initWithPixelData(_currentPageData.data(), int64_t(_currentPageData.size()), format,
                                    kPageSize, kPageSize, Size(kPageSize, kPageSize))) {
        // The texture is stored even when its pixel init fails; only a failed allocation returns
        // false.
        log("FontAtlas: page %d could not be made", _currentPage);
    }
    auto it = _atlasTextures.find(_currentPage);
    if (it != _atlasTextures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _atlasTextures.emplace(_currentPage, texture);
    }
    return true;
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& definition) {
    _letterDefinitions[definition.letterCharUTF16] = definition;
}

bool FontAtlas::getLetterDefinitionForChar(char16_t letter, FontLetterDefinition& out) const {
    auto it = _letterDefinitions.find(letter);
    if (it == _letterDefinitions.end()) {
        out.validDefinition = false;
        return false;
    }
    out = it->second;
    return true;
}

void FontAtlas::uploadRows(int top, int height) {
    // Clamped to the page: top 500 with height 40 becomes height 12; with no rows left nothing is
    // uploaded.
    top = std::max(0, std::min(top, kPageSize));
    height = std::min(height, kPageSize - top);
    if (height <= 0) {
        return;
    }
    Texture2D* page = getTexture(_currentPage);
    if (page) {
        page->updateSubImage(_currentPageData.data() + size_t(top) * kPageSize * size_t(_bytesPerPixel), 0,
                             top, kPageSize, height);
    }
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& text) {
    auto* font = dynamic_cast<FontFreeType*>(_font);
    if (!font) {
        return false;
    }
    if (text.empty() || _currentPageData.empty()) {
        return true;
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float halfPadding = _letterPadding / 2;
    // Pixels below the baseline in one line, truncated to a whole number, for clipBottom.
    const float bottomHeight = float(int(_commonLineHeight - float(_fontAscender)));
    int startY = int(_currentPageOrigY);
    bool added = false;

    for (char16_t letter : text) {
        if (_letterDefinitions.count(letter)) {
            continue;
        }
        FontLetterDefinition definition;
        definition.letterCharUTF16 = letter;
        long bitmapWidth = 0;
        long bitmapRows = 0;
        Rect box;
        int advance = 0;
        const unsigned char* bitmap = font->getGlyphBitmap(letter, bitmapWidth, bitmapRows, box, advance);
        if (bitmap) {
            definition.validDefinition = true;
            definition.xAdvance = advance;
            definition.width = box.size.width + _letterPadding;
            definition.height = box.size.height + _letterPadding;
            definition.offsetX = box.origin.x + halfPadding;
            definition.offsetY = float(_fontAscender) + box.origin.y - halfPadding;
            definition.clipBottom = int(bottomHeight - (halfPadding + definition.height + box.origin.y));

            // A glyph that would pass the right edge starts a new row; if that row would reach the
            // bottom, the touched rows are uploaded and a cleared buffer becomes the next page.
            if (_currentPageOrigX + definition.width > kPageSize) {
                _currentPageOrigY += _commonLineHeight;
                _currentPageOrigX = 0;
                if (_currentPageOrigY + _commonLineHeight >= kPageSize) {
                    // Upload before clearing, or the glyphs drawn on this page since startY would
                    // be lost.
                    uploadRows(startY, kPageSize - startY);
                    _currentPageOrigY = 0;
                    std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
                    _currentPage += 1;
                    makeCurrentPage();
                    startY = 0;
                }
            }
            font->renderCharAt(_currentPageData.data(), int(_currentPageOrigX), int(_currentPageOrigY),
                               bitmap, bitmapWidth, bitmapRows);

            // Packing works in pixels, while stored coordinates and size are divided by the
            // content scale: x 100 at scale 2 gives U 50.
            const float pixelWidth = definition.width;
            definition.textureID = _currentPage;
            definition.U = _currentPageOrigX / scale;
            definition.V = _currentPageOrigY / scale;
            definition.width /= scale;
            definition.height /= scale;
            _currentPageOrigX += pixelWidth + 1;
        } else {
            definition.xAdvance = advance;
            // Without a bitmap the record carries only the advance and counts as valid only when
            // that advance is nonzero.
            definition.validDefinition = advance != 0;
            _currentPageOrigX += 1;
        }
        _letterDefinitions[letter] = definition;
        added = true;
    }
    if (added) {
        // Uploads from the first touched row through the current row: startY 0, y 60 and line
        // height 30 send 90 rows.
        uploadRows(startY, int(_currentPageOrigY - float(startY) + _commonLineHeight));
    }
    return true;
}

void FontAtlas::addTexture(Texture2D* texture, int page) {
    if (!texture) {
        return;
    }
    // Retaining before releasing keeps a texture alive when it is added again under its own page.
    texture->retain();
    auto it = _atlasTextures.find(page);
    if (it != _atlasTextures.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _atlasTextures.emplace(page, texture);
    }
}

Texture2D* FontAtlas::getTexture(int page) const {
    auto it = _atlasTextures.find(page);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

} // namespace lark
