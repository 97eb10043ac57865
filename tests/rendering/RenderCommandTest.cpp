#include "rendering/QuadCommand.h"

#include "rendering/Camera.h"
#include "rendering/CustomCommand.h"
#include "rendering/GLProgram.h"
#include "rendering/GroupCommand.h"
#include "rendering/GroupCommandManager.h"
#include "rendering/RenderFixture.h"
#include "rendering/TexturedQuad.h"

#include <xxhash.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lark::BlendFunc;
using lark::Camera;
using lark::CustomCommand;
using lark::Director;
using lark::GLProgramState;
using lark::GroupCommand;
using lark::GroupCommandManager;
using lark::Mat4;
using lark::QuadCommand;
using lark::RenderCommand;
using lark::TexturedQuad;
using lark::test::quadAt;

class RenderCommandTest : public lark::test::RenderFixture {};

TEST(TexturedQuad, IndexPatternOfTheFirstTwoQuads) {
    GLushort indices[12] = {};
    TexturedQuad::fillIndices(indices, 2);
    EXPECT_EQ(std::vector<GLushort>(indices, indices + 12),
              (std::vector<GLushort>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    // The last quad a 16-bit index can reach.
    GLushort last[6] = {};
    std::vector<GLushort> all(16384 * 6);
    TexturedQuad::fillIndices(all.data(), 16384);
    std::copy(all.end() - 6, all.end(), last);
    EXPECT_EQ(std::vector<GLushort>(last, last + 6),
              (std::vector<GLushort>{65532, 65533, 65534, 65535, 65534, 65533}));
}

TEST_F(RenderCommandTest, MaterialIdsFollowProgramTextureAndBlend) {
    GLProgramState* sprite = spriteState();
    GLProgramState* other =
        GLProgramState::getOrCreateForProgramKey(lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(other, nullptr);
    const TexturedQuad quad = quadAt(0, 0, 1, 1);
    auto materialOf = [&](GLuint texture, GLProgramState* state, BlendFunc blend) {
        QuadCommand command;
        command.init(0, texture, state, blend, &quad, 1, Mat4::IDENTITY, 0);
        return command.getMaterialID();
    };

    const uint32_t base = materialOf(5, sprite, BlendFunc::ALPHA_PREMULTIPLIED);
    // The published 32-bit xxHash (seed 0) of the program, texture and blend pair.
    const uint32_t key[4] = {sprite->getGLProgram()->getProgramName(), 5, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    EXPECT_EQ(base, XXH32(key, sizeof(key), 0));
    EXPECT_NE(base, 0u);

    struct Case {
        const char* name;
        GLuint texture;
        GLProgramState* state;
        BlendFunc blend;
        bool sameAsBase;
    };
    const Case cases[] = {
        {"the same program, texture and blend", 5, sprite, BlendFunc::ALPHA_PREMULTIPLIED, true},
        {"another blend destination", 5, sprite, {GL_ONE, GL_ONE}, false},
        {"another blend source", 5, sprite, BlendFunc::ALPHA_NON_PREMULTIPLIED, false},
        {"another texture", 6, sprite, BlendFunc::ALPHA_PREMULTIPLIED, false},
        {"another program", 5, other, BlendFunc::ALPHA_PREMULTIPLIED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialOf(c.texture, c.state, c.blend) == base, c.sameAsBase);
    }
    // A program with user uniforms keeps its values per state: never merged.
    EXPECT_EQ(materialOf(5, uniformState(), BlendFunc::ALPHA_PREMULTIPLIED), 0u);
}

TEST_F(RenderCommandTest, ReinitialisingWithTheSameMaterialKeepsTheId) {
    const TexturedQuad quads[2] = {quadAt(0, 0, 1, 1), quadAt(1, 1, 1, 1)};
    QuadCommand command;
    command.init(0, 5, spriteState(), BlendFunc::ALPHA_PREMULTIPLIED, quads, 1, Mat4::IDENTITY, 0);
    const uint32_t id = command.getMaterialID();
    Mat4 moved;
    Mat4::createTranslation(3, 4, 0, &moved);
    command.init(2, 5, spriteState(), BlendFunc::ALPHA_PREMULTIPLIED, quads + 1, 2, moved, 0);
    EXPECT_EQ(command.getMaterialID(), id);
    EXPECT_EQ(command.getQuads(), quads + 1);
    EXPECT_EQ(command.getQuadCount(), 2);
    EXPECT_EQ(command.getModelView(), moved);
    EXPECT_EQ(command.getGlobalOrder(), 2);
    command.init(0, 7, spriteState(), BlendFunc::ALPHA_PREMULTIPLIED, quads, 1, Mat4::IDENTITY, 0);
    EXPECT_NE(command.getMaterialID(), id);
}

TEST_F(RenderCommandTest, InitWithThe3DFlagTakesItsDepthFromTheVisitingCamera) {
    _director->setProjection(Director::Projection::_3D);
    Camera* camera = Camera::create();
    Mat4 atCentre;
    Mat4::createTranslation(32, 32, 0, &atCentre);
    CustomCommand command;

    Camera::setVisitingCamera(camera);
    command.init(0, atCentre, RenderCommand::FLAGS_RENDER_AS_3D);
    EXPECT_TRUE(command.is3D());
    EXPECT_NEAR(command.getDepth(), _director->getEyeDistance(), 1e-3);

    // Other flag bits do not make a command 3D, and a 2D init clears the depth.
    command.init(0, atCentre, 1 | 2 | 4 | 16);
    EXPECT_FALSE(command.is3D());
    EXPECT_EQ(command.getDepth(), 0);
    Camera::setVisitingCamera(nullptr);

    // The global-z-only init keeps the 3D flag and the depth.
    Camera::setVisitingCamera(camera);
    command.init(0, atCentre, RenderCommand::FLAGS_RENDER_AS_3D);
    Camera::setVisitingCamera(nullptr);
    command.init(-4.0f);
    EXPECT_TRUE(command.is3D());
    EXPECT_EQ(command.getGlobalOrder(), -4.0f);
    EXPECT_NEAR(command.getDepth(), _director->getEyeDistance(), 1e-3);
}

TEST_F(RenderCommandTest, GroupCommandsReuseFreedQueues) {
    auto first = std::make_unique<GroupCommand>();
    auto second = std::make_unique<GroupCommand>();
    auto third = std::make_unique<GroupCommand>();
    EXPECT_EQ(first->getRenderQueueID(), 1);
    EXPECT_EQ(second->getRenderQueueID(), 2);
    EXPECT_EQ(third->getRenderQueueID(), 3);

    second.reset();
    auto fourth = std::make_unique<GroupCommand>();
    EXPECT_EQ(fourth->getRenderQueueID(), 2);
    // No queue was added for the fourth: the next new one is 4.
    auto fifth = std::make_unique<GroupCommand>();
    EXPECT_EQ(fifth->getRenderQueueID(), 4);

    // Re-initialising gives up the id and takes a free one, never one in use.
    std::vector<int> inUse{first->getRenderQueueID(), third->getRenderQueueID(), fourth->getRenderQueueID()};
    fifth->init(3.0f);
    EXPECT_EQ(fifth->getGlobalOrder(), 3.0f);
    EXPECT_EQ(std::count(inUse.begin(), inUse.end(), fifth->getRenderQueueID()), 0);
}

TEST_F(RenderCommandTest, AGroupCommandOutlivingItsDirectorGivesItsIdBackSafely) {
    auto group = std::make_unique<GroupCommand>();
    EXPECT_EQ(group->getRenderQueueID(), 1);
    GroupCommandManager* manager = _director->getRenderer()->getGroupCommandManager();
    manager->retain();
    _director->end();
    _director->mainLoop();
    _director = nullptr;

    // The renderer and its director are gone; the command still has its
    // manager, which takes the id back and hands the same one out again.
    EXPECT_EQ(manager->getReferenceCount(), 2u);
    group->init(1.0f);
    EXPECT_EQ(group->getGlobalOrder(), 1.0f);
    EXPECT_EQ(group->getRenderQueueID(), 1);

    // Destroyed, the command gives its id back and lets go of the manager.
    group.reset();
    EXPECT_EQ(manager->getReferenceCount(), 1u);
    EXPECT_EQ(manager->acquireQueueId(), 1);
    // Without a renderer no new queue can be made.
    EXPECT_EQ(manager->acquireQueueId(), 0);
    manager->release();
}

} // namespace

namespace {

// A custom command's function may give its command another function while
// it runs (the running one is a copy); the next run calls the new one.
TEST(CustomCommandTest, AFunctionThatReplacesItselfRunsToItsEnd) {
    lark::CustomCommand command;
    std::vector<std::string> calls;
    const std::string first = "first, with a capture long enough to be on the heap";
    command.func = [&command, &calls, first] {
        command.func = [&calls] { calls.push_back("second"); };
        calls.push_back(first);
    };
    command.run();
    command.run();
    EXPECT_EQ(calls, (std::vector<std::string>{first, "second"}));
}

} // namespace
