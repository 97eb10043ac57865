// What the map shows, as things placed in pixels: a picture painted before,
// moved as a drag moves it, with the parts the next picture finds changed
// painted again, equals the next picture painted whole.
#include "map/MapPicture.h"

#include "map/MapPinAnnotationView.h"

#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Area = MapCanvas::Area;

constexpr int kWide = 150;
constexpr int kHigh = 110;
constexpr float kScale = 1.5f;

// A label's text: dark strokes on clear, premultiplied.
MapCanvas::Bitmap textBitmap(int width, int height) {
    MapCanvas::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t alpha = (x + y) % 3 ? 230 : 40;
            bitmap.rgba.insert(bitmap.rgba.end(), {uint8_t(112 * alpha / 255), uint8_t(122 * alpha / 255),
                                                   uint8_t(110 * alpha / 255), alpha});
        }
    }
    return bitmap;
}

const MapCanvas::Bitmap kLabelText = textBitmap(22, 9);
const MapCanvas::Bitmap kTitle = textBitmap(40, 12);
const MapCanvas::Bitmap kSubtitle = textBitmap(52, 8);
const int kPinIds[4] = {};

// A map with lines both ways, a label pinned to the left edge and one to the
// bottom, pins (one of them selected, one crossing the top edge, one the
// right) and the selected pin's callout.
MapPicture sample() {
    MapPicture picture;
    picture.width = kWide;
    picture.height = kHigh;
    picture.scale = kScale;
    for (int y = 7; y < kHigh; y += 23) {
        picture.latitudes.push_back({y, y % 2 ? 2 : 3, y % 2 == 1});
    }
    for (int x = 4; x < kWide; x += 31) {
        picture.longitudes.push_back({x, x % 2 ? 3 : 2, x % 2 == 1});
    }
    picture.labels.push_back({"31.240°N", &kLabelText, 7, 30});
    picture.labels.push_back({"121.480°E", &kLabelText, 66, kHigh - 25});
    const auto place = MapPicture::place;
    picture.pins.push_back(
        {&kPinIds[0], place(40.3f), place(20.6f), place(20.6f), MapPinAnnotationView::Green, false});
    picture.pins.push_back(
        {&kPinIds[1], place(141.7f), place(80.2f), place(80.2f), MapPinAnnotationView::Red, false});
    picture.pins.push_back(
        {&kPinIds[2], place(75.45f), place(95.1f), place(95.1f), MapPinAnnotationView::Purple, true});
    picture.callout = {place(48.2f),  place(30.9f), place(60.5f), place(29.0f),
                       place(75.45f), &kTitle,      &kSubtitle};
    return picture;
}

std::vector<uint8_t> paintWhole(const MapPicture& picture) {
    std::vector<uint8_t> pixels(size_t(kWide) * kHigh * 4);
    MapCanvas canvas(pixels.data(), size_t(kWide) * 4, picture.bounds());
    picture.paint(canvas);
    return pixels;
}

void paintArea(const MapPicture& picture, const Area& area, std::vector<uint8_t>& pixels) {
    MapCanvas canvas(&pixels[(size_t(area.y) * kWide + size_t(area.x)) * 4], size_t(kWide) * 4, area);
    picture.paint(canvas);
}

lark::test::PixelImage image(const std::vector<uint8_t>& pixels) {
    lark::test::PixelImage picture;
    picture.width = kWide;
    picture.height = kHigh;
    // GL order: the bottom row first.
    for (int y = kHigh - 1; y >= 0; --y) {
        picture.rgba.insert(picture.rgba.end(), &pixels[size_t(y) * kWide * 4],
                            &pixels[size_t(y + 1) * kWide * 4]);
    }
    return picture;
}

// Each channel of `actual` within `tolerance` of `expected`; both pictures
// saved on failure.
::testing::AssertionResult samePicture(const std::vector<uint8_t>& actual,
                                       const std::vector<uint8_t>& expected, int tolerance,
                                       const std::string& name) {
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
            const std::string folder = lark::test::testOutputDir();
            image(actual).savePng(folder + "/" + name + "-actual.png");
            image(expected).savePng(folder + "/" + name + "-expected.png");
            return ::testing::AssertionFailure()
                   << "pixel " << (i / 4) % kWide << "," << (i / 4) / kWide << " channel " << i % 4 << " is "
                   << int(actual[i]) << ", expected " << int(expected[i]) << " +/- " << tolerance
                   << " (saved as " << folder << "/" << name << "-*.png)";
        }
    }
    return ::testing::AssertionSuccess();
}

// The picture a drag leaves: `before` painted, moved by (dx, dy), what came
// into view and the areas `after` finds changed painted from it.
std::vector<uint8_t> movedAndMended(const MapPicture& before, int dx, int dy, const MapPicture& after,
                                    std::vector<Area>* mended) {
    const std::vector<uint8_t> old = paintWhole(before);
    // What moves keeps its pixels; what comes into view holds anything.
    std::vector<uint8_t> pixels(old.size(), 0xcd);
    for (int y = 0; y < kHigh; ++y) {
        for (int x = 0; x < kWide; ++x) {
            const int fromX = x - dx, fromY = y - dy;
            if (fromX >= 0 && fromX < kWide && fromY >= 0 && fromY < kHigh) {
                std::copy_n(&old[(size_t(fromY) * kWide + size_t(fromX)) * 4], 4,
                            &pixels[(size_t(y) * kWide + size_t(x)) * 4]);
            }
        }
    }
    std::vector<Area> areas = after.changesFrom(before, dx, dy);
    *mended = areas;
    if (dx != 0) {
        areas.push_back({dx > 0 ? 0 : kWide + dx, 0, std::abs(dx), kHigh});
    }
    if (dy != 0) {
        areas.push_back({0, dy > 0 ? 0 : kHigh + dy, kWide, std::abs(dy)});
    }
    for (const Area& area : areas) {
        const Area inside = area.intersection(after.bounds());
        if (!inside.empty()) {
            paintArea(after, inside, pixels);
        }
    }
    return pixels;
}

// `picture` as a drag of (dx, dy) whole pixels shows it: everything moves
// with the ground but the latitude label, kept at the left edge, and the
// longitude label, kept at the bottom.
MapPicture dragged(MapPicture picture, int dx, int dy) {
    for (MapPicture::Line& line : picture.latitudes) {
        line.from += dy;
    }
    for (MapPicture::Line& line : picture.longitudes) {
        line.from += dx;
    }
    picture.labels[0].y += dy;
    picture.labels[1].x += dx;
    for (MapPicture::Pin& pin : picture.pins) {
        pin.x += float(dx);
        pin.ground += float(dy);
        pin.y += float(dy);
    }
    picture.callout.x += float(dx);
    picture.callout.y += float(dy);
    picture.callout.tipX += float(dx);
    return picture;
}

TEST(MapPicture, MovedAndMendedWhereItChangedItEqualsTheNextPicturePaintedWhole) {
    struct Case {
        const char* name;
        int dx, dy;
        std::function<void(MapPicture&)> change; // after the drag
        bool everything;                         // all of the picture changed
    };
    const Case cases[] = {
        {"a drag right and up", 9, -5, nullptr, false},
        {"a drag left and down, by one pixel", -1, 1, nullptr, false},
        {"a drag straight down", 0, 12, nullptr, false},
        {"a line rounded to the next pixel as the scale drifts", 4, 0,
         [](MapPicture& p) { p.longitudes[2].from += 1; }, false},
        {"lines come into view, one goes", -6, 0,
         [](MapPicture& p) {
             p.longitudes.erase(p.longitudes.begin());
             p.longitudes.push_back({kWide - 2, 2, false});
         },
         false},
        {"a pin falls, another comes, one goes", 3, 3,
         [](MapPicture& p) {
             p.pins[0].y -= 17.5f;
             p.pins.erase(p.pins.begin() + 1);
             p.pins.insert(p.pins.begin(),
                           {&kPinIds[3], 100.0f, 60.0f, 60.0f, MapPinAnnotationView::Red, false});
         },
         false},
        {"a pin's view taken by a camera elsewhere", -2, 0, [](MapPicture& p) { p.pins[1].x -= 30; }, false},
        {"the selection moves to another pin, with its callout", 0, 0,
         [](MapPicture& p) {
             p.pins[2].selected = false;
             p.pins[0].selected = true;
             std::swap(p.pins[0], p.pins[2]);
             p.callout.x = 15.5f;
             p.callout.y = 2.25f;
             p.callout.tipX = p.pins[2].x;
         },
         false},
        {"the callout held at the map's edge while its pin moves", -8, 0,
         [](MapPicture& p) { p.callout.x += 8; }, false},
        {"a label left out where another now covers it", 0, -3, [](MapPicture& p) { p.labels.pop_back(); },
         false},
        {"a dialog comes over the map", 5, 0, [](MapPicture& p) { p.covered = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapPicture before = sample();
        MapPicture after = dragged(before, c.dx, c.dy);
        if (c.change) {
            c.change(after);
        }
        std::vector<Area> mended;
        const std::vector<uint8_t> shown = movedAndMended(before, c.dx, c.dy, after, &mended);
        EXPECT_TRUE(samePicture(shown, paintWhole(after), 0, "map-picture-mended"));
        // Only a change of everything paints everything.
        bool all = false;
        for (const Area& area : mended) {
            all = all || area == after.bounds();
        }
        EXPECT_EQ(all, c.everything);
    }
}

// A pin placed again after a drag a hair away from where the drag took it
// (the east-west scale follows the centre's latitude) keeps the place it was
// painted at, and is not painted again; placed a step away, it is.
TEST(MapPicture, APinPlacedAgainAHairAwayKeepsItsPaint) {
    const MapPicture before = sample();
    const auto mendedPixels = [&before](const MapPicture& after) {
        int pixels = 0;
        for (const Area& area : after.changesFrom(before, 5, 2)) {
            pixels += area.width * area.height;
        }
        return pixels;
    };
    const int exactly = mendedPixels(dragged(before, 5, 2));
    struct Case {
        float away; // pixels
        bool paintedAgain;
    };
    const Case cases[] = {{0.001f, false}, {-0.003f, false}, {1 / MapPicture::kPlaceSteps, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.away << " px away");
        MapPicture after = dragged(before, 5, 2);
        after.pins[1].x = MapPicture::place(before.pins[1].x + 5 + c.away);
        after.callout.tipX = MapPicture::place(before.callout.tipX + 5 + c.away);
        std::vector<Area> mended;
        const std::vector<uint8_t> shown = movedAndMended(before, 5, 2, after, &mended);
        EXPECT_TRUE(samePicture(shown, paintWhole(after), 0, "map-picture-placed-again"));
        if (c.paintedAgain) {
            EXPECT_GT(mendedPixels(after), exactly);
        } else {
            EXPECT_EQ(mendedPixels(after), exactly);
        }
    }
}

} // namespace
