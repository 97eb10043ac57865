#pragma once

#include "core/Ref.h"
#include "scene/FontLetterDefinition.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lark {

class Font;
class Texture2D;

/// The glyph pages of one font and its letter definitions, one per UTF-16
/// code unit. A TrueType font's glyphs are rendered on demand into 512 x 512
/// pages, packed left to right in rows of the line height; bitmap-font and
/// character-map fonts fill the table and add page 0 themselves.
class FontAtlas : public Ref {
public:
    static constexpr int kPageSize = 512;

    /// Retains the font. For a TrueType font, takes its metrics and makes
    /// page 0 (A8, or LA88 with an outline).
    explicit FontAtlas(Font& font);
    ~FontAtlas() override;

    /// Stores the record under its code unit, replacing an earlier one.
    void addLetterDefinition(const FontLetterDefinition& definition);
    /// Copies the stored record into out; without one, only out's
    /// validDefinition becomes false and the answer is false.
    bool getLetterDefinitionForChar(char16_t letter, FontLetterDefinition& out) const;
    /// Renders and packs every code unit of the text that has no definition
    /// yet. False when the font is not a TrueType font.
    bool prepareLetterDefinitions(const std::u16string& text);

    /// Retains the texture as the page.
    void addTexture(Texture2D* texture, int page);
    /// The page's texture; null for a page that does not exist.
    Texture2D* getTexture(int page) const;
    size_t getPageCount() const { return _atlasTextures.size(); }

    float getCommonLineHeight() const { return _commonLineHeight; }
    void setCommonLineHeight(float height) { _commonLineHeight = height; }
    Font* getFont() const { return _font; }
    const std::unordered_map<char16_t, FontLetterDefinition>& getLetterDefinitions() const {
        return _letterDefinitions;
    }

private:
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    /// Uploads rows [top, top + height) of the current page's buffer.
    void uploadRows(int top, int height);
    /// A texture over the (zero) buffer, stored as the current page.
    bool makeCurrentPage();

    std::unordered_map<int64_t, Texture2D*> _atlasTextures;
    std::unordered_map<char16_t, FontLetterDefinition> _letterDefinitions;
    float _commonLineHeight = 0.0f;
    Font* _font;
    int _currentPage = 0;
    std::vector<unsigned char> _currentPageData;
    int _bytesPerPixel = 1;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    float _letterPadding = 0.0f;
    int _fontAscender = 0;
};

} // namespace lark
