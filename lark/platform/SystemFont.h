#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FontResolver.h"

// FreeType's handles stay opaque here (FT_Face and FT_Library point to
// these); only the platform's sources include FreeType.
struct FT_FaceRec_;

namespace lark {

/// A font of the system, looked up by name, at one size in pixels: the faces
/// of its family (the first one draws what it can, the others fill in
/// characters it lacks, such as Chinese) over FreeType. This is the font
/// that text measuring and rendering take.
class SystemFont {
public:
    /// Which face draws a character, and with which glyph.
    struct Glyph {
        int face = 0;
        unsigned index = 0;
    };

    /// Vertical metrics of one face at the font's size, 26.6 pixels;
    /// descent is positive below the baseline.
    struct Metrics {
        int64_t ascent = 0;
        int64_t descent = 0;
        int64_t lineHeight = 0;
    };

    /// Looks the font up: fontName is a family name or a font file's path
    /// (its file name without extension is the family); an unknown family
    /// gets the system font. False when the size is not positive or no font
    /// can be opened at all.
    bool initWithName(const std::string& fontName, int pixelSize);

    int getPixelSize() const { return _pixelSize; }
    /// The family looked up ("Arial" for "fonts/Arial.ttf").
    const std::string& getFamily() const { return _family; }
    /// False when the system font stands in for an unknown name.
    bool isFound() const { return _chain && _chain->isFound(); }
    int getFaceCount() const { return int(_faces.size()); }
    /// The font file behind face n.
    const FontResolver::FontFile& getFaceFile(int n) const { return _chain->file(size_t(n)); }

    /// Sets the font's size on every face it has opened. Faces are shared by
    /// all fonts, so this comes before measuring or drawing with it.
    void activate();

    /// Face n at the font's size, opened on first use; null when it cannot
    /// be opened.
    FT_FaceRec_* face(int n);

    /// The first face that draws the character: a face whose glyph for it
    /// is empty is passed over, unless the character is blank (a space, a
    /// control or format character). A character that no face draws gets
    /// glyph 0 (the missing-glyph shape) of the first face.
    Glyph glyphFor(char32_t c);

    /// Characters that draw nothing by nature: spaces, controls and the
    /// invisible format characters.
    static bool isBlank(char32_t c);

    /// Whether a glyph of a face has an outline that leaves ink; some faces
    /// map characters to empty glyphs. A glyph that cannot be loaded as an
    /// outline counts as inked. Answers are kept per face and glyph.
    static bool drawsInk(FT_FaceRec_* face, unsigned glyphIndex);

    Metrics metrics(int n);

private:
    const FontResolver::Chain* _chain = nullptr;
    std::string _family;
    int _pixelSize = 0;
    std::vector<FT_FaceRec_*> _faces;
    std::vector<bool> _opened;
};

} // namespace lark
