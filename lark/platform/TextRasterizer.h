#pragma once

#include <cstdint>

namespace lark {

class CoverageBlender;
class SystemFont;
class TextLayout;

/// Draws laid-out text into an RGBA bitmap with premultiplied alpha (bytes
/// R, G, B, A, top row first), compositing each glyph over what is there.
/// Glyphs sit at fractional horizontal positions and on whole-pixel
/// baselines; whatever falls outside the bitmap is clipped.
class TextRasterizer {
public:
    enum class Align { LEFT, CENTER, RIGHT };

    /// What a pass draws with: a colour (components 0 to 1, not
    /// premultiplied) and either the glyphs' insides (strokeWidth 0) or a
    /// line of strokeWidth pixels along their outlines, half inside, half
    /// outside.
    struct Paint {
        float red = 0, green = 0, blue = 0, alpha = 1;
        float strokeWidth = 0;
    };

    /// pixels: width × height × 4 bytes, owned by the caller.
    TextRasterizer(uint8_t* pixels, int width, int height);

    /// One pass over every line: each line is aligned within the bitmap's
    /// width; the first line's top is `top` rows below the bitmap's top row.
    /// A fully transparent paint changes nothing and is skipped.
    void draw(const TextLayout& layout, SystemFont& font, int top, Align align, const Paint& paint);

private:
    void blend(const CoverageBlender& ink, const uint8_t* coverage, int rows, int columns, int pitch,
               int left, int top);

    uint8_t* _pixels;
    int _width;
    int _height;
    uint32_t _color[4] = {}; ///< the paint's premultiplied R, G, B, A as 0..255
};

} // namespace lark
