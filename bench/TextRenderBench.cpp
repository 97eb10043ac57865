// Rendering a 10-character Chinese label at 30 pixels: the engine's whole
// text path (font lookup, measuring, line breaking, drawing, premultiplied
// RGBA) against the floor of FreeType alone (load and render the same ten
// glyphs from an open face and copy their coverage into a bitmap).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/Device.h"
#include "platform/FontResolver.h"

namespace {

const char* const kLabel = "请选择清晰度全部视频";
const int kPixels = 30;
const int kRuns = 2000;

template <typename F> double medianMicroseconds(F&& body) {
    for (int i = 0; i < 50; ++i) {
        body();
    }
    std::vector<double> times;
    times.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

} // namespace

int main() {
    using namespace lark;

    TextStyle style;
    style.fontName = "Arial";
    style.fontSize = kPixels;
    style.hAlignment = TextHAlignment::LEFT;
    style.fillColor = Color3B(89, 87, 87);
    int width = 0, height = 0;
    bool premultiplied = false;
    size_t sink = 0;
    const double engine = medianMicroseconds([&] {
        Data data = Device::renderTextToBitmap(kLabel, style, 0x11, width, height, premultiplied);
        sink += size_t(data.getSize());
    });
    if (width == 0) {
        std::fprintf(stderr, "the label did not render\n");
        return 1;
    }

    // The floor: the face that draws Chinese, opened once, set to the size once.
    const FontResolver::Chain* chain = FontResolver::getInstance().resolve("Arial");
    const std::u32string codePoints = U"请选择清晰度全部视频";
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    size_t cjk = 1;
    if (!chain || chain->size() <= cjk || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, chain->file(cjk).path.c_str(), chain->file(cjk).index, &face) != 0) {
        std::fprintf(stderr, "the Chinese face cannot be opened\n");
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    std::vector<unsigned char> bitmap(size_t(width) * height * 4);
    const double floor = medianMicroseconds([&] {
        std::fill(bitmap.begin(), bitmap.end(), 0);
        int pen = 0;
        for (char32_t c : codePoints) {
            if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_Bitmap& bm = face->glyph->bitmap;
            const int top = int(face->size->metrics.ascender >> 6) - face->glyph->bitmap_top;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int y = top + int(r);
                for (unsigned k = 0; k < bm.width && y >= 0 && y < height; ++k) {
                    const int x = pen + face->glyph->bitmap_left + int(k);
                    if (x >= 0 && x < width) {
                        bitmap[(size_t(y) * width + x) * 4 + 3] = bm.buffer[r * unsigned(bm.pitch) + k];
                    }
                }
            }
            pen += int(face->glyph->advance.x >> 6);
        }
        sink += bitmap[0];
    });
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::printf("10-character Chinese label at %d px (%d x %d bitmap), median of %d runs:\n", kPixels, width,
                height, kRuns);
    std::printf("  %-34s %10s\n", "path", "microseconds");
    std::printf("  %-34s %10.1f\n", "Device::renderTextToBitmap", engine);
    std::printf("  %-34s %10.1f\n", "FreeType alone (floor)", floor);
    std::printf("  engine / floor: %.2f\n", engine / floor);
    return sink == 0 ? 1 : 0;
}
