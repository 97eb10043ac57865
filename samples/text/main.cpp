// Draws a sheet of sample texts through the system-font text renderer and
// writes it as a PNG, for a person to look at:
//
//     lark-text-samples tests/data/text/samples.png
//
// Each text's bitmap is shown as a white rectangle on the page colour, so its
// size, the box and the stroke's margin can be seen as well as the glyphs.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

#include "lark.h"

namespace {

using lark::Color3B;
using lark::Size;
using lark::TextStyle;

struct Sheet {
    int width;
    int height;
    std::vector<unsigned char> rgb;

    Sheet(int w, int h, Color3B page) : width(w), height(h), rgb(size_t(w) * h * 3) {
        fill(0, 0, w, h, page);
    }

    void fill(int x0, int y0, int w, int h, Color3B c) {
        for (int y = y0; y < y0 + h && y < height; ++y) {
            for (int x = x0; x < x0 + w && x < width; ++x) {
                unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        }
    }

    // Renders a text and lays its premultiplied bitmap over a background
    // rectangle of its own size, top-left corner at (x, y). Returns the
    // bitmap's height.
    int text(int x, int y, const char* utf8, const TextStyle& style, uint8_t alignment, Color3B background) {
        int w = 0, h = 0;
        bool premultiplied = false;
        lark::Data data = lark::Device::renderTextToBitmap(utf8, style, alignment, w, h, premultiplied);
        if (data.isEmpty()) {
            std::fprintf(stderr, "could not render \"%s\"\n", utf8);
            return 0;
        }
        fill(x, y, w, h, background);
        for (int r = 0; r < h && y + r < height; ++r) {
            for (int c = 0; c < w && x + c < width; ++c) {
                const unsigned char* s = data.getBytes() + (size_t(r) * w + c) * 4;
                unsigned char* d = &rgb[(size_t(y + r) * width + x + c) * 3];
                for (int k = 0; k < 3; ++k) {
                    d[k] = (unsigned char)(s[k] + d[k] * (255 - s[3]) / 255);
                }
            }
        }
        return h;
    }

    bool save(const char* path) const {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(width);
        image.height = png_uint_32(height);
        image.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&image, path, 0, rgb.data(), width * 3, nullptr) != 0;
    }
};

TextStyle arial(int size, Color3B color, Size box = Size::ZERO) {
    TextStyle s;
    s.fontName = "Arial";
    s.fontSize = size;
    s.fillColor = color;
    s.dimensions = box;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    const Color3B page(239, 239, 239), ink(89, 87, 87), bar(0, 129, 198), white(255, 255, 255);
    Sheet sheet(640, 520, page);

    // The title bar: "Vallorin" in white at 40 pixels, centred in a 640 × 72 box.
    sheet.fill(0, 0, 640, 72, bar);
    sheet.text(0, 0, "Vallorin", arial(40, white, Size(640, 72)), 0x33, bar);

    int y = 90;
    y += sheet.text(10, y, "全部", arial(35, ink), 0x11, white) + 12;
    y += sheet.text(10, y, "请选择清晰度", arial(30, ink), 0x11, white) + 12;
    y += sheet.text(10, y, "Vallorin 路况摄像头 Camera 12", arial(28, ink), 0x11, white) + 12;

    // Word wrapping in a 300-pixel box, each line centred.
    const int wrapped =
        sheet.text(10, y, "Vallorin shows the city's street cameras: 请选择清晰度，全部视频直播。",
                   arial(26, ink, Size(300, 0)), 0x13, white);
    // A stroke of 4 pixels: drawn without ink, it leaves its margin around the text.
    TextStyle stroked = arial(30, bar);
    stroked.stroke.enabled = true;
    stroked.stroke.size = 4;
    stroked.stroke.color = Color3B(255, 0, 0);
    const int margin = sheet.text(340, y, "描边 Stroke", stroked, 0x33, white);
    y += std::max(wrapped, margin) + 12;

    // "Hi" at 17 pixels (20 high) in 200 × 50 boxes: top, centre, bottom, and left, centre, right.
    const uint8_t codes[] = {0x11, 0x33, 0x22};
    for (int i = 0; i < 3; ++i) {
        sheet.text(10 + i * 210, y, "Hi", arial(17, ink, Size(200, 50)), codes[i], white);
    }
    y += 62;
    const char* lines[] = {"左 left", "居中 centre", "右 right"};
    const uint8_t sides[] = {0x11, 0x13, 0x12};
    for (int i = 0; i < 3; ++i) {
        y += sheet.text(10, y, lines[i], arial(24, ink, Size(620, 0)), sides[i], white) + 6;
    }

    if (!sheet.save(argv[1])) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
