#pragma once

#include "core/Rect.h"
#include "platform/FreeTypeFace.h"
#include "scene/Font.h"

#include <memory>
#include <string>
#include <vector>

namespace lark {

/// The font of a TrueType or OpenType file through FreeType: 8-bit glyph
/// coverage with its metrics, optionally with a stroked outline around each
/// glyph (two bytes per pixel: outline, then glyph) or turned into a distance
/// field, and pair kerning. Faces of one file share one copy of its bytes.
class FontFreeType : public Font {
public:
    /// Pixels of distance around a distance-field glyph's edge.
    static constexpr int DistanceMapSpread = 3;

    /// A font with count 1, not autoreleased (the caller hands it to
    /// createFontAtlas); null when the file cannot be read or opened.
    static FontFreeType* create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);
    /// Lets go of the FreeType library; fonts still open keep theirs.
    static void shutdownFreeType();
    /// Whether the library is initialised now.
    static bool isFreeTypeInitialised();
    /// How many fonts share the bytes of a file name (0 when none).
    static int sharedFontDataCount(const std::string& fontName);

    /// The signed distance map of a glyph of width x height coverage bytes:
    /// (width + 6) x (height + 6) bytes, 128 on the edge, 16 levels per pixel.
    static std::vector<unsigned char> makeDistanceMap(const unsigned char* coverage, long width, long height);

    ~FontFreeType() override;

    /// Opens the face of the file at the size in points.
    bool createFontObject(const std::string& fontName, int fontSize);

    /// A new atlas, with the glyph collection prepared unless it is DYNAMIC;
    /// the font's own reference passes to the atlas.
    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& count) const override;
    int getFontMaxHeight() const override;
    virtual int getFontAscender() const;

    /// The pair's kerning in pixels.
    int getHorizontalKerningForChars(char16_t first, char16_t second) const;

    /// The glyph's bitmap (valid until the next glyph is asked for), its
    /// size, its box (x the bearing, y the negated bearing above the
    /// baseline) and advance in pixels. Null for a blank glyph (the advance
    /// is set) and for a missing one (box and advance 0).
    const unsigned char* getGlyphBitmap(char16_t letter, long& bitmapWidth, long& bitmapRows, Rect& glyphBox,
                                        int& xAdvance);
    /// The glyph's outside border drawn by the stroker; false without one.
    bool getGlyphBitmapWithOutline(char16_t letter, FreeTypeFace::Border& border);

    /// Writes a bitmap from getGlyphBitmap into a 512 x 512 page with its
    /// top-left corner at (x, y); what falls outside the page is dropped.
    void renderCharAt(unsigned char* page, int x, int y, const unsigned char* bitmap, long bitmapWidth,
                      long bitmapRows) const;

    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    /// In pixels; 0 without an outline.
    float getOutlineSize() const { return _outlineSize; }
    const std::string& getFontName() const { return _fontName; }

protected:
    FontFreeType(bool distanceFieldEnabled, int outline);

private:
    std::unique_ptr<FreeTypeFace> _face;
    std::string _fontName;
    bool _holdsFontData = false;
    bool _distanceFieldEnabled;
    float _outlineSize = 0.0f;
    // The glyph and its outline blended, two bytes per pixel, for the last
    // outlined glyph asked for.
    std::vector<unsigned char> _blend;
};

} // namespace lark
