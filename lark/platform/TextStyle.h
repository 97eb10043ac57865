#pragma once

#include <cstdint>
#include <string>

#include "core/Color3B.h"
#include "core/Size.h"
#include "platform/TextAlignment.h"

namespace lark {

/// A flat shadow under a text. Textures made from text switch it off and the
/// platform renderer never draws it; labels draw their shadow themselves.
struct TextShadow {
    bool enabled = false;
    Size offset;
    float blur = 0;
    float opacity = 0;
};

/// A line along the outlines of a text's glyphs.
struct TextStroke {
    bool enabled = false;
    Color3B color = Color3B::BLACK;
    uint8_t alpha = 255;
    float size = 0; ///< width in pixels
};

/// A text to render in a system font, already scaled to pixels: what labels
/// hand, through textures, to the platform text renderer.
struct TextStyle {
    /// A family name, or the path of a font file whose file name without
    /// extension is the family.
    std::string fontName;
    int32_t fontSize = 0; ///< pixels
    TextHAlignment hAlignment = TextHAlignment::CENTER;
    TextVAlignment vAlignment = TextVAlignment::TOP;
    /// The text box in pixels; a side of 0 is unbounded.
    Size dimensions;
    Color3B fillColor = Color3B::WHITE;
    uint8_t fillAlpha = 255;
    TextShadow shadow;
    TextStroke stroke;
};

} // namespace lark
