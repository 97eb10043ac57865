// A scene drawn by the director's frame: visit, queue, render, GL.

#include "core/Director.h"
#include "rendering/QuadCommand.h"
#include "rendering/RenderFixture.h"
#include "rendering/Renderer.h"
#include "scene/Scene.h"
#include "support/GLCallLog.h"

#include <string>

namespace {

using lark::BlendFunc;
using lark::Director;
using lark::Mat4;
using lark::QuadCommand;
using lark::Renderer;
using lark::Size;
using lark::TexturedQuad;
using lark::test::GLCallLog;
using lark::test::Rgba;

/// A node that queues one quad of its content size over a texture, the way
/// sprites do.
class QuadNode : public lark::Node {
public:
    static QuadNode* create(GLuint texture, const Size& size) {
        return lark::makeRef<QuadNode>([&](QuadNode* node) {
            node->_texture = texture;
            node->setContentSize(size);
            node->_quad = lark::test::quadAt(0, 0, size.width, size.height);
            return true;
        });
    }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        _command.init(_globalZOrder, _texture,
                      lark::GLProgramState::getOrCreateForProgramKey(
                          lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP),
                      BlendFunc::DISABLE, &_quad, 1, transform, flags);
        renderer->addCommand(&_command);
    }

private:
    GLuint _texture = 0;
    TexturedQuad _quad;
    QuadCommand _command;
};

class SceneRenderTest : public lark::test::RenderFixture {};

TEST_F(SceneRenderTest, NodesQueuedDuringTheVisitShowAfterTheFrame) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, yellow{255, 255, 0, 255};
    const Rgba black{0, 0, 0, 255};
    struct Case {
        const char* name;
        Director::Projection projection;
    };
    const Case cases[] = {{"2D", Director::Projection::_2D}, {"3D", Director::Projection::_3D}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _director->setProjection(c.projection);
        lark::Scene* scene = lark::Scene::create();
        auto add = [&](Rgba colour, float x, float y, float globalZ) {
            QuadNode* node = QuadNode::create(solidTexture(colour), Size(16, 16));
            node->setPosition(x, y);
            node->setGlobalZOrder(globalZ);
            scene->addChild(node);
        };
        add(red, 4, 4, 0);
        add(blue, 40, 4, 0);
        add(green, 20, 40, 0);
        // Added last but drawn first, under the red one.
        add(yellow, 12, 12, -1);
        if (c.projection == Director::Projection::_2D) {
            _director->runWithScene(scene);
        } else {
            _director->replaceScene(scene);
        }

        GLCallLog log;
        _director->mainLoop();
        ASSERT_EQ(_director->getRunningScene(), scene);

        const auto image = lark::test::readPixels(0, 0, kSize, kSize);
        const std::string name = std::string("scene_render_") + c.name;
        EXPECT_TRUE(pixelNear(image, 12, 12, red, 2, name));
        EXPECT_TRUE(pixelNear(image, 26, 26, yellow, 2, name));
        EXPECT_TRUE(pixelNear(image, 48, 12, blue, 2, name));
        EXPECT_TRUE(pixelNear(image, 28, 48, green, 2, name));
        EXPECT_TRUE(pixelNear(image, 58, 58, black, 0, name));
        EXPECT_TRUE(pixelNear(image, 2, 2, black, 0, name));

        // Four textures, four runs: the frame's counters agree with GL.
        EXPECT_EQ(log.count("glDrawElements"), 4);
        EXPECT_EQ(_renderer->getDrawnBatches(), 4u);
        EXPECT_EQ(_renderer->getDrawnVertices(), 24u);
    }
}

TEST_F(SceneRenderTest, SpritesOfOneTextureDrawInOneCall) {
    lark::Scene* scene = lark::Scene::create();
    const GLuint texture = solidTexture({255, 255, 255, 255});
    for (int i = 0; i < 64; ++i) {
        QuadNode* node = QuadNode::create(texture, Size(8, 8));
        node->setPosition(float(i % 8) * 8, float(i / 8) * 8);
        scene->addChild(node);
    }
    _director->runWithScene(scene);
    GLCallLog log;
    _director->mainLoop();

    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 64 * 6}), 1);
    EXPECT_EQ(log.count("glDrawElements"), 1);
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 64u * 6);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, kSize, {255, 255, 255, 255}, 2, "scene_render_one_call"));
}

} // namespace
