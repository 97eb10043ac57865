#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/SceneChanges.h"
#include "rendering/CustomCommand.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "scene/DrawNode.h"
#include "scene/LabelRig.h"
#include "scene/LayerColor.h"
#include "scene/Sprite.h"
#include "scene/SpriteTextures.h"
#include "support/GLCallLog.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::test::PixelImage;
using lark::test::Rgba;

// A node that queues a custom command which declares nothing, drawing
// nothing itself.
class OpaqueCustomNode : public lark::Node {
public:
    static OpaqueCustomNode* create() {
        return lark::makeRef<OpaqueCustomNode>([](OpaqueCustomNode* node) { return node->init(); });
    }
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        _command.init(_globalZOrder, transform, flags);
        _command.func = [] {};
        renderer->addCommand(&_command);
    }

private:
    lark::CustomCommand _command;
};

// A scene of a sprite, a colour layer and a draw node, drawn by the
// director's own frames, with the GL draws and the swaps of each frame counted.
class DirectorUnchangedFrameTest : public lark::test::LabelRig {
protected:
    void SetUp() override {
        LabelRig::SetUp();
        auto* view = new lark::test::FakeGLView(&_log, kWidth, kHeight);
        _director->setGLView(view);
        view->release();
        _director->setProjection(lark::Director::Projection::_2D);

        _texture = lark::test::solidTextureOf(8, 8, 255, 255, 255, 255);
        ASSERT_NE(_texture, nullptr);
        _sprite = lark::Sprite::createWithTexture(_texture);
        _sprite->setScale(4.0f);
        _sprite->setPosition(40, 40);
        _scene->addChild(_sprite);
        _layer = lark::LayerColor::create(lark::Color4B(0, 0, 255, 255), 30, 30);
        _layer->setPosition(100, 20);
        _scene->addChild(_layer);
        _shape = lark::DrawNode::create();
        _shape->drawTriangle(lark::Vec2(200, 20), lark::Vec2(240, 20), lark::Vec2(220, 60),
                             lark::Color4F(0, 1, 0, 1));
        _scene->addChild(_shape);
        frame();
    }

    struct Counted {
        int draws = 0;
        int swaps = 0;
        PixelImage picture;
    };

    // One frame of the director, with its GL draws and swaps.
    Counted countedFrame() {
        Counted counted;
        _log.clear();
        {
            lark::test::GLCallLog calls;
            _director->mainLoop();
            counted.draws = calls.count("glDrawElements") + calls.count("glDrawArrays");
        }
        for (const std::string& entry : _log) {
            counted.swaps += entry == "swap";
        }
        counted.picture = lark::test::readPixels(0, 0, kWidth, kHeight);
        return counted;
    }

    std::vector<std::string> _log;
    lark::Texture2D* _texture = nullptr;
    lark::Sprite* _sprite = nullptr;
    lark::LayerColor* _layer = nullptr;
    lark::DrawNode* _shape = nullptr;
};

TEST_F(DirectorUnchangedFrameTest, AnUnchangedFrameIsNeitherDrawnNorSwappedAndStaysOnScreen) {
    const Counted first = countedFrame();
    const uint64_t drawn = _director->getDrawnFrames();
    for (int i = 0; i < 3; ++i) {
        const Counted again = countedFrame();
        EXPECT_EQ(again.draws, 0) << "frame " << i;
        EXPECT_EQ(again.swaps, 0) << "frame " << i;
        EXPECT_EQ(again.picture.rgba, first.picture.rgba) << "frame " << i;
    }
    EXPECT_EQ(_director->getDrawnFrames(), drawn);
    // The statistics keep the counts of the frame on screen.
    EXPECT_GT(_director->getRenderer()->getDrawnBatches(), 0u);
}

TEST_F(DirectorUnchangedFrameTest, EachKindOfChangeDrawsAndPresentsTheFrame) {
    struct Case {
        const char* change;
        std::function<void()> apply;
        // A point whose colour the change sets, when it shows in the picture.
        int x;
        int y;
        Rgba expected;
    };
    std::vector<uint8_t> red(8 * 8 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = red[i + 3] = 255;
    }
    const std::vector<Case> cases = {
        {"sprite moved", [&] { _sprite->setPosition(60, 40); }, 70, 40, Rgba{255, 255, 255, 255}},
        {"texture content, same name", [&] { ASSERT_TRUE(_texture->updateSubImage(red.data(), 0, 0, 8, 8)); },
         60, 40, Rgba{255, 0, 0, 255}},
        {"sprite colour", [&] { _sprite->setColor(lark::Color3B(128, 128, 128)); }, 60, 40,
         Rgba{128, 0, 0, 255}},
        {"layer colour", [&] { _layer->setColor(lark::Color3B(255, 255, 0)); }, 110, 30,
         Rgba{255, 255, 0, 255}},
        {"draw node shape",
         [&] {
             _shape->drawTriangle(lark::Vec2(260, 100), lark::Vec2(300, 100), lark::Vec2(280, 140),
                                  lark::Color4F(1, 1, 1, 1));
         },
         280, 110, Rgba{255, 255, 255, 255}},
        {"node hidden", [&] { _layer->setVisible(false); }, 110, 30, Rgba{0, 0, 0, 255}},
        {"projection", [&] { _director->setProjection(lark::Director::Projection::_3D); }, -1, -1, Rgba{}},
    };
    for (const Case& c : cases) {
        c.apply();
        const Counted changed = countedFrame();
        EXPECT_GT(changed.draws, 0) << c.change;
        EXPECT_EQ(changed.swaps, 1) << c.change;
        if (c.x >= 0) {
            EXPECT_TRUE(lark::test::pixelNear(changed.picture, c.x, c.y, c.expected, 8,
                                              std::string("unchanged-frame-") + c.change));
        }
        // Settled again: the next frame is not drawn.
        const Counted settled = countedFrame();
        EXPECT_EQ(settled.draws, 0) << c.change;
        EXPECT_EQ(settled.swaps, 0) << c.change;
    }
}

TEST_F(DirectorUnchangedFrameTest, ACustomCommandWithoutADeclarationDrawsEveryFrame) {
    _scene->addChild(OpaqueCustomNode::create());
    for (int i = 0; i < 3; ++i) {
        const Counted counted = countedFrame();
        EXPECT_GT(counted.draws, 0) << "frame " << i;
        EXPECT_EQ(counted.swaps, 1) << "frame " << i;
    }
}

TEST_F(DirectorUnchangedFrameTest, AViewWaitingForThePictureGetsItEvenUnchanged) {
    class WaitingView : public lark::test::FakeGLView {
    public:
        using FakeGLView::FakeGLView;
        bool needsPresentation() const override { return waiting; }
        uint64_t getPresentationSignature() const override { return signature; }
        bool waiting = false;
        uint64_t signature = 0;
    };
    auto* view = new WaitingView(&_log, kWidth, kHeight);
    _director->setGLView(view);
    view->release();
    _director->setProjection(lark::Director::Projection::_2D);
    countedFrame();
    EXPECT_EQ(countedFrame().swaps, 0);

    view->waiting = true;
    EXPECT_EQ(countedFrame().swaps, 1);
    view->waiting = false;
    EXPECT_EQ(countedFrame().swaps, 0);

    // Asked for while the frame ends (after its draw would have been).
    auto* listener = _director->getEventDispatcher()->addCustomListener(
        lark::Director::EVENT_AFTER_DRAW, [view](lark::EventCustom*) { view->waiting = true; });
    const Counted late = countedFrame();
    EXPECT_GT(late.draws, 0);
    EXPECT_EQ(late.swaps, 1);
    _director->getEventDispatcher()->removeEventListener(listener);
    view->waiting = false;

    // What the view adds to the picture changed (an overlay, an expose).
    view->signature = 7;
    const Counted changed = countedFrame();
    EXPECT_GT(changed.draws, 0);
    EXPECT_EQ(changed.swaps, 1);
    EXPECT_EQ(countedFrame().swaps, 0);
}

// Depth is cleared only in frames that test or write it; a frame that does
// still starts from a cleared depth buffer after frames that did not clear it.
TEST_F(DirectorUnchangedFrameTest, DepthIsClearedForTheFramesThatUseIt) {
    lark::Renderer* renderer = _director->getRenderer();
    auto depthClears = [this] {
        lark::test::GLCallLog calls;
        _director->mainLoop();
        // The clear turns depth writes on for itself.
        return calls.count("glDepthMask", {GL_TRUE});
    };
    // Near the eye (in front of the plane z = 0), the white sprite writes its depth.
    renderer->setDepthTest(true);
    _sprite->setPositionZ(10);
    EXPECT_GT(depthClears(), 0);
    EXPECT_TRUE(lark::test::pixelNear(lark::test::readPixels(0, 0, kWidth, kHeight), 40, 40,
                                      Rgba{255, 255, 255, 255}, 8, "depth-near-sprite"));

    // A 2D frame without the depth test: no depth clear, the old depth stays.
    renderer->setDepthTest(false);
    _layer->setPosition(100, 60);
    EXPECT_EQ(depthClears(), 0);

    // The sprite back on the plane, green, with the depth test: it passes
    // only against a cleared depth buffer.
    renderer->setDepthTest(true);
    _sprite->setPositionZ(0);
    _sprite->setColor(lark::Color3B(0, 255, 0));
    EXPECT_GT(depthClears(), 0);
    const PixelImage picture = lark::test::readPixels(0, 0, kWidth, kHeight);
    EXPECT_TRUE(lark::test::pixelNear(picture, 40, 40, Rgba{0, 255, 0, 255}, 8, "depth-cleared-again"));
    renderer->setDepthTest(false);
}

} // namespace

namespace {

TEST_F(DirectorUnchangedFrameTest, AFrameAfterAReportedChangeIsComparedWithIt) {
    // A reported change is drawn without a comparison; the frames after it
    // are compared with it all the same: an unreported change still draws,
    // a settled frame still does not.
    struct Case {
        const char* name;
        std::function<void()> unreported;
        bool draws;
    };
    const std::vector<Case> cases = {
        {"nothing more", [] {}, false},
        {"then a shape added",
         [&] {
             _shape->drawTriangle(lark::Vec2(260, 100), lark::Vec2(300, 100), lark::Vec2(280, 140),
                                  lark::Color4F(1, 1, 1, 1));
         },
         true},
        {"then the projection", [&] { _director->setProjection(lark::Director::Projection::_3D); }, true},
    };
    float x = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4;
        // Two changed frames in a row: the second takes the storage the
        // first one's kept summary had.
        const uint64_t before = lark::SceneChanges::count();
        _sprite->setPosition(x, 40);
        EXPECT_GT(lark::SceneChanges::count(), before) << "the move was not reported";
        EXPECT_EQ(countedFrame().swaps, 1);
        _sprite->setPosition(x + 2, 40);
        EXPECT_EQ(countedFrame().swaps, 1);
        c.unreported();
        EXPECT_EQ(countedFrame().swaps, c.draws ? 1 : 0);
        EXPECT_EQ(countedFrame().swaps, 0) << "settled";
    }
}

TEST_F(DirectorUnchangedFrameTest, SettingWhatANodeAlreadyHasReportsNoChange) {
    // An idle screen whose code sets the same values every frame must keep
    // skipping its frames.
    _sprite->setColor(lark::Color3B(200, 100, 50));
    _sprite->setOpacity(128);
    countedFrame();
    struct Case {
        const char* name;
        std::function<void()> same;
        std::function<void()> changed;
    };
    const std::vector<Case> cases = {
        {"position", [&] { _sprite->setPosition(_sprite->getPosition()); },
         [&] { _sprite->setPosition(1, 2); }},
        {"scale", [&] { _sprite->setScale(_sprite->getScaleX()); }, [&] { _sprite->setScale(3); }},
        {"colour", [&] { _sprite->setColor(lark::Color3B(200, 100, 50)); },
         [&] { _sprite->setColor(lark::Color3B(1, 2, 3)); }},
        {"opacity", [&] { _sprite->setOpacity(128); }, [&] { _sprite->setOpacity(7); }},
        {"local z", [&] { _sprite->setLocalZOrder(_sprite->getLocalZOrder()); },
         [&] { _sprite->setLocalZOrder(5); }},
        {"blend pair", [&] { _sprite->setBlendFunc(_sprite->getBlendFunc()); },
         [&] { _sprite->setBlendFunc(lark::BlendFunc::DISABLE); }},
        // Last: a hidden sprite reports nothing more.
        {"visibility", [&] { _sprite->setVisible(true); }, [&] { _sprite->setVisible(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = lark::SceneChanges::count();
        c.same();
        EXPECT_EQ(lark::SceneChanges::count(), before);
        EXPECT_EQ(countedFrame().swaps, 0);
        c.changed();
        EXPECT_GT(lark::SceneChanges::count(), before);
        EXPECT_EQ(countedFrame().swaps, 1);
    }
}

TEST_F(DirectorUnchangedFrameTest, AHiddenNodeChangingReportsNothingAndDrawsNothing) {
    // A hidden caret blinking forever (its opacity set every frame) must
    // leave an idle screen's frames undrawn; showing it again draws.
    _layer->setVisible(false);
    countedFrame();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const uint64_t before = lark::SceneChanges::count();
        _layer->setOpacity(static_cast<uint8_t>(255 - 40 * i));
        _layer->setPosition(100 + float(i), 20);
        EXPECT_EQ(lark::SceneChanges::count(), before);
        EXPECT_EQ(countedFrame().swaps, 0);
    }
    _layer->setVisible(true);
    EXPECT_EQ(countedFrame().swaps, 1);
}

} // namespace
