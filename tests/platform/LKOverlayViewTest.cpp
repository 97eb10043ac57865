// An overlay's painted picture: marks gathered between frames and painted
// once, in a frame that is drawn; a scroll that moves what is painted and
// paints and uploads only what comes into view, the picture on screen the
// same as one painted whole; paint handlers that change their overlay.
#include "platform/LKOverlayView.h"

#include "ViewRig.h"
#include "core/Director.h"
#include "core/Vector.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace lark {
// For the tests' comparisons and messages.
bool operator==(const LKOverlayView::PaintArea& a, const LKOverlayView::PaintArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const LKOverlayView::PaintArea& area, std::ostream* out) {
    *out << "{" << area.x << ", " << area.y << ", " << area.width << ", " << area.height << "}";
}
} // namespace lark

namespace {

using lark::LKOverlayView;
using lark::Rect;
using lark::test::PixelImage;
using lark::test::Rgba;
using lark::test::ViewRig;
using Area = LKOverlayView::PaintArea;

// What the picture shows at a point of its content: every pixel differs
// from its neighbours, and from those a picture's width or height away.
Rgba content(int x, int y) {
    return Rgba{static_cast<uint8_t>(x * 3 + 100), static_cast<uint8_t>(y * 5 + 50),
                static_cast<uint8_t>(x * 7 + y * 11), 255};
}

// A paint handler over content that has been scrolled by (scrollX, scrollY):
// it paints each area as it is asked, and tells what it was asked.
struct Painter {
    int scrollX = 0;
    int scrollY = 0;
    std::vector<Area> areas;
    int64_t pixels = 0;

    LKOverlayView::PaintHandler handler() {
        return [this](LKOverlayView*, const Area& area, uint8_t* rgba, size_t stride) {
            areas.push_back(area);
            pixels += int64_t(area.width) * area.height;
            for (int row = 0; row < area.height; ++row) {
                for (int column = 0; column < area.width; ++column) {
                    const Rgba c = content(area.x + column - scrollX, area.y + row - scrollY);
                    uint8_t* pixel =
                        rgba + static_cast<size_t>(row) * stride + static_cast<size_t>(column) * 4;
                    pixel[0] = c.r;
                    pixel[1] = c.g;
                    pixel[2] = c.b;
                    pixel[3] = c.a;
                }
            }
        };
    }
    void scroll(LKOverlayView* overlay, int dx, int dy) {
        overlay->scrollContent(dx, dy);
        scrollX += dx;
        scrollY += dy;
    }
};

// The overlay on screen, at its frame's place and turned as it is, is the
// content scrolled as `painter` says: pixel for pixel (within 1), every
// pixel of the frame.
testing::AssertionResult showsContent(const PixelImage& screen, LKOverlayView* overlay,
                                      const Painter& painter, const std::string& name) {
    const Rect frame = overlay->getFrame();
    const int wide = overlay->getPixelsWide();
    const int high = overlay->getPixelsHigh();
    const int turns = overlay->getQuarterTurns();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < static_cast<int>(frame.size.height); ++y) {
        for (int x = 0; x < static_cast<int>(frame.size.width); ++x) {
            // The picture pixel a clockwise turn brings to (x, y) of the frame.
            int px = x;
            int py = y;
            if (turns == 1) {
                px = y;
                py = high - 1 - x;
            } else if (turns == 2) {
                px = wide - 1 - x;
                py = high - 1 - y;
            } else if (turns == 3) {
                px = wide - 1 - y;
                py = x;
            }
            const Rgba expected = content(px - painter.scrollX, py - painter.scrollY);
            const Rgba seen = screen.at(static_cast<int>(frame.origin.x) + x,
                                        screen.height - 1 - (static_cast<int>(frame.origin.y) + y));
            if (!lark::test::colorNear(seen, expected, 1)) {
                if (wrong++ == 0) {
                    std::ostringstream out;
                    out << "at (" << x << ", " << y << ") of the frame " << seen << ", expected " << expected;
                    first = out.str();
                }
            }
        }
    }
    if (wrong == 0) {
        return testing::AssertionSuccess();
    }
    const std::string path = lark::test::testOutputDir() + "/" + name + ".png";
    screen.savePng(path);
    return testing::AssertionFailure()
           << wrong << " pixels differ, first " << first << "; picture in " << path;
}

class LKOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        rig.director()->runWithScene(lark::Scene::create());
        rig.harness().frame();
        glClearColor(0, 0, 0, 1);
    }

    // A painted overlay of 64 x 48 pixels on the view, held by the test.
    LKOverlayView* addPainted(Painter& painter, int turns = 0) {
        LKOverlayView* overlay = LKOverlayView::create();
        held.pushBack(overlay);
        overlay->setQuarterTurns(turns);
        overlay->setFrame(turns % 2 ? Rect(10, 20, 48, 64) : Rect(10, 20, 64, 48));
        EXPECT_TRUE(overlay->setPictureSize(64, 48));
        overlay->setPaintHandler(painter.handler());
        rig.view()->addOverlay(overlay);
        return overlay;
    }

    // Whether the next frame was drawn (and presented).
    bool presents() {
        const uint64_t before = rig.director()->getDrawnFrames();
        rig.harness().frame();
        return rig.director()->getDrawnFrames() > before;
    }

    ViewRig rig;
    lark::Vector<LKOverlayView*> held;

    void TearDown() override {
        for (LKOverlayView* overlay : std::vector<LKOverlayView*>(rig.view()->getOverlays().begin(),
                                                                  rig.view()->getOverlays().end())) {
            rig.view()->removeOverlay(overlay);
        }
        held.clear();
    }
};

TEST_F(LKOverlayViewTest, MarksArePaintedOnceInTheNextDrawnFrameAndOnlyThere) {
    Painter painter;
    LKOverlayView* overlay = addPainted(painter);
    EXPECT_TRUE(painter.areas.empty()) << "nothing is painted before a frame";
    EXPECT_TRUE(presents());
    EXPECT_EQ(painter.areas, (std::vector<Area>{Area{0, 0, 64, 48}}));
    EXPECT_EQ(overlay->getPaintPasses(), 1u);
    EXPECT_TRUE(showsContent(rig.drawAndCapture(), overlay, painter, "overlay-first-paint"));

    // A frame with nothing marked draws and paints nothing.
    EXPECT_FALSE(presents());
    EXPECT_EQ(overlay->getPaintPasses(), 1u);

    // Marks made between two frames are merged and painted in one pass;
    // the next frame draws nothing more.
    painter.areas.clear();
    overlay->setNeedsDisplayInArea(Area{0, 0, 10, 10});
    overlay->setNeedsDisplayInArea(Area{10, 0, 5, 10});
    overlay->setNeedsDisplayInArea(Area{2, 2, 3, 3});
    overlay->setNeedsDisplayInArea(Area{40, 30, 100, 100});
    overlay->setNeedsDisplayInArea(Area{-20, -20, 10, 50});
    overlay->setNeedsDisplayInArea(Area{10, 10, 0, 5});
    EXPECT_TRUE(presents());
    EXPECT_EQ(painter.areas, (std::vector<Area>{{0, 0, 15, 10}, {40, 30, 24, 18}}));
    EXPECT_EQ(overlay->getPaintPasses(), 2u);
    EXPECT_FALSE(presents());

    // A mark outside the picture is none.
    const uint64_t revision = overlay->getRevision();
    overlay->setNeedsDisplayInArea(Area{64, 0, 5, 5});
    EXPECT_EQ(overlay->getRevision(), revision);
    EXPECT_FALSE(presents());

    // A hidden overlay, or one off its view, is painted once it shows again.
    painter.areas.clear();
    overlay->setHidden(true);
    overlay->setNeedsDisplay();
    EXPECT_TRUE(presents());
    EXPECT_TRUE(painter.areas.empty());
    overlay->setHidden(false);
    EXPECT_TRUE(presents());
    EXPECT_EQ(painter.areas, (std::vector<Area>{Area{0, 0, 64, 48}}));
    painter.areas.clear();
    rig.view()->removeOverlay(overlay);
    overlay->setNeedsDisplayInArea(Area{1, 1, 1, 1});
    rig.harness().frame();
    EXPECT_TRUE(painter.areas.empty());
    // Put back, it is uploaded from what was painted: only the mark is painted.
    rig.view()->addOverlay(overlay);
    const uint64_t uploaded = overlay->getUploadedPixels();
    const PixelImage back = rig.drawAndCapture();
    EXPECT_EQ(painter.areas, (std::vector<Area>{Area{1, 1, 1, 1}}));
    EXPECT_EQ(overlay->getUploadedPixels() - uploaded, 64u * 48u);
    EXPECT_TRUE(showsContent(back, overlay, painter, "overlay-put-back"));
    EXPECT_EQ(overlay->getPaintPasses(), 4u);
}

TEST_F(LKOverlayViewTest, AScrollPaintsAndUploadsOnlyWhatComesIntoViewAndShowsThePictureWhole) {
    struct Step {
        std::vector<std::pair<int, int>> scrolls; ///< in one frame
        Area mark;                                ///< made before the scrolls, when not empty
        int64_t painted;                          ///< pixels painted (and uploaded) in the frame
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"down a few rows", {{{{0, 5}}, {}, 64 * 5}}},
        {"up twice in a frame: one band", {{{{0, -7}, {0, -3}}, {}, 64 * 10}}},
        {"left: a narrow band, packed", {{{{-6, 0}}, {}, 6 * 48}}},
        {"right then down, and across the texture's edges",
         {{{{9, 0}}, {}, 9 * 48},
          {{{0, 30}}, {}, 64 * 30},
          {{{0, -25}}, {}, 64 * 25},
          {{{-20, 13}}, {}, 20 * 48 + 64 * 13}}},
        {"round the ring more than once",
         {{{{0, 40}}, {}, 64 * 40},
          {{{0, 40}}, {}, 64 * 40},
          {{{0, 40}}, {}, 64 * 40},
          {{{50, 0}}, {}, 50 * 48}}},
        {"a mark made before moves with the picture",
         {{{{0, 3}}, {10, 10, 5, 5}, 64 * 3 + 25}, {{{0, -40}}, {10, 44, 4, 4}, 64 * 40 + 4 * 4}}},
        {"as far as the picture is high: all of it", {{{{0, 48}}, {}, 64 * 48}}},
        {"back and forth in a frame: what went out of view and back", {{{{0, 10}, {0, -10}}, {}, 64 * 10}}},
    };
    for (int turns = 0; turns < 4; ++turns) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", quarter turns " + std::to_string(turns));
            Painter painter;
            LKOverlayView* overlay = addPainted(painter, turns);
            rig.harness().frame();
            int stepNumber = 0;
            for (const Step& step : c.steps) {
                SCOPED_TRACE("step " + std::to_string(stepNumber++));
                painter.pixels = 0;
                const uint64_t uploaded = overlay->getUploadedPixels();
                const uint64_t passes = overlay->getPaintPasses();
                if (step.mark.width > 0) {
                    overlay->setNeedsDisplayInArea(step.mark);
                }
                for (const auto& scroll : step.scrolls) {
                    painter.scroll(overlay, scroll.first, scroll.second);
                }
                const PixelImage screen = rig.drawAndCapture();
                EXPECT_EQ(overlay->getPaintPasses(), passes + 1);
                EXPECT_EQ(painter.pixels, step.painted);
                // Parts painted twice (where bands cross) may be uploaded once.
                EXPECT_LE(overlay->getUploadedPixels() - uploaded, uint64_t(step.painted));
                EXPECT_GT(overlay->getUploadedPixels() - uploaded, 0u);
                EXPECT_TRUE(showsContent(screen, overlay, painter, "overlay-scrolled"));
            }
            rig.view()->removeOverlay(overlay);
        }
    }
}

TEST_F(LKOverlayViewTest, AHandlerMayChangeItsOverlayWhilePainting) {
    struct Case {
        const char* name;
        // What the handler does on its first call (after painting); its later calls only paint.
        std::function<void(LKOverlayView*, Painter&)> act;
        // Paint passes in the frame after the one that painted first.
        uint64_t passesAfter;
        // The handler writes its area again after the act.
        bool writesAfter = false;
    };
    const Case cases[] = {
        {"marks again: painted in the next frame", [](LKOverlayView* o, Painter&) { o->setNeedsDisplay(); },
         1},
        {"scrolls: what came into view is painted next frame",
         [](LKOverlayView* o, Painter& p) { p.scroll(o, 3, -4); }, 1},
        {"throws: what it did not paint is painted next frame", [](LKOverlayView*, Painter&) { throw 7; }, 1},
        {"resizes the picture: painted whole at its new size",
         [](LKOverlayView* o, Painter&) { ASSERT_TRUE(o->setPictureSize(30, 20)); }, 1, true},
        {"lets go of its handler: nothing more is painted",
         [](LKOverlayView* o, Painter&) { o->setPaintHandler(nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painter painter;
        LKOverlayView* overlay = addPainted(painter);
        rig.harness().frame();
        // Two areas, so that the pass has more to paint after the first.
        overlay->setNeedsDisplayInArea(Area{0, 0, 8, 8});
        overlay->setNeedsDisplayInArea(Area{40, 30, 8, 8});
        const LKOverlayView::PaintHandler paint = painter.handler();
        bool acted = false;
        overlay->setPaintHandler([&](LKOverlayView* view, const Area& area, uint8_t* rgba, size_t stride) {
            const bool first = !acted;
            acted = true;
            paint(view, area, rgba, stride);
            if (first) {
                c.act(view, painter);
                if (c.writesAfter) {
                    // A buffer the act replaced is still the handler's while it runs.
                    paint(view, area, rgba, stride);
                }
            }
        });
        painter.areas.clear();
        bool threw = false;
        try {
            rig.harness().frame();
        } catch (int) {
            threw = true;
        }
        EXPECT_TRUE(acted);
        EXPECT_EQ(threw, std::string(c.name).rfind("throws", 0) == 0);
        const uint64_t passes = overlay->getPaintPasses();
        PixelImage screen = rig.drawAndCapture();
        EXPECT_EQ(overlay->getPaintPasses(), passes + c.passesAfter);
        if (overlay->getPixelsWide() == 64 && c.passesAfter) {
            EXPECT_TRUE(showsContent(screen, overlay, painter, "overlay-hostile"));
        }
        EXPECT_FALSE(presents()) << "settled";
        rig.view()->removeOverlay(overlay);
    }

    // A handler that takes its overlay off the view, which held it alone,
    // and paints on.
    Painter painter;
    LKOverlayView* overlay = LKOverlayView::create();
    overlay->setFrame(Rect(0, 0, 20, 20));
    overlay->setPictureSize(20, 20);
    const LKOverlayView::PaintHandler paint = painter.handler();
    overlay->setPaintHandler([&](LKOverlayView* view, const Area& area, uint8_t* rgba, size_t stride) {
        rig.view()->removeOverlay(view);
        paint(view, area, rgba, stride);
    });
    rig.view()->addOverlay(overlay);
    overlay->setHidden(true);
    rig.harness().frame(); // the pool lets go of it
    ASSERT_EQ(overlay->getReferenceCount(), 1u);
    overlay->setHidden(false);
    rig.harness().frame();
    EXPECT_EQ(painter.areas, (std::vector<Area>{Area{0, 0, 20, 20}}));
    EXPECT_EQ(rig.view()->getOverlays().size(), 0u);
}

TEST_F(LKOverlayViewTest, APaintedPictureIsTheHandlersAndSizesAreCheckedAsForSetPixels) {
    Painter painter;
    LKOverlayView* overlay = addPainted(painter);
    rig.harness().frame();
    const Area refused[] = {{0, 0, 0, 10}, {0, 0, 10, -1}, {0, 0, 16385, 1}, {0, 0, 1, 20000}};
    for (const Area& size : refused) {
        EXPECT_FALSE(overlay->setPictureSize(size.width, size.height));
        EXPECT_EQ(overlay->getPixelsWide(), 64);
        EXPECT_EQ(overlay->getPixelsHigh(), 48);
    }
    // The same size again is no change.
    const uint64_t revision = overlay->getRevision();
    EXPECT_TRUE(overlay->setPictureSize(64, 48));
    EXPECT_EQ(overlay->getRevision(), revision);

    const std::vector<uint8_t> red(8 * 8 * 4, 255);
    EXPECT_FALSE(overlay->setPixels(red.data(), red.size(), 8, 8)) << "the picture is the handler's";
    EXPECT_EQ(overlay->getPixelsWide(), 64);

    // Without its handler the overlay keeps showing what was painted, until
    // given a picture: nothing is marked or moved.
    painter.scroll(overlay, 0, 9);
    rig.harness().frame();
    overlay->setPaintHandler(nullptr);
    const uint64_t unpainted = overlay->getRevision();
    overlay->setNeedsDisplay();
    overlay->setNeedsDisplayInArea(Area{0, 0, 5, 5});
    overlay->scrollContent(0, 4);
    EXPECT_EQ(overlay->getRevision(), unpainted);
    EXPECT_TRUE(showsContent(rig.drawAndCapture(), overlay, painter, "overlay-without-handler"));
    ASSERT_TRUE(overlay->setPixels(red.data(), red.size(), 8, 8));
    EXPECT_EQ(overlay->getTextureOriginY(), 0);
    overlay->setFrame(Rect(10, 20, 8, 8));
    EXPECT_TRUE(lark::test::regionNear(rig.drawAndCapture(), 10, 284 - 28, 8, 8, Rgba{255, 255, 255, 255}, 1,
                                       "overlay-given-pixels"));
}

} // namespace
