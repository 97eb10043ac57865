#pragma once

#include "core/Ref.h"
#include "scene/GlyphCollection.h"

#include <memory>
#include <string>

namespace lark {

class FontAtlas;

/// A source of glyphs for a font atlas: a TrueType face, a bitmap-font
/// descriptor or a character-map picture.
class Font : public Ref {
public:
    ~Font() override = default;

    /// A new atlas over this font (count 1, owned by the caller); null on failure.
    virtual FontAtlas* createFontAtlas() = 0;
    /// One kerning value in pixels per code unit of the text (entry i is the
    /// extra offset at letter i); count is the text's length. Null for an
    /// empty text.
    virtual std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                    int& count) const = 0;
    /// The UTF-8 text of the glyphs to prepare: the custom text when one is
    /// held, the fixed set of NEHE or ASCII, else null.
    virtual const char* getCurrentGlyphCollection() const;
    /// The line height in pixels.
    virtual int getFontMaxHeight() const { return 0; }

    /// Keeps a copy of the custom text for DYNAMIC and CUSTOM (when given),
    /// none for the fixed sets.
    void setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);
    GlyphCollection getGlyphCollection() const { return _usedGlyphs; }

    /// The fixed glyph sets, in UTF-8.
    static const std::string& neheGlyphs();
    static const std::string& asciiGlyphs();

protected:
    Font() = default;

    GlyphCollection _usedGlyphs = GlyphCollection::ASCII;
    bool _hasCustomGlyphs = false;
    std::string _customGlyphs;
};

} // namespace lark
