#include "platform/TextRasterizer.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include "platform/FaceCache.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"

namespace lark {

namespace {

uint32_t toByte(float v) {
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// floor and round of 26.6 values, for negative ones too.
int64_t floor26(int64_t v) {
    return v >= 0 ? v >> 6 : -((-v + 63) >> 6);
}

} // namespace

TextRasterizer::TextRasterizer(uint8_t* pixels, int width, int height)
    : _pixels(pixels), _width(width), _height(height) {}

void TextRasterizer::blend(const uint8_t* coverage, int rows, int columns, int pitch, int left, int top) {
    for (int r = 0; r < rows; ++r) {
        const int y = top + r;
        if (y < 0 || y >= _height) {
            continue;
        }
        const uint8_t* src = coverage + ptrdiff_t(r) * pitch;
        uint8_t* row = _pixels + ptrdiff_t(y) * _width * 4;
        for (int c = 0; c < columns; ++c) {
            const int x = left + c;
            const uint32_t cov = src[c];
            if (cov == 0 || x < 0 || x >= _width) {
                continue;
            }
            uint8_t* px = row + ptrdiff_t(x) * 4;
            const uint32_t srcAlpha = (_color[3] * cov + 127) / 255;
            const uint32_t keep = 255 - srcAlpha;
            for (int k = 0; k < 4; ++k) {
                const uint32_t s = (_color[k] * cov + 127) / 255;
                px[k] = uint8_t(std::min<uint32_t>(255, s + (px[k] * keep + 127) / 255));
            }
        }
    }
}

void TextRasterizer::draw(const TextLayout& layout, SystemFont& font, int top, Align align,
                          const Paint& paint) {
    const float a = std::clamp(paint.alpha, 0.0f, 1.0f);
    _color[0] = toByte(paint.red * a);
    _color[1] = toByte(paint.green * a);
    _color[2] = toByte(paint.blue * a);
    _color[3] = toByte(a);
    if (_color[3] == 0 || !_pixels) {
        return;
    }
    font.activate();

    FT_Stroker stroker = nullptr;
    if (paint.strokeWidth > 0) {
        if (FT_Stroker_New(FaceCache::getInstance().library(), &stroker) != 0) {
            return;
        }
        FT_Stroker_Set(stroker, FT_Fixed(std::lround(paint.strokeWidth * 32.0f)), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }

    const int64_t width = int64_t(_width) * 64;
    int64_t lineTop = int64_t(top) * 64;
    for (const TextLayout::Line& line : layout.getLines()) {
        int64_t x0 = 0;
        if (align == Align::CENTER) {
            x0 = (width - line.width) / 2;
        } else if (align == Align::RIGHT) {
            x0 = width - line.width;
        }
        const int baseline = int((lineTop + line.ascent + 32) >> 6);
        for (const TextLayout::Glyph& g : line.glyphs) {
            FT_Face face = font.face(g.face);
            if (!face || FT_Load_Glyph(face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                continue;
            }
            const int64_t pen = x0 + g.x;
            const int64_t whole = floor26(pen);
            const FT_Pos fraction = FT_Pos(pen - whole * 64);
            if (!stroker) {
                FT_Outline_Translate(&face->glyph->outline, fraction, 0);
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                    continue;
                }
                const FT_Bitmap& bm = face->glyph->bitmap;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch >= 0) {
                    blend(bm.buffer, int(bm.rows), int(bm.width), bm.pitch,
                          int(whole) + face->glyph->bitmap_left, baseline - face->glyph->bitmap_top);
                }
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
                continue;
            }
            FT_Vector origin = {fraction, 0};
            if (FT_Glyph_Stroke(&glyph, stroker, 1) == 0 &&
                FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
                auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
                const FT_Bitmap& bm = bitmapGlyph->bitmap;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch >= 0) {
                    blend(bm.buffer, int(bm.rows), int(bm.width), bm.pitch, int(whole) + bitmapGlyph->left,
                          baseline - bitmapGlyph->top);
                }
            }
            FT_Done_Glyph(glyph);
        }
        lineTop += line.height;
    }
    if (stroker) {
        FT_Stroker_Done(stroker);
    }
}

} // namespace lark
