#include "core/EventDispatcher.h"
#include "rendering/Renderer.h"
#include "rendering/TextureCache.h"
#include "scene/LabelAtlas.h"
#include "scene/LabelRig.h"
#include "scene/LayerColor.h"

#include <cstdio>
#include <string>

namespace {

using lark::LabelAtlas;
using lark::test::PixelImage;

class DirectorStatisticsTest : public lark::test::LabelRig {
protected:
    void SetUp() override {
        LabelRig::SetUp();
        // A clock that moves 1 ms at each reading: the frame rate and the frame
        // time shown are the same in every run, however loaded the machine.
        _director->setTimeSource([micros = 1000000000LL](struct timeval* now) mutable {
            micros += 1000;
            now->tv_sec = micros / 1000000;
            now->tv_usec = micros % 1000000;
            return true;
        });
    }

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
