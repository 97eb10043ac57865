/*
 * Composites a laid-out text into the caller's RGBA buffer with premultiplied alpha. draw turns
 * the paint into premultiplied bytes and aligns each line within the bitmap's width. Each baseline
 * is rounded to a whole row. Each glyph's unhinted outline is shifted by its sub-pixel pen
 * fraction and rendered to 8-bit coverage, either filled or through one FT_Stroker made per pass.
 * blend clips that coverage to the bitmap and hands each row to CoverageBlender.
 */
#include "platform/TextRasterizer.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include "platform/CoverageBlender.h"
#include "platform/FaceCache.h"
#include "platform/SystemFont.h"
#include "platform/TextLayout.h"
#include "platform/libraries/FreeTypeLibrary.h"

namespace lark {

namespace {

uint32_t toByte(float v) {
    // lround rounds halves away from zero: 0.5 gives 127.5, which becomes 128.
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// floor and round of 26.6 values, for negative ones too.
int64_t floor26(int64_t v) {
    // Avoids right-shifting a negative value: -1 gives -((1 + 63) >> 6) = -1, and 65 gives 1.
    return v >= 0 ? v >> 6 : -((-v + 63) >> 6);
}

} // namespace

TextRasterizer::TextRasterizer(uint8_t* pixels, int width, int height)
    : _pixels(pixels), _width(width), _height(height) {}

void TextRasterizer::blend(const CoverageBlender& ink, const uint8_t* coverage, int rows, int columns,
                           int pitch, int left, int top) {
    // The glyph's columns and rows that fall inside the bitmap.
    const int firstColumn = std::max(0, -left);
    // The 64-bit difference cannot overflow, and it goes negative when the glyph starts past the
    // right edge, which the check below catches. Rows left empty skip the loop.
    const int endColumn = int(std::min<int64_t>(columns, int64_t(_width) - left));
    const int firstRow = std::max(0, -top);
    const int endRow = int(std::min<int64_t>(rows, int64_t(_height) - top));
    if (firstColumn >= endColumn) {
        return;
    }
    for (int r = firstRow; r < endRow; ++r) {
        const uint8_t* src = coverage + ptrdiff_t(r) * pitch + firstColumn;
        // Rows are _width × 4 bytes with no padding.
        uint8_t* dst = _pixels + (ptrdiff_t(top + r) * _width + left + firstColumn) * 4;
        ink.blendRow(src, endColumn - firstColumn, dst);
    }
}

void TextRasterizer::draw(const TextLayout& layout, SystemFont& font, int top, Align align,
                          const Paint& paint) {
    const float a = std::clamp(paint.alpha, 0.0f, 1.0f);
    _color[0] = toByte(paint.red * a);
    _color[1] = toByte(paint.green * a);
    _color[2] = toByte(paint.blue * a);
    _color[3] = toByte(a);
    // A font is made only once FreeType is mapped (SystemFont::initWithName).
    if (_color[3] == 0 || !_pixels || !FreeTypeLibrary::shared().open()) {
        return;
    }
    font.activate();
    const CoverageBlender ink(_color);

    FT_Stroker stroker = nullptr;
    if (paint.strokeWidth > 0) {
        FT_Library library = FaceCache::getInstance().library();
        if (!library || FT_Stroker_New(library, &stroker) != 0) {
            return;
        }
        // The stroker takes a radius in 26.6, half the width: 3 px × 32 gives 96, which is 1.5 px.
        FT_Stroker_Set(stroker, FT_Fixed(std::lround(paint.strokeWidth * 32.0f)), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }

    // Alignment is kept in 26.6, so a centred line may start between pixels: 100 px is 6400, and a
    // 3200-wide line starts at 1600, which is 25 px.
    const int64_t width = int64_t(_width) * 64;
    int64_t lineTop = int64_t(top) * 64;
    for (const TextLayout::Line& line : layout.getLines()) {
        int64_t x0 = 0;
        if (align == Align::CENTER) {
            x0 = (width - line.width) / 2;
        } else if (align == Align::RIGHT) {
            x0 = width - line.width;
        }
        // lineTop keeps fractional heights; only the baseline is rounded to the nearest row.
        const int baseline = int((lineTop + line.ascent + 32) >> 6);
        for (const TextLayout::Glyph& g : line.glyphs) {
            FT_Face face = font.face(g.face);
            // FT_LOAD_NO_BITMAP leaves embedded bitmaps out, so every glyph drawn is an outline;
            // any other glyph is skipped.
            if (!face || FT_Load_Glyph(face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                continue;
            }
            const int64_t pen = x0 + g.x;
            const int64_t whole = floor26(pen);
            // fraction lies in 0..63 and whole carries the rest, even for negative pens: -10
            // splits into -1 and 54.
            const FT_Pos fraction = FT_Pos(pen - whole * 64);
            if (!stroker) {
                FT_Outline_Translate(&face->glyph->outline, fraction, 0);
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                    continue;
                }
                const FT_Bitmap& bm = face->glyph->bitmap;
                // Only 8-bit gray coverage stored top row first is composited.
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch >= 0) {
                    blend(ink, bm.buffer, int(bm.rows), int(bm.width), bm.pitch,
                          int(whole) + face->glyph->bitmap_left, baseline - face->glyph->bitmap_top);
                }
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
                continue;
            }
            FT_Vector origin = {fraction, 0};
            // Both calls replace glyph in place. FT_Done_Glyph then frees whichever glyph is left,
            // whether or not a step failed.
            if (FT_Glyph_Stroke(&glyph, stroker, 1) == 0 &&
                FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
                auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
                const FT_Bitmap& bm = bitmapGlyph->bitmap;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch >= 0) {
                    blend(ink, bm.buffer, int(bm.rows), int(bm.width), bm.pitch,
                          int(whole) + bitmapGlyph->left, baseline - bitmapGlyph->top);
                }
            }
            FT_Done_Glyph(glyph);
        }
        // Lines stack by their own heights, in 26.6.
        lineTop += line.height;
    }
    if (stroker) {
        FT_Stroker_Done(stroker);
    }
}

} // namespace lark
