// Colour and gradient layers: corner data, and what the director's frame
// draws in the GL rig.

#include "scene/LayerColor.h"
#include "rendering/RenderFixture.h"
#include "scene/LayerGradient.h"
#include "scene/Scene.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using lark::Color3B;
using lark::Color4B;
using lark::Color4F;
using lark::LayerColor;
using lark::LayerGradient;
using lark::Vec2;
using lark::test::Rgba;

// Draws through the base fixture's director and renderer, and reads back the kSize by kSize window
// that the base class sets up.
class LayerColorTest : public lark::test::RenderFixture {
protected:
    /// Runs a scene holding the node and draws one frame.
    void drawFrameWith(lark::Node* node) {
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(node);
        _director->runWithScene(scene);
        // The frame is drawn by mainLoop, so pixels read after this call show the node.
        _director->mainLoop();
    }

    // Reads the whole window from its lower-left origin, so image coordinates match layer
    // positions: a layer at (8, 12) shows at x 8, y 12.
    lark::test::PixelImage frame() const { return lark::test::readPixels(0, 0, kSize, kSize); }
};

/// A gradient layer over the window from start to end, downwards.
LayerGradient* gradient(const Color4B& start, const Color4B& end) {
    LayerGradient* layer = LayerGradient::create();
    // Sets both end colours again on the already created layer; the vector and compression keep
    // the defaults that create gave.
    layer->initWithColor(start, end);
    return layer;
}

// Compares each channel within 1e-4 so float rounding in the corner maths passes; the trace names
// the failing corner.
void expectCorner(const Color4F& actual, const Color4F& expected, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_NEAR(actual.r, expected.r, 1e-4);
    EXPECT_NEAR(actual.g, expected.g, 1e-4);
    EXPECT_NEAR(actual.b, expected.b, 1e-4);
    EXPECT_NEAR(actual.a, expected.a, 1e-4);
}

// Checks the three LayerColor creators, then the defaults of a LayerGradient made with no
// arguments.
TEST_F(LayerColorTest, CreationFunctionsSizeTheLayerAndSetItsBlend) {
    LayerColor* window = LayerColor::create(Color4B(1, 2, 3, 4));
    LayerColor* sized = LayerColor::create(Color4B(1, 2, 3, 4), 100, 50);
    LayerColor* clear = LayerColor::create();
    ASSERT_TRUE(window && sized && clear);
    // Without a size, the layer takes the window size; the colourless creator also comes out with
    // opacity 0.
    EXPECT_EQ(window->getContentSize(), lark::Size(kSize, kSize));
    EXPECT_EQ(clear->getContentSize(), lark::Size(kSize, kSize));
    EXPECT_EQ(clear->getDisplayedOpacity(), 0);
    EXPECT_EQ(sized->getContentSize(), lark::Size(100, 50));
    // Corners run (0, 0), (w, 0), (0, h), (w, h), which is the order of a four-vertex strip: lower
    // edge first, then upper.
    const Vec2* corners = sized->getCornerPositions();
    EXPECT_EQ(corners[0], Vec2(0, 0));
    EXPECT_EQ(corners[1], Vec2(100, 0));
    EXPECT_EQ(corners[2], Vec2(0, 50));
    EXPECT_EQ(corners[3], Vec2(100, 50));
    // Colour layers blend by source alpha without premultiplying, which the opacity test below
    // relies on.
    EXPECT_EQ(sized->getBlendFunc(), lark::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(sized->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(sized->getOpacity(), 4);
    EXPECT_NE(sized->getGLProgramState(), nullptr);
    sized->setTag(9);
    // The description shows only the class name and the tag.
    EXPECT_EQ(sized->description(), "<LayerColor | Tag = 9>");
    // A plain gradient runs opaque black to opaque black, downwards, with compressed
    // interpolation, over the whole window.
    LayerGradient* plain = LayerGradient::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getColor(), Color3B(0, 0, 0));
    EXPECT_EQ(plain->getEndColor(), Color3B(0, 0, 0));
    EXPECT_EQ(plain->getStartOpacity(), 255);
    EXPECT_EQ(plain->getEndOpacity(), 255);
    EXPECT_EQ(plain->getVector(), Vec2(0, -1));
    EXPECT_TRUE(plain->isCompressedInterpolation());
    EXPECT_EQ(plain->getContentSize(), lark::Size(kSize, kSize));
    plain->setTag(2);
    EXPECT_EQ(plain->description(), "<LayerGradient | Tag = 2>");
}

// The red layer must fill exactly its 20 by 10 rectangle at (8, 12), and the window around it must
// stay black.
TEST_F(LayerColorTest, CoversExactlyItsRectangleFromItsPosition) {
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 20, 10);
    layer->setPosition(8, 12);
    drawFrameWith(layer);
    const auto image = frame();
    const Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // Tolerance 0: every pixel inside must be pure red, so the edges may not bleed or fall short.
    EXPECT_TRUE(regionNear(image, 8, 12, 20, 10, red, 0, "layer_color_rect"));
    // The four black checks cover the bands below y 12 and above y 22, then the pieces left of x 8
    // and right of x 28 within the layer's rows.
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, 12, black, 0, "layer_color_rect"));
    EXPECT_TRUE(regionNear(image, 0, 22, kSize, kSize - 22, black, 0, "layer_color_rect"));
    EXPECT_TRUE(regionNear(image, 0, 12, 8, 10, black, 0, "layer_color_rect"));
    EXPECT_TRUE(regionNear(image, 28, 12, kSize - 28, 10, black, 0, "layer_color_rect"));
    // One strip of four vertices.
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 4u);
}

// Renders each case twice, once plain and once with the stencil test on, then compares the two
// frames byte for byte.
TEST_F(LayerColorTest, AnOpaqueUprightLayerIsClearedWithTheSamePixelsAsDrawn) {
    // Each layer is drawn once as it comes and once with a stencil test that
    // passes everything, which rules the clear out: the pixels must be the
    // same byte for byte, at whole pixels, a fraction off them, near pixel
    // centres (where the layer is drawn) and in either projection.
    struct Case {
        // The projection, the layer's geometry and the alpha vary per case; the colours stay the
        // same in every case.
        const char* name;
        lark::Director::Projection projection;
        Vec2 position;
        float width, height, scale, rotation;
        uint8_t alpha;
    };
    using P = lark::Director::Projection;
    // The cases cover the edges that are hardest to round: fractions of a pixel, edges near pixel
    // centres, half-pixel scaling, rotation and a translucent alpha.
    const Case cases[] = {
        {"2D, whole pixels", P::_2D, {8, 12}, 20, 10, 1, 0, 255},
        {"3D, whole window", P::_3D, {0, 0}, kSize, kSize, 1, 0, 255},
        {"3D, inner rectangle", P::_3D, {5, 9}, 30, 17, 1, 0, 255},
        {"2D, edges a third of a pixel off", P::_2D, {8.33f, 12.67f}, 20, 10, 1, 0, 255},
        {"2D, edges near pixel centres", P::_2D, {8.49f, 12.5f}, 20, 10, 1, 0, 255},
        {"2D, scaled to half pixels", P::_2D, {8, 12}, 21, 11, 0.5f, 0, 255},
        {"2D, rotated", P::_2D, {20, 20}, 20, 10, 1, 30, 255},
        {"2D, translucent", P::_2D, {8, 12}, 20, 10, 1, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The projection is set before the scene is built, so both passes of one case draw under
        // the same projection.
        _director->setProjection(c.projection);
        lark::test::PixelImage images[2];
        for (int stencilled = 0; stencilled < 2; ++stencilled) {
            lark::Scene* scene = lark::Scene::create();
            // A blue 13 by 27 layer lies under the tested layer, so pixels drawn over it show a
            // difference that drawing over black alone could hide.
            scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 13, 27));
            LayerColor* layer = LayerColor::create(Color4B(255, 80, 0, c.alpha), c.width, c.height);
            layer->setPosition(c.position);
            layer->setScale(c.scale);
            layer->setRotation(c.rotation);
            scene->addChild(layer);
            // Replacing the scene for each pass gives both passes the same fresh node tree.
            _director->replaceScene(scene);
            // The stencil always passes and never writes, so it changes no pixel; it only forces
            // the layer onto the ordinary draw path.
            if (stencilled) {
                glEnable(GL_STENCIL_TEST);
                glStencilFunc(GL_ALWAYS, 0, 0xff);
                glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            }
            _director->mainLoop();
            if (stencilled) {
                // Switched off again before the read, so later cases and tests start without the
                // stencil test.
                glDisable(GL_STENCIL_TEST);
            }
            images[stencilled] = frame();
        }
        EXPECT_TRUE(images[0].rgba == images[1].rgba);
        // On a mismatch, both frames are written out so the differing pixels can be inspected.
        if (images[0].rgba != images[1].rgba) {
            images[0].savePng("test-output/layer_cleared.png");
            images[1].savePng("test-output/layer_drawn.png");
        }
    }
}

TEST_F(LayerColorTest, OpacityBlendsBySourceAlphaAndFollowsLaterChanges) {
    struct Case {
        const char* name;
        uint8_t alpha;    // the colour's alpha at creation
        int laterOpacity; // -1: unchanged
        // Worked example for alpha 128, where a is about 0.502: red 255 × 0.502 gives 128, blue
        // 255 × 0.498 gives 127, alpha 0.252 + 0.498 = 0.75 gives 191.
        Rgba expected;    // red over blue; the frame's alpha is blended too: a² + (1 - a)
    };
    // Later opacity 64, where a is about 0.251: red 64, blue 191, alpha 0.063 + 0.749 gives 207;
    // the third case shows that setOpacity replaces the alpha given at creation.
    const Case cases[] = {
        {"alpha 128", 128, -1, {128, 0, 127, 191}},
        {"opaque, then 64", 255, 64, {64, 0, 191, 207}},
        {"alpha 128, then 255", 128, 255, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
        LayerColor* top = LayerColor::create(Color4B(255, 0, 0, c.alpha));
        scene->addChild(top);
        // Only cases with a later opacity call setOpacity; -1 leaves the creation alpha alone.
        if (c.laterOpacity >= 0) {
            top->setOpacity(static_cast<uint8_t>(c.laterOpacity));
            for (int i = 0; i < 4; ++i) {
                // setOpacity must rewrite all four corner alphas at once, before any frame is
                // drawn.
                EXPECT_NEAR(top->getCornerColors()[i].a, c.laterOpacity / 255.0f, 1e-6);
            }
        }
        _director->replaceScene(scene);
        _director->mainLoop();
        // Tolerance 2 absorbs the rounding of the blend in 8-bit channels.
        EXPECT_TRUE(regionNear(frame(), 0, 0, kSize, kSize, c.expected, 2, std::string("layer_opacity")));
    }
}

TEST_F(LayerColorTest, GradientCornersFollowTheVector) {
    const Color4F red(1, 0, 0, 1), blue(0, 0, 1, 1), half(0.5f, 0, 0.5f, 1);
    // f of an axis-parallel vector without compression: (c ± 1) / 2c.
    const float high = (1.4142135f + 1) / 2.828427f, low = (1.4142135f - 1) / 2.828427f;
    // f is the share of the start colour: f of red plus 1 - f of blue.
    auto mix = [&](float f) { return Color4F(f, 0, 1 - f, 1); };
    struct Case {
        const char* name;
        Vec2 vector;
        bool compressed;
        Color4F corners[4]; // (0, 0), (w, 0), (0, h), (w, h)
    };
    // The start colour sits where the vector comes from and the end where it points: downwards
    // means red at the top and blue at the bottom.
    const Case cases[] = {
        {"down, compressed", Vec2(0, -1), true, {blue, blue, red, red}},
        {"down", Vec2(0, -1), false, {mix(low), mix(low), mix(high), mix(high)}},
        {"diagonal, compressed", Vec2(1, 1), true, {red, half, half, blue}},
        {"diagonal", Vec2(1, 1), false, {red, half, half, blue}},
        {"long diagonal, compressed", Vec2(7, 7), true, {red, half, half, blue}},
        {"right, compressed", Vec2(2, 0), true, {red, blue, red, blue}},
        {"none", Vec2(0, 0), true, {red, red, red, red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerGradient* layer = gradient(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
        layer->setCompressedInterpolation(c.compressed);
        layer->setVector(c.vector);
        const Color4F* corners = layer->getCornerColors();
        expectCorner(corners[0], c.corners[0], "(0, 0)");
        expectCorner(corners[1], c.corners[1], "(w, 0)");
        expectCorner(corners[2], c.corners[2], "(0, h)");
        expectCorner(corners[3], c.corners[3], "(w, h)");
    }
}

TEST_F(LayerColorTest, GradientColoursAndOpacitiesChangeAtOnce) {
    // An end alpha of 51 is 0.2 of full opacity, which the corner checks use.
    LayerGradient* layer = gradient(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 51));
    // getColor and getOpacity report the start colour and the start opacity.
    EXPECT_EQ(layer->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 255);
    // Corner 0 is (0, 0), the bottom, which under the default downward vector holds the end
    // colour.
    expectCorner(layer->getCornerColors()[0], Color4F(0, 0, 1, 0.2f), "end at the bottom");

    // Changing the end colour keeps the end's own 0.2 alpha.
    layer->setEndColor(Color3B(0, 255, 0));
    expectCorner(layer->getCornerColors()[0], Color4F(0, 1, 0, 0.2f), "new end colour");
    layer->setStartColor(Color3B(0, 0, 255));
    // Corner 3 is (w, h), the top, where the start colour shows.
    expectCorner(layer->getCornerColors()[3], Color4F(0, 0, 1, 1), "new start colour");
    // The node's opacity scales both ends.
    layer->setOpacity(128);
    // Here o is about 0.502, so the end's alpha becomes about 0.100.
    const float o = 128 / 255.0f;
    expectCorner(layer->getCornerColors()[3], Color4F(0, 0, 1, o), "start, half opacity");
    expectCorner(layer->getCornerColors()[0], Color4F(0, 1, 0, o * 0.2f), "end, half opacity");

    // A parent's colour cascades into the start colour like any colour change.
    lark::Node* parent = LayerColor::create(Color4B(128, 128, 128, 255));
    // Cascading must be on for the parent's grey to reach the child when it is added.
    parent->setCascadeColorEnabled(true);
    parent->addChild(layer);
    // Grey 128 multiplies the start's blue 255 down to 128/255; the red and green of the start
    // stay 0.
    expectCorner(layer->getCornerColors()[3], Color4F(0, 0, 128 / 255.0f, o), "cascaded start");
}

TEST_F(LayerColorTest, GradientDrawsFromStartToEndAlongItsVector) {
    struct Case {
        const char* name;
        Vec2 vector;
        bool compressed;
        // Expected start share f at a pixel centre (x + 0.5, y + 0.5).
        float (*share)(float x, float y);
    };
    const Case cases[] = {
        {"down, compressed", Vec2(0, -1), true, [](float x, float y) { return y / 64.0f; }},
        {"down", Vec2(0, -1), false, [](float x, float y) { return 0.1464466f + 0.7071068f * (y / 64.0f); }},
        {"diagonal", Vec2(1, 1), true, [](float x, float y) { return 1.0f - (x + y) / 128.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerGradient* layer = gradient(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
        layer->setCompressedInterpolation(c.compressed);
        layer->setVector(c.vector);
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(layer);
        _director->replaceScene(scene);
        _director->mainLoop();
        const auto image = frame();
        // The rows and columns sampled include both window edges and points in between.
        for (int y : {0, 21, 40, 63}) {
            for (int x : {0, 30, 63}) {
                const float f = c.share(x + 0.5f, y + 0.5f);
                // Example: f = 0.5 gives lround(127.5) = 128 for both red and blue.
                const Rgba expected{static_cast<uint8_t>(std::lround(255 * f)), 0,
                                    static_cast<uint8_t>(std::lround(255 * (1 - f))), 255};
                // Tolerance 3 allows for the GPU's rounding as it interpolates colour across the
                // strip.
                EXPECT_TRUE(pixelNear(image, x, y, expected, 3, "layer_gradient"));
            }
        }
    }
}

TEST_F(LayerColorTest, TwoLayersOfASceneShowInZOrder) {
    lark::Scene* scene = lark::Scene::create();
    LayerColor* back = LayerColor::create(Color4B(255, 0, 0, 255), 40, 40);
    LayerColor* front = LayerColor::create(Color4B(0, 255, 0, 255), 40, 40);
    front->setPosition(20, 20);
    // Added first but in front.
    scene->addChild(front, 2);
    // The back layer takes z 1 and the front z 2, so the front draws last over the overlap from
    // (20, 20) to (40, 40).
    scene->addChild(back, 1);
    _director->runWithScene(scene);
    _director->mainLoop();
    const auto image = frame();
    // Only the back layer's left strip, x 0 to 20, shows red; the front layer, drawn over it,
    // covers the rest.
    EXPECT_TRUE(regionNear(image, 0, 0, 20, 40, {255, 0, 0, 255}, 0, "layers_z"));
    EXPECT_TRUE(regionNear(image, 20, 20, 40, 40, {0, 255, 0, 255}, 0, "layers_z"));
    // Pixel (10, 50) lies outside both layers, so it must show the black clear colour.
    EXPECT_TRUE(pixelNear(image, 10, 50, {0, 0, 0, 255}, 0, "layers_z"));
    // Each layer is its own four-vertex strip: two batches, eight vertices.
    EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 8u);

    // Swapping the z orders swaps what shows in the overlap.
    front->setLocalZOrder(0);
    // The next frame draws in the new order, so the back layer, now at z 1 above 0, covers the
    // overlap.
    _director->mainLoop();
    EXPECT_TRUE(regionNear(frame(), 20, 20, 20, 20, {255, 0, 0, 255}, 0, "layers_z_swapped"));
}

} // namespace
