// Rendering labels ready for a texture: forty Chinese labels of 4 to 12
// characters at 30 to 40 pixels. The engine's whole text path (font lookup,
// measuring, line breaking, drawing, premultiplied RGBA) against the floor of
// FreeType alone (the face that draws Chinese opened once; per label: set the
// size, load and render each glyph, copy its coverage into a cleared bitmap
// of the label's size). The two are interleaved in one run: each round times
// the whole set once through each, and the figures are medians of the rounds
// in processor time of the thread.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/Device.h"
#include "platform/FontResolver.h"

namespace {

const int kLabels = 40;
const int kRounds = 5;
const int kPasses = 20; // passes over the whole set in one timed round

// Common characters of a traffic-camera application's labels.
const char32_t kCharacters[] = U"请选择清晰度全部视频实时路况摄像头高速公路城市道路东南西北中山人民大街桥隧"
                               U"收藏分享天气晴多云小雨雾霾温度湿度风向广告截图设置关于帮助返回确定取消加载"
                               U"失败网络连接搜索地区名称列表地图播放暂停";

struct Label {
    std::u32string codePoints;
    std::string utf8;
    int pixels = 0;
    int width = 0; // of the engine's bitmap
    int height = 0;
};

std::string toUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) { // the basic plane is enough here
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<Label> makeLabels() {
    const size_t pool = sizeof(kCharacters) / sizeof(kCharacters[0]) - 1;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::vector<Label> labels(kLabels);
    for (int i = 0; i < kLabels; ++i) {
        Label& label = labels[size_t(i)];
        const int length = 4 + int(next() % 9);
        for (int k = 0; k < length; ++k) {
            label.codePoints.push_back(kCharacters[next() % pool]);
        }
        label.pixels = 30 + int(next() % 11);
        label.utf8 = toUtf8(label.codePoints);
    }
    return labels;
}

// The thread's processor time: the path is single-threaded, and this keeps
// other processes on a busy machine out of the figures.
double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    using namespace lark;

    std::vector<Label> labels = makeLabels();
    TextStyle style;
    style.fontName = "Arial";
    style.hAlignment = TextHAlignment::LEFT;
    style.fillColor = Color3B(89, 87, 87);
    size_t sink = 0;
    auto engineLabel = [&](Label& label) {
        style.fontSize = float(label.pixels);
        bool premultiplied = false;
        Data data = Device::renderTextToBitmap(label.utf8.c_str(), style, 0x11, label.width, label.height,
                                               premultiplied);
        sink += size_t(data.getSize());
    };
    for (Label& label : labels) {
        engineLabel(label);
        if (label.width == 0) {
            std::fprintf(stderr, "a label did not render\n");
            return 1;
        }
    }

    const FontResolver::Chain* chain = FontResolver::getInstance().resolve("Arial");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const size_t cjk = 1;
    if (!chain || chain->size() <= cjk || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, chain->file(cjk).path.c_str(), chain->file(cjk).index, &face) != 0) {
        std::fprintf(stderr, "the Chinese face cannot be opened\n");
        return 1;
    }
    std::vector<unsigned char> bitmap;
    auto floorLabel = [&](const Label& label) {
        const int width = label.width;
        const int height = label.height;
        bitmap.assign(size_t(width) * size_t(height) * 4, 0);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(label.pixels));
        int pen = 0;
        for (char32_t c : label.codePoints) {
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
        sink += bitmap[bitmap.size() / 2];
    };

    std::vector<double> engine, floor;
    for (int round = 0; round < kRounds + 1; ++round) {
        // Alternate which goes first; round 0 only warms both up.
        for (int turn = 0; turn < 2; ++turn) {
            const bool engineTurn = (turn == 0) == (round % 2 == 0);
            const double start = threadMicroseconds();
            for (int pass = 0; pass < kPasses; ++pass) {
                for (Label& label : labels) {
                    if (engineTurn) {
                        engineLabel(label);
                    } else {
                        floorLabel(label);
                    }
                }
            }
            const double perLabel = (threadMicroseconds() - start) / (kPasses * kLabels);
            if (round > 0) {
                (engineTurn ? engine : floor).push_back(perLabel);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const double e = median(engine);
    const double f = median(floor);
    std::printf("%d Chinese labels of 4-12 characters at 30-40 px, microseconds per label,\n", kLabels);
    std::printf("median of %d interleaved rounds of %d passes:\n", kRounds, kPasses);
    std::printf("  %-34s %10s\n", "path", "us/label");
    std::printf("  %-34s %10.1f\n", "Device::renderTextToBitmap", e);
    std::printf("  %-34s %10.1f\n", "FreeType alone (floor)", f);
    std::printf("  engine / floor: %.3f\n", e / f);
    return sink == 0 ? 1 : 0;
}
