// The map's canvas: a picture painted in parts equals one painted whole, and
// colours lay over each other as straight-alpha compositing does.
#include "map/MapCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Area = MapCanvas::Area;
using Color = MapCanvas::Color;

// The whole test picture, 41 by 33 pixels of 4 bytes each. The cuts below carve it into parts.
constexpr int kWide = 41;
constexpr int kHigh = 33;

// A bitmap of 9 x 7 with every alpha from clear to opaque.
MapCanvas::Bitmap gradient(bool premultiplied) {
    MapCanvas::Bitmap bitmap;
    bitmap.width = 9;
    bitmap.height = 7;
    bitmap.premultiplied = premultiplied;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // x * 7 + y runs from 0 to 62 without repeats for y below 7, so the 63 pixels span
            // alpha 0 to 255. For example, index 31 gives 31 × 255 / 62 = 127, and premultiplied
            // red is then 200 × 127 / 255 = 99.
            const int alpha = (x * 7 + y) * 255 / 62;
            const int red = 200 * (premultiplied ? alpha : 255) / 255;
            bitmap.rgba.insert(bitmap.rgba.end(),
                               {uint8_t(red), uint8_t(y * 30 * alpha / 255), 40, uint8_t(alpha)});
        }
    }
    return bitmap;
}

struct Scene {
    const char* name;
    std::function<void(MapCanvas&)> paint;
};

// Scenes of each primitive, partly outside the picture, over an opaque or a
// clear ground.
std::vector<Scene> scenes() {
    // Static, so the bitmaps outlive this call. The [=] lambdas use them in place, since statics
    // are not captured.
    static const MapCanvas::Bitmap premultiplied = gradient(true), straight = gradient(false);
    const Color ground = MapCanvas::rgb(236, 240, 232);
    const Color soft = MapCanvas::rgb(20, 90, 200, 0.45f);
    const Color solid = MapCanvas::rgb(142, 68, 173);
    return {
        {"rectangles",
         [=](MapCanvas& c) {
             c.clear(ground);
             c.fillRect(-3, 4, 17, 9, solid);
             c.fillRect(10, -2, 50, 30, soft);
         }},
        {"circles and ellipses",
         [=](MapCanvas& c) {
             c.clear(ground);
             c.fillCircle(12.3f, 10.7f, 8.6f, solid);
             c.fillEllipse(30.1f, 28.4f, 14.2f, 5.3f, soft);
             c.fillCircle(-2.5f, 31.0f, 6.0f, soft);
         }},
        {"rounded rectangles",
         [=](MapCanvas& c) {
             // This scene clears nothing, so it paints over whatever lay there before, such as the
             // 77 ground of the parts test.
             c.fillRoundedRect(3.4f, 2.2f, 30.5f, 20.9f, 7.5f, solid);
             c.fillRoundedRect(20.6f, 15.1f, 40.0f, 30.0f, 4.0f, soft);
         }},
        {"triangles and lines",
         [=](MapCanvas& c) {
             c.clear(ground);
             c.fillTriangle(2.2f, 30.1f, 38.7f, 27.4f, 20.3f, 1.6f, soft);
             c.fillTriangle(40.0f, 0.0f, 25.5f, 12.5f, 44.0f, 20.0f, solid);
             c.fillLine(6.5f, 3.0f, 6.5f, 29.3f, 2.7f, solid);
             c.fillLine(1.0f, 1.0f, 35.2f, 22.9f, 3.3f, soft);
         }},
        {"bitmaps, premultiplied and straight, over a clear ground",
         [=](MapCanvas& c) {
             // A fully clear ground makes the bitmaps composite over nothing at all.
             c.clear({0, 0, 0, 0});
             c.drawBitmap(premultiplied, -4, 3);
             c.drawBitmap(straight, 14, 10);
             c.drawBitmap(premultiplied, 36, 29);
             c.fillCircle(16.0f, 14.0f, 7.0f, soft);
         }},
    };
}

// The picture painted through a canvas over `area`, into a buffer with a
// margin of guard bytes all round it, copied into `picture`; false when a
// guard byte changed.
bool paintPart(const Scene& scene, const Area& area, std::vector<uint8_t>& picture) {
    constexpr int kMargin = 3;
    constexpr uint8_t kGuard = 0x5a;
    const int wide = area.width + 2 * kMargin, high = area.height + 2 * kMargin;
    const size_t stride = size_t(wide) * 4;
    std::vector<uint8_t> buffer(stride * size_t(high), kGuard);
    // Skips kMargin guard rows and then kMargin guard pixels in the first row the canvas may
    // paint.
    uint8_t* origin = buffer.data() + stride * kMargin + kMargin * 4;
    // What lay there before: the part of the picture so far.
    for (int y = 0; y < area.height; ++y) {
        // Seeds the part with the picture as it stands, so that blending sees the same ground a
        // whole paint would.
        std::copy_n(&picture[(size_t(area.y + y) * kWide + size_t(area.x)) * 4], size_t(area.width) * 4,
                    origin + stride * size_t(y));
    }
    // The area is given in picture coordinates, and the canvas paints only its part of the scene
    // into the buffer at `origin`.
    MapCanvas canvas(origin, stride, area);
    scene.paint(canvas);
    bool guarded = true;
    // Only the guard ring is checked: a byte other than 0x5a there means the canvas painted past
    // its area.
    for (int y = 0; y < high; ++y) {
        for (int x = 0; x < wide; ++x) {
            const bool inside =
                x >= kMargin && x < kMargin + area.width && y >= kMargin && y < kMargin + area.height;
            if (!inside) {
                guarded = guarded && std::all_of(&buffer[stride * size_t(y) + size_t(x) * 4],
                                                 &buffer[stride * size_t(y) + size_t(x) * 4 + 4],
                                                 [](uint8_t b) { return b == kGuard; });
            }
        }
    }
    // Copies the part back, so the picture grows one area at a time.
    for (int y = 0; y < area.height; ++y) {
        std::copy_n(origin + stride * size_t(y), size_t(area.width) * 4,
                    &picture[(size_t(area.y + y) * kWide + size_t(area.x)) * 4]);
    }
    return guarded;
}

TEST(MapCanvas, APicturePaintedInPartsEqualsOnePaintedWhole) {
    // Cuts of every width down to one pixel.
    const std::vector<int> columns = {0, 1, 2, 7, 8, 19, 20, 33, 40, kWide};
    const std::vector<int> rows = {0, 1, 5, 6, 16, 17, 31, kHigh};
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        // Every byte starts at 77, giving the scene without a clear a ground that is neither black
        // nor transparent.
        const std::vector<uint8_t> before(size_t(kWide) * kHigh * 4, 77);
        std::vector<uint8_t> whole = before;
        ASSERT_TRUE(paintPart(scene, {0, 0, kWide, kHigh}, whole));
        std::vector<uint8_t> parts = before;
        for (size_t r = 0; r + 1 < rows.size(); ++r) {
            for (size_t c = 0; c + 1 < columns.size(); ++c) {
                const Area area{columns[c], rows[r], columns[c + 1] - columns[c], rows[r + 1] - rows[r]};
                ASSERT_TRUE(paintPart(scene, area, parts)) << "painted outside " << area.x << "," << area.y
                                                           << " " << area.width << "x" << area.height;
            }
        }
        // Stops a scene that paints nothing from passing by comparing two untouched pictures.
        ASSERT_NE(whole, before) << "the scene paints something";
        for (size_t i = 0; i < whole.size(); ++i) {
            // Compares byte for byte with no tolerance, so any difference at a cut between parts
            // fails.
            ASSERT_EQ(int(parts[i]), int(whole[i]))
                << "pixel " << (i / 4) % kWide << "," << (i / 4) / kWide << " channel " << i % 4;
        }
    }
}

TEST(MapCanvas, ColoursLayOverEachOtherAsStraightAlphaCompositingDoes) {
    struct Case {
        const char* name;
        uint8_t under[4];
        std::function<void(MapCanvas&)> paint;
        uint8_t expected[4];
    };
    // One colour in two forms: red 128 at alpha 128 straight is 64 when premultiplied.
    static const MapCanvas::Bitmap premultiplied{{64, 0, 0, 128}, 1, 1, true};
    static const MapCanvas::Bitmap straight{{128, 0, 0, 128}, 1, 1, false};
    // Worked numbers: the shadow gives 236 × 0.78 = 184. Half red over half blue gives alpha 0.5 +
    // 0.5 × 0.5 = 0.75, or 191, red 127.5 / 0.75 = 170 and blue 63.75 / 0.75 = 85. Either bitmap
    // over white gives red 64 + 255 × 0.498 ≈ 191 and green 127.
    const Case cases[] = {
        {"opaque over anything",
         {9, 9, 9, 9},
         [](MapCanvas& c) { c.fillRect(0, 0, 1, 1, MapCanvas::rgb(142, 68, 173)); },
         {142, 68, 173, 255}},
        {"a pin's shadow over the ground",
         {236, 240, 232, 255},
         [](MapCanvas& c) { c.fillRect(0, 0, 1, 1, MapCanvas::rgb(0, 0, 0, 0.22f)); },
         {184, 187, 181, 255}},
        {"a dialog's dim over a pin's head",
         {142, 68, 173, 255},
         [](MapCanvas& c) { c.fillRect(0, 0, 1, 1, MapCanvas::rgb(0, 0, 0, 100 / 255.0f)); },
         {86, 41, 105, 255}},
        {"half white over clear",
         {0, 0, 0, 0},
         [](MapCanvas& c) { c.fillRect(0, 0, 1, 1, MapCanvas::rgb(255, 255, 255, 0.5f)); },
         {255, 255, 255, 128}},
        {"half red over half blue",
         {0, 0, 255, 128},
         [](MapCanvas& c) { c.fillRect(0, 0, 1, 1, MapCanvas::rgb(255, 0, 0, 0.5f)); },
         {170, 0, 85, 191}},
        {"a premultiplied bitmap over white",
         {255, 255, 255, 255},
         [](MapCanvas& c) { c.drawBitmap(premultiplied, 0, 0); },
         {191, 127, 127, 255}},
        {"a straight bitmap over white",
         {255, 255, 255, 255},
         [](MapCanvas& c) { c.drawBitmap(straight, 0, 0); },
         {191, 127, 127, 255}},
        {"clear replaces",
         {1, 2, 3, 4},
         [](MapCanvas& c) { c.clear(MapCanvas::rgb(10, 20, 30, 0.5f)); },
         {10, 20, 30, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t pixel[4] = {c.under[0], c.under[1], c.under[2], c.under[3]};
        // A stride of 4 and a 1 by 1 area: the canvas covers only this pixel.
        MapCanvas canvas(pixel, 4, {0, 0, 1, 1});
        c.paint(canvas);
        for (int channel = 0; channel < 4; ++channel) {
            // A tolerance of 1 allows for rounding in the blend.
            EXPECT_NEAR(pixel[channel], c.expected[channel], 1) << "channel " << channel;
        }
    }
}

} // namespace
