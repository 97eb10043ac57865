#include "core/EventDispatcher.h"
#include "rendering/Renderer.h"
#include "rendering/TextureCache.h"
#include "scene/LabelAtlas.h"
#include "scene/LabelRig.h"
#include "scene/LayerColor.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

using lark::LabelAtlas;
using lark::test::PixelImage;

class DirectorStatisticsTest : public lark::test::LabelRig {
protected:
    void SetUp() override {
        LabelRig::SetUp();
        // A clock that moves 1 ms at each reading, or gives the readings a
        // test scripted: the frame rate and the frame time shown are the same
        // in every run, however loaded the machine.
        _director->setTimeSource([this](struct timeval* now) {
            if (_readings.empty()) {
                _micros += 1000;
            } else {
                _micros = _readings.front();
                _readings.pop_front();
            }
            now->tv_sec = _micros / 1000000;
            now->tv_usec = _micros % 1000000;
            return true;
        });
    }

    // One frame with statistics on whose clock readings, in microseconds
    // from a whole second, are `start` (the frame's delta time is measured
    // there) and `start + work` (after the swap: the frame's time). Gives
    // the picture.
    PixelImage timedFrame(int64_t start, int64_t work) {
        _readings = {kOrigin + start, kOrigin + start + work};
        const PixelImage picture = frame();
        EXPECT_TRUE(_readings.empty()) << "the frame read the clock other than twice";
        _readings.clear();
        return picture;
    }

    // Frames of 2 ms, 1 ms of it drawing, from `start` on: enough for the
    // smoothed values (which outlive directors) to settle at 2 ms and 1 ms
    // whatever earlier tests left in them. Returns the last frame's start.
    int64_t settle(int64_t start) {
        for (int i = 0; i < 200; ++i, start += 2000) {
            timedFrame(start, 1000);
        }
        return start - 2000;
    }

    // The frame-rate line as it looks showing `text`.
    PixelImage lineShowing(const std::string& text) {
        _director->setDisplayStats(false);
        LabelAtlas* label = line(text, 0);
        const PixelImage picture = frame();
        label->removeFromParent();
        return picture;
    }

    // Whether the frame-rate lines of two pictures (the bottom rows, below
    // the other two lines) agree; both pictures are saved when they do not.
    static ::testing::AssertionResult sameLine(const PixelImage& shown, const PixelImage& expected,
                                               const std::string& name) {
        int differing = 0, inked = 0;
        for (int y = 0; y < kLineRows; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                differing += !lark::test::colorNear(shown.at(x, y), expected.at(x, y), 8);
                inked += expected.at(x, y).r > 100;
            }
        }
        if (inked < 50) {
            return ::testing::AssertionFailure() << "the expected line has no ink";
        }
        if (differing == 0) {
            return ::testing::AssertionSuccess();
        }
        std::string file = name;
        for (char& ch : file) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        }
        const std::string base = lark::test::testOutputDir() + "/statistics-" + file;
        shown.savePng(base + "-shown.png");
        expected.savePng(base + "-expected.png");
        return ::testing::AssertionFailure()
               << differing << " pixels differ; pictures saved as " << base << "-*.png";
    }

    static constexpr int kLineRows = 22;
    static constexpr int64_t kOrigin = 2000000000LL;
    std::deque<int64_t> _readings;
    int64_t _micros = 1000000000LL;

    // A coloured block under the statistics, so that the scene draws something.
    void addBlock() {
        auto* block = lark::LayerColor::create(lark::Color4B(40, 60, 200, 255), 100, 60);
        block->setPosition(150, 50);
        _scene->addChild(block);
    }

    // The line the director shows, drawn by a label atlas of the scene.
    LabelAtlas* line(const std::string& text, float y) {
        lark::Texture2D* font = _director->getTextureCache()->findTexture("/lk_fps_images");
        EXPECT_NE(font, nullptr);
        LabelAtlas* label = LabelAtlas::create();
        label->setUseTexturePixelSize(true);
        EXPECT_TRUE(label->initWithString(text, font, 12, 32, '.'));
        label->setPosition(0, y);
        label->setGlobalZOrder(1000);
        _scene->addChild(label);
        return label;
    }
};

// The three lines show the frame's draw calls and vertices as the renderer
// counted them for the scene, and the frame rate not yet measured.
TEST_F(DirectorStatisticsTest, ThreeLinesShowTheRenderersCounters) {
    addBlock();
    uint64_t batches = 0, vertices = 0;
    _director->getEventDispatcher()->addCustomListener("director_after_visit", [&](lark::EventCustom*) {
        batches = _director->getRenderer()->getDrawnBatches();
        vertices = _director->getRenderer()->getDrawnVertices();
    });
    _director->setDisplayStats(true);
    const PixelImage shown = frame();
    ASSERT_GT(batches, 0u);

    // The same picture without the statistics, the lines drawn by the test.
    _director->setDisplayStats(false);
    char calls[32], verts[32];
    std::snprintf(calls, sizeof(calls), "GL calls:%6lu", static_cast<unsigned long>(batches));
    std::snprintf(verts, sizeof(verts), "GL verts:%6lu", static_cast<unsigned long>(vertices));
    line(verts, 44);
    line(calls, 22);
    line("00.0", 0);
    const PixelImage expected = frame();

    int differing = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const lark::test::Rgba a = shown.at(x, y), b = expected.at(x, y);
            differing += !lark::test::colorNear(a, b, 8);
            inked += x < 150 && a.r > 100;
        }
    }
    if (differing) {
        shown.savePng(lark::test::testOutputDir() + "/statistics-shown.png");
        expected.savePng(lark::test::testOutputDir() + "/statistics-expected.png");
    }
    EXPECT_EQ(differing, 0) << "pictures saved in " << lark::test::testOutputDir();
    // Ink in each of the three bands.
    for (int band = 0; band < 3; ++band) {
        int ink = 0;
        for (int y = band * 22 + 8; y < band * 22 + 22; ++y) {
            for (int x = 0; x < 100; ++x) {
                ink += shown.at(x, y).r > 100;
            }
        }
        EXPECT_GT(ink, 10) << "band " << band;
    }
    EXPECT_GT(inked, 100);
}

// The frame-rate line shows "rate / frame time": the rate is 1 over the
// smoothed delta time (a tenth of the new delta, nine tenths of the old),
// the frame time (clock read-out to swap) smoothed the same way and shown as
// it stood before the frame; one decimal and three.
TEST_F(DirectorStatisticsTest, FrameRateLineShowsTheSmoothedRateAndFrameTime) {
    _director->setDisplayStats(true);
    const int64_t settled = settle(0) + 2000;
    const PixelImage afterSettling = timedFrame(settled, 1000);
    // 151 ms since the last frame, 150 ms of it drawing; then 151 ms again.
    const PixelImage afterSlow = timedFrame(settled + 151000, 150000);
    const PixelImage afterNext = timedFrame(settled + 302000, 1000);

    const struct {
        const char* when;
        const PixelImage& shown;
        const char* text;
    } cases[] = {
        {"after settling", afterSettling, "500.0 / 0.001"},
        // 1 / (0.1 x 0.151 + 0.9 x 0.002) = 59.17, the frame time still 0.001.
        {"after a slow frame", afterSlow, "59.2 / 0.001"},
        // 1 / (0.1 x 0.151 + 0.9 x 0.0169) = 32.99; 0.1 x 0.150 + 0.9 x 0.001.
        {"after a long drawing", afterNext, "33.0 / 0.016"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        EXPECT_TRUE(sameLine(c.shown, lineShowing(c.text), c.text));
    }
}

// The line changes only once more than 0.1 s has gathered since it last
// changed (exactly 0.1 s is not enough). A frame with a delta time of 0 (the
// first after a resume, or a clock that did not move) adds nothing to that
// time and takes the smoothed delta to 0.9 of what it was: no division by
// the zero delta.
TEST_F(DirectorStatisticsTest, FrameRateLineRefreshesAfterMoreThanATenthOfASecond) {
    _director->setDisplayStats(true);
    const int64_t settled = settle(0);
    std::vector<std::pair<std::string, PixelImage>> shown;
    auto step = [&](const char* what, int64_t start) { shown.emplace_back(what, timedFrame(start, 1000)); };

    // 150 ms: changed, the gathered time starts again from 0.
    const int64_t refreshed = settled + 150000;
    step("59.5 / 0.001", refreshed);
    // Exactly 0.1 s later (in the same second: the delta is exactly 0.1f): unchanged.
    const int64_t tenth = refreshed + 100000;
    step("59.5 / 0.001", tenth);
    _director->pause();
    _director->resume();
    step("59.5 / 0.001", tenth); // the zero delta of the frame after a resume
    step("59.5 / 0.001", tenth); // the clock stood still
    // 1 ms more: over 0.1 s. 1 / (0.1 x 0.001 + 0.9 x 0.9 x 0.9 x 0.02512) = 54.31;
    // without the zero deltas' shrinking it would be 44.0.
    step("54.3 / 0.001", tenth + 1000);
    // 30 ms frames: 0.03, 0.06, 0.09 s unchanged, 0.12 s changed.
    for (int i = 1; i <= 4; ++i) {
        step(i < 4 ? "54.3 / 0.001" : "44.6 / 0.001", tenth + 1000 + i * 30000);
    }

    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_TRUE(sameLine(shown[i].second, lineShowing(shown[i].first), "refresh-" + std::to_string(i)));
    }
}

TEST_F(DirectorStatisticsTest, OffDrawsNothingAndRebuildingKeepsTheTexts) {
    addBlock();
    const PixelImage plain = frame();
    EXPECT_TRUE(
        lark::test::regionNear(plain, 0, 0, 140, 80, lark::test::Rgba{0, 0, 0, 255}, 0, "statistics-off"));

    _director->setDisplayStats(true);
    frame();
    const PixelImage before = frame();
    // A new design resolution rebuilds the labels with the texts they showed.
    _director->buildStatisticsLabels();
    _director->setDisplayStats(true);
    uint64_t batches = 0;
    _director->getEventDispatcher()->addCustomListener("director_after_visit", [&](lark::EventCustom*) {
        batches = _director->getRenderer()->getDrawnBatches();
    });
    const PixelImage after = frame();
    int differing = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 140; ++x) {
            differing += !lark::test::colorNear(before.at(x, y), after.at(x, y), 8);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(batches, 0u);
}

// Statistics that are not shown cost nothing at start-up: their font is
// decoded and their lines built at the first frame that shows them.
TEST_F(DirectorStatisticsTest, HiddenStatisticsAreBuiltAtTheFirstFrameThatShowsThem) {
    lark::TextureCache* textures = _director->getTextureCache();
    _director->setDisplayStats(false);
    textures->removeTexture("/lk_fps_images");
    _director->buildStatisticsLabels(); // as a new view or design size asks
    frame();
    EXPECT_EQ(textures->findTexture("/lk_fps_images"), nullptr);

    _director->setDisplayStats(true);
    const PixelImage shown = frame();
    EXPECT_NE(textures->findTexture("/lk_fps_images"), nullptr);
    int ink = 0;
    for (int y = 0; y < 66; ++y) {
        for (int x = 0; x < 100; ++x) {
            ink += shown.at(x, y).r > 100;
        }
    }
    EXPECT_GT(ink, 30);
}

} // namespace
