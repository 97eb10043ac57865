/*
 * Draws MeshCommand and PrimitiveDrawCommand through the fixture's renderer, once with
 * vertex-array objects and once without, and checks the result in read-back pixels, in GL calls
 * recorded by GLCallLog, in GL state and in program uniforms. SquareMesh owns a retained vertex
 * and index buffer that meshes draw from; flatState and litState take program states from a shared
 * cache and point their attributes at the bound buffer. Lights act only through a running scene,
 * so the light tests call runScene before adding them. Commands are added to the renderer and
 * drawn in render, or drawn directly with drawAlone or draw.
 */
#include "rendering/MeshCommand.h"

#include "core/Configuration.h"
#include "rendering/DrawPrimitive.h"
#include "rendering/GLProgram.h"
#include "rendering/IndexBuffer.h"
#include "rendering/PrimitiveDrawCommand.h"
#include "rendering/QuadCommand.h"
#include "rendering/RenderFixture.h"
#include "rendering/VertexBuffer.h"
#include "rendering/VertexStreams.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/Scene.h"
#include "scene/SpotLight.h"
#include "support/GLCallLog.h"

#include <array>
#include <cmath>
#include <deque>
#include <string>

namespace {

using lark::AmbientLight;
using lark::BlendFunc;
using lark::Color3B;
using lark::DirectionalLight;
using lark::DrawPrimitive;
using lark::GLProgramCache;
using lark::GLProgramState;
using lark::IndexBuffer;
using lark::LightFlag;
using lark::Mat4;
using lark::MeshCommand;
using lark::PointLight;
using lark::PrimitiveDrawCommand;
using lark::QuadCommand;
using lark::SpotLight;
using lark::TexturedQuad;
using lark::Vec3;
using lark::Vec4;
using lark::VertexBuffer;
using lark::VertexStreams;
using lark::test::GLCallLog;
using lark::test::quadAt;
using lark::test::Rgba;

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

/// A square of positions (x, y, 0) from (x, y) to (x + size, y + size) in a
/// vertex buffer, with a 16-bit index buffer of its two triangles.
struct SquareMesh {
    // Both are retained in the constructor and released in the destructor, so they live as long as
    // the mesh, across render calls.
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;

    SquareMesh(float x, float y, float size) {
        // The four corners in order around the square: (x, y), (x + size, y), (x + size, y +
        // size), (x, y + size); the indices make triangles 0-1-2 and 0-2-3.
        const float positions[] = {x, y, 0, x + size, y, 0, x + size, y + size, 0, x, y + size, 0};
        const uint16_t order[] = {0, 1, 2, 0, 2, 3};
        // 12-byte vertices (three floats), four of them.
        vertices = VertexBuffer::create(3 * sizeof(float), 4);
        indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
        vertices->retain();
        indices->retain();
        vertices->updateVertices(positions, 4, 0);
        indices->updateIndices(order, 6, 0);
    }
    ~SquareMesh() {
        vertices->release();
        indices->release();
    }
};

/// Runs each test with vertex-array objects and as on a GPU without them.
class MeshCommandTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter comes from Values(true, false) below; the fixture reads it to choose between
    // drawing with and without vertex-array objects.
    bool withVertexArrayObjects() const override { return GetParam(); }

    /// The flat-colour mesh program, its positions read from the bound
    /// vertex buffer (3 floats a vertex).
    static GLProgramState* flatState() {
        // The cached state is shared, so the pointer is set again on every call; stride 12 and a
        // null offset read positions from the start of the bound buffer.
        GLProgramState* state = GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_3D_POSITION);
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        return state;
    }

    /// The lit mesh program (normals among its attributes).
    static GLProgramState* litState() {
        GLProgramState* state =
            GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_3D_POSITION_NORMAL);
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        // The normals read the same bytes as the positions (stride 12, offset 0), so each vertex's
        // position also serves as its normal.
        state->setVertexAttribPointer("a_normal", 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        return state;
    }

    void initMesh(MeshCommand& command, GLProgramState* state, const SquareMesh& mesh, Vec4 colour) {
        // Six GL_UNSIGNED_SHORT indices drawn as triangles, matching the 16-bit index buffer in
        // SquareMesh.
        command.init(0, 0, state, BlendFunc::DISABLE, mesh.vertices->getGLBuffer(),
                     mesh.indices->getGLBuffer(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 6, Mat4::IDENTITY, 0);
        command.setDisplayColor(colour);
    }

    /// A running scene for the lights.
    lark::Scene* runScene() {
        // The scene is run through one main-loop pass so that it is running when lights are added
        // to it.
        lark::Scene* scene = lark::Scene::create();
        _director->runWithScene(scene);
        _director->mainLoop();
        return scene;
    }

    // Reads the values a program currently holds. The 16-float buffer has room for a 4x4 matrix,
    // and it is filled with -1 so that unwritten entries stand out. The result is then trimmed to
    // count values.
    static std::vector<float> uniform(GLProgramState* state, const char* name, size_t count) {
        const GLuint program = state->getGLProgram()->getProgramName();
        const GLint location = glGetUniformLocation(program, name);
        EXPECT_GE(location, 0) << name;
        std::vector<float> values(16, -1.0f);
        glGetUniformfv(program, location, values.data());
        values.resize(count);
        return values;
    }
};

INSTANTIATE_TEST_SUITE_P(VertexArrays, MeshCommandTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the instantiations WithVAO and WithoutVAO in test output.
                             return info.param ? std::string("WithVAO") : std::string("WithoutVAO");
                         });

TEST_P(MeshCommandTest, MeshAndPrimitiveDrawInQueueOrderAmongQuads) {
    // Each draw covers the middle of the one before: the pixels show the order.
    const TexturedQuad background = quadAt(0, 0, 64, 64);
    const TexturedQuad top = quadAt(28, 28, 8, 8);
    QuadCommand first;
    first.init(0, solidTexture(kRed), spriteState(), BlendFunc::DISABLE, &background, 1, Mat4::IDENTITY, 0);
    QuadCommand last;
    last.init(0, solidTexture(kWhite), spriteState(), BlendFunc::DISABLE, &top, 1, Mat4::IDENTITY, 0);

    SquareMesh meshSquare(16, 16, 32);
    MeshCommand mesh;
    initMesh(mesh, flatState(), meshSquare, Vec4(0, 1, 0, 1));

    // The primitive: a square as a triangle fan from its own buffer, no indices.
    VertexBuffer* corners = VertexBuffer::create(3 * sizeof(float), 4);
    const float fan[] = {24, 24, 0, 40, 24, 0, 40, 40, 0, 24, 40, 0};
    ASSERT_TRUE(corners->updateVertices(fan, 4, 0));
    VertexStreams* streams = VertexStreams::create();
    ASSERT_TRUE(streams->setStream(corners, lark::GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3, false, 0));
    // Without indices the primitive is drawn with glDrawArrays.
    DrawPrimitive* primitive = DrawPrimitive::create(streams, nullptr, GL_TRIANGLE_FAN);
    ASSERT_NE(primitive, nullptr);
    primitive->setCount(4);
    GLProgramState* blueState =
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_U_COLOR);
    blueState->setUniformVec4("u_color", Vec4(0, 0, 1, 1));
    PrimitiveDrawCommand primitiveCommand;
    primitiveCommand.init(0, 0, blueState, BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);

    _renderer->addCommand(&first);
    _renderer->addCommand(&mesh);
    _renderer->addCommand(&primitiveCommand);
    _renderer->addCommand(&last);
    GLCallLog log;
    _renderer->clearDrawStats();
    _renderer->render();

    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(pixelNear(image, 4, 4, kRed, 2, "mesh_queue_order"));
    EXPECT_TRUE(pixelNear(image, 18, 18, kGreen, 2, "mesh_queue_order"));
    EXPECT_TRUE(pixelNear(image, 26, 26, kBlue, 2, "mesh_queue_order"));
    EXPECT_TRUE(pixelNear(image, 32, 32, kWhite, 2, "mesh_queue_order"));
    // Three indexed draws: the two quads and the mesh; the fan is the one glDrawArrays.
    EXPECT_EQ(log.count("glDrawElements"), 3);
    EXPECT_EQ(log.count("glDrawArrays", {GL_TRIANGLE_FAN, 0, 4}), 1);
    // Two quads (6 indices each), the mesh's 6 indices and the fan's 4 vertices.
    EXPECT_EQ(_renderer->getDrawnBatches(), 4u);
    // 6 + 6 + 6 + 4 = 22 vertices in four batches: no two neighbouring commands share one.
    EXPECT_EQ(_renderer->getDrawnVertices(), 22u);
}

TEST_P(MeshCommandTest, MeshesOfOneMaterialShareABatchUntilAnotherCommandEndsIt) {
    // 'M' and 'N' are meshes of two materials, 'Q' a quad; '!' makes the
    // mesh before it skip batching. Every mesh draw sets the cull face once;
    // every end of a batch (and every lone draw) puts the cull state back.
    struct Case {
        const char* commands;
        int meshDraws;
        int stateRestores;
    };
    const Case cases[] = {
        {"MM", 2, 1}, {"MN", 2, 2}, {"MQM", 2, 2}, {"MM!", 2, 2}, {"MMNM", 4, 3},
    };
    SquareMesh first(0, 0, 32);
    SquareMesh second(32, 32, 32);
    const TexturedQuad quad = quadAt(0, 32, 32, 32);
    const GLuint white = solidTexture(kWhite);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        // A deque keeps earlier elements at their addresses as more are added, so the pointers
        // passed to addCommand stay valid until render.
        std::deque<MeshCommand> meshes;
        std::deque<QuadCommand> quads;
        const std::string letters = c.commands;
        for (size_t i = 0; i < letters.size(); ++i) {
            if (letters[i] == 'Q') {
                quads.emplace_back().init(0, white, spriteState(), BlendFunc::DISABLE, &quad, 1,
                                          Mat4::IDENTITY, 0);
                _renderer->addCommand(&quads.back());
            } else if (letters[i] != '!') {
                MeshCommand& mesh = meshes.emplace_back();
                initMesh(mesh, flatState(), letters[i] == 'M' ? first : second, Vec4(0, 1, 0, 1));
                // A mesh followed by '!' skips batching, so "MM!" gives two batches where "MM"
                // gives one.
                mesh.setSkipBatching(i + 1 < letters.size() && letters[i + 1] == '!');
                _renderer->addCommand(&mesh);
            }
        }
        GLCallLog log;
        _renderer->render();
        EXPECT_EQ(log.count("glCullFace"), c.meshDraws);
        // The renderer puts the queue's own cull state back once at its end.
        EXPECT_EQ(log.count("glDisable", {GL_CULL_FACE}), c.stateRestores + 1);
        // Meshes and quads alike draw six 16-bit indices as triangles, so the count covers both.
        EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}),
                  c.meshDraws + int(quads.size()));
    }
    // The pixels come from the last case, whose meshes cover both squares.
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(pixelNear(image, 8, 8, kGreen, 2, "mesh_batches"));
    EXPECT_TRUE(pixelNear(image, 40, 40, kGreen, 2, "mesh_batches"));
}

TEST_P(MeshCommandTest, DrawAloneLeavesCullAndDepthStateAsItFoundThem) {
    SquareMesh square(0, 0, 64);
    for (int wanted = 0; wanted < 2; ++wanted) {
        // The three bits of found set the state in place before the draw: 1 enables culling, 2 the
        // depth test, 4 depth writes; found = 5 means culling and depth writes on, depth test off.
        for (int found = 0; found < 8; ++found) {
            const bool cull = found & 1;
            const bool depthTest = found & 2;
            const bool depthWrite = found & 4;
            SCOPED_TRACE(testing::Message() << "wanted " << wanted << " cull " << cull << " depth test "
                                            << depthTest << " depth write " << depthWrite);
            // GL state is set directly, so drawAlone has to take what it finds as the state to put
            // back.
            cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
            depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);

            MeshCommand mesh;
            initMesh(mesh, flatState(), square, Vec4(0, 1, 0, 1));
            mesh.setCullFaceEnabled(wanted);
            mesh.setCullFace(GL_FRONT);
            mesh.setDepthTestEnabled(wanted);
            mesh.setDepthWriteEnabled(wanted);
            GLCallLog log;
            mesh.drawAlone();

            // After drawAlone each of the three settings is back as it was found, whatever was
            // wanted.
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE), cull ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depthTest ? GL_TRUE : GL_FALSE);
            GLboolean mask = GL_FALSE;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
            EXPECT_EQ(mask, depthWrite ? GL_TRUE : GL_FALSE);

            // Before the draw: what was wanted and off went on, nothing went off.
            std::vector<std::string> before;
            for (const auto& call : log.calls()) {
                if (call.name == "glDrawElements") {
                    break;
                }
                const bool cap = (call.name == "glEnable" || call.name == "glDisable") &&
                                 (call.args[0] == GL_CULL_FACE || call.args[0] == GL_DEPTH_TEST);
                if (cap || call.name == "glDepthMask" || call.name == "glCullFace") {
                    before.push_back(call.name + " " + std::to_string(call.args[0]));
                }
            }
            std::vector<std::string> expected;
            // Culling is enabled only when wanted and found off; glCullFace(GL_FRONT) is sent
            // every time, even when culling stays off.
            if (wanted && !cull) {
                expected.push_back("glEnable " + std::to_string(GL_CULL_FACE));
            }
            expected.push_back("glCullFace " + std::to_string(GL_FRONT));
            if (wanted && !depthTest) {
                expected.push_back("glEnable " + std::to_string(GL_DEPTH_TEST));
            }
            if (wanted && !depthWrite) {
                // GL_TRUE is 1, so this is the call that turns depth writes on.
                expected.push_back("glDepthMask 1");
            }
            EXPECT_EQ(before, expected);
        }
    }
    // Leaves both capabilities off for the tests that follow.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

TEST_P(MeshCommandTest, WithoutNormalsOnlyMatchingAmbientLightTintsTheColour) {
    struct Case {
        const char* name;
        bool enabled;
        uint32_t flag;
        std::array<float, 4> colour;
    };
    const Case cases[] = {
        {"matching", true, 1, {0.5f, 128 * 0.5f / 255, 0, 1}},
        // No ambient light acts: black with the mesh's own alpha.
        {"disabled", false, 1, {0, 0, 0, 1}},
        {"other flag", true, 2, {0, 0, 0, 1}},
    };
    lark::Scene* scene = runScene();
    SquareMesh square(0, 0, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new light for each case, removed at its end, so only one light is ever in the scene.
        AmbientLight* light = AmbientLight::create(Color3B(255, 128, 0));
        light->setIntensity(0.5f);
        light->setEnabled(c.enabled);
        light->setLightFlag(c.flag);
        scene->addChild(light);

        MeshCommand mesh;
        initMesh(mesh, flatState(), square, Vec4(1, 1, 1, 1));
        // The mesh takes lights of LIGHT0; the case named "matching" gives its light flag 1, and
        // "other flag" gives 2.
        mesh.setLightMask(static_cast<uint32_t>(LightFlag::LIGHT0));
        mesh.drawAlone();
        // The result is read from u_color, the uniform the flat program colours with.
        const std::vector<float> held = uniform(flatState(), "u_color", 4);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(held[i], c.colour[i], 1e-5) << i;
        }
        light->removeFromParent();
    }
}

TEST_P(MeshCommandTest, LitMeshGetsTheActingLightsInListOrderUpToTheMaxima) {
    // With room for one directional light, 'second' must be left out even though it acts.
    ASSERT_EQ(lark::Configuration::getInstance()->getMaxDirectionalLightNum(), 1);
    lark::Scene* scene = runScene();
    // Lights that do not act come first: had they been used, they would
    // have taken the first (and only) place of their arrays.
    DirectionalLight* disabled = DirectionalLight::create(Vec3(1, 0, 0), Color3B(0, 0, 255));
    disabled->setEnabled(false);
    PointLight* otherFlag = PointLight::create(Vec3(1, 1, 1), Color3B(0, 0, 255), 100);
    otherFlag->setLightFlag(LightFlag::LIGHT1);
    AmbientLight* otherAmbient = AmbientLight::create(Color3B(255, 255, 255));
    otherAmbient->setLightFlag(LightFlag::LIGHT2);
    // The direction (0, -2, 0) goes out normalised, as (0, -1, 0).
    DirectionalLight* used = DirectionalLight::create(Vec3(0, -2, 0), Color3B(255, 0, 0));
    DirectionalLight* second = DirectionalLight::create(Vec3(0, 0, -1), Color3B(0, 255, 0));
    PointLight* point = PointLight::create(Vec3(10, 20, 30), Color3B(0, 255, 0), 4);
    // Colours are scaled by intensity: green at 0.5 gives (0, 0.5, 0).
    point->setIntensity(0.5f);
    // A range of 8 goes out as its inverse, 0.125; the angles 0.5 and 1.0 go out as their cosines.
    SpotLight* spot = SpotLight::create(Vec3(0, 0, -3), Vec3(1, 2, 3), Color3B(0, 0, 255), 0.5f, 1.0f, 8);
    AmbientLight* ambientA = AmbientLight::create(Color3B(51, 0, 0));
    // Acting ambient lights are summed: (51 + 51) / 255 = 0.4 red and 102 / 255 = 0.4 green.
    AmbientLight* ambientB = AmbientLight::create(Color3B(51, 102, 0));
    for (lark::Node* light : std::initializer_list<lark::Node*>{disabled, otherFlag, otherAmbient, used,
                                                                second, point, spot, ambientA, ambientB}) {
        scene->addChild(light);
    }
    // All nine lights are in the scene's list, including the three that must not act.
    ASSERT_EQ(scene->getLights().size(), 9u);

    SquareMesh square(0, 0, 64);
    MeshCommand mesh;
    initMesh(mesh, litState(), square, Vec4(1, 1, 1, 1));
    mesh.setLightMask(static_cast<uint32_t>(LightFlag::LIGHT0));
    // The uniforms alone: drawing with this program is shown by the other tests.
    litState()->applyProgram(Mat4::IDENTITY);
    GLCallLog log;
    mesh.applyLightUniforms();

    auto near = [](const std::vector<float>& actual, const std::vector<float>& expected) {
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;
        }
    };
    GLProgramState* state = litState();
    near(uniform(state, "u_DirLightSourceColor", 3), {1, 0, 0});
    near(uniform(state, "u_DirLightSourceDirection", 3), {0, -1, 0});
    near(uniform(state, "u_PointLightSourceColor", 3), {0, 0.5f, 0});
    near(uniform(state, "u_PointLightSourcePosition", 3), {10, 20, 30});
    near(uniform(state, "u_PointLightSourceRangeInverse", 1), {0.25f});
    near(uniform(state, "u_SpotLightSourceColor", 3), {0, 0, 1});
    near(uniform(state, "u_SpotLightSourcePosition", 3), {1, 2, 3});
    near(uniform(state, "u_SpotLightSourceDirection", 3), {0, 0, -1});
    near(uniform(state, "u_SpotLightSourceInnerAngleCos", 1), {std::cos(0.5f)});
    near(uniform(state, "u_SpotLightSourceOuterAngleCos", 1), {std::cos(1.0f)});
    near(uniform(state, "u_SpotLightSourceRangeInverse", 1), {0.125f});
    near(uniform(state, "u_AmbientLightSourceColor", 3), {0.4f, 0.4f, 0});
    // Each array goes out with the configured length of one.
    const GLuint program = state->getGLProgram()->getProgramName();
    const GLint directions = glGetUniformLocation(program, "u_DirLightSourceDirection");
    // The array goes out with a count of 1, not 2, even though two directional lights act.
    EXPECT_EQ(log.count("glUniform3fv", {directions, 1}), 1);
    EXPECT_EQ(log.count("glUniform3fv", {directions, 2}), 0);
}

TEST_P(MeshCommandTest, MatrixPaletteIsSentOnlyWhenItAndItsSizeAreSet) {
    GLProgramState* skin =
        GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE);
    ASSERT_NE(skin, nullptr);
    const GLint palette = glGetUniformLocation(skin->getGLProgram()->getProgramName(), "u_matrixPalette");
    ASSERT_GE(palette, 0);
    // Three vec4 rows of an identity 3 x 4 matrix, matching a palette size of 3.
    const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    struct Case {
        const char* name;
        const float* rows;
        int32_t size;
        int sent;
    };
    const Case cases[] = {{"both", rows, 3, 1}, {"no rows", nullptr, 3, 0}, {"no size", rows, 0, 0}};
    SquareMesh square(0, 0, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state each time: a callback once set stays in it.
        lark::GLProgramStateCache::destroyInstance();
        skin = GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE);
        MeshCommand mesh;
        // No indices: the uniforms are sent, nothing is drawn.
        mesh.init(0, 0, skin, BlendFunc::DISABLE, square.vertices->getGLBuffer(),
                  square.indices->getGLBuffer(), GL_TRIANGLES, GL_UNSIGNED_SHORT, 0, Mat4::IDENTITY, 0);
        mesh.setMatrixPalette(c.rows);
        mesh.setMatrixPaletteSize(c.size);
        GLCallLog log;
        mesh.drawAlone();
        // The palette is sent once, as glUniform4fv with one vec4 per row, only when both rows and
        // size are set.
        EXPECT_EQ(log.count("glUniform4fv", {palette, c.size}), c.sent);
    }
}

TEST_P(MeshCommandTest, PrimitivesDrawFromTheirStreamsAndIndices) {
    // 4 vertices of 8 bytes: a position (2 floats) at 0; a second buffer of
    // 16-byte vertices with colours at offset 4.
    VertexBuffer* positions = VertexBuffer::create(8, 4);
    VertexBuffer* colours = VertexBuffer::create(16, 4);
    VertexStreams* streams = VertexStreams::create();
    // Added out of order: bound by attribute index.
    ASSERT_TRUE(streams->setStream(colours, 2, GL_UNSIGNED_BYTE, 4, true, 4));
    ASSERT_TRUE(streams->setStream(positions, 0, GL_FLOAT, 2, false, 0));
    // Both index buffers hold 32 indices, so every case's start plus count fits.
    IndexBuffer* wide = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 32);
    IndexBuffer* narrow = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 32);

    struct Case {
        const char* name;
        IndexBuffer* indices;
        GLenum mode;
        int start;
        int count;
        std::vector<long long> drawElements; // empty: glDrawArrays(mode, start, count)
    };
    const Case cases[] = {
        {"32-bit", wide, GL_TRIANGLES, 10, 6, {GL_TRIANGLES, 6, GL_UNSIGNED_INT, 40}},
        {"16-bit", narrow, GL_LINES, 3, 4, {GL_LINES, 4, GL_UNSIGNED_SHORT, 6}},
        {"no indices", nullptr, GL_TRIANGLE_STRIP, 1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Array 1 is left enabled beforehand, so the command must turn it off to match its
        // streams.
        lark::GLStateCache::enableVertexAttribArrays(0x2);
        DrawPrimitive* primitive = DrawPrimitive::create(streams, c.indices, c.mode);
        primitive->setStart(c.start);
        primitive->setCount(c.count);
        PrimitiveDrawCommand command;
        command.init(0, 0, spriteState(), BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);
        _renderer->clearDrawStats();
        GLCallLog log;
        command.draw();

        if (c.drawElements.empty()) {
            EXPECT_EQ(log.count("glDrawArrays", {c.mode, c.start, c.count}), 1);
            EXPECT_EQ(log.count("glDrawElements"), 0);
        } else {
            EXPECT_EQ(log.count("glDrawElements", c.drawElements), 1);
            EXPECT_EQ(log.count("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, c.indices->getGLBuffer()}), 1);
            EXPECT_EQ(log.count("glDrawArrays"), 0);
        }
        // One batch whose vertex count is the primitive's count, whether indexed or not.
        EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
        EXPECT_EQ(_renderer->getDrawnVertices(), uint64_t(c.count));
        // Mask 0b101: array 1 (left on before) goes off, 0 and 2 on; the
        // streams are bound in the order 0, 2 with their buffers' strides.
        std::vector<std::vector<long long>> pointers;
        std::vector<long long> arrayBuffers;
        bool streamsBound = false;
        // Attribute pointers are collected in order; array-buffer binds are noted only until the
        // first pointer is set.
        for (const auto& call : log.calls()) {
            if (call.name == "glVertexAttribPointer") {
                streamsBound = true;
                pointers.push_back(call.args);
            } else if (call.name == "glBindBuffer" && call.args[0] == GL_ARRAY_BUFFER && !streamsBound) {
                arrayBuffers.push_back(call.args[1]);
            }
        }
        const std::vector<std::vector<long long>> expectedPointers = {
            {0, 2, GL_FLOAT, GL_FALSE, 8},
            {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16},
        };
        // The sprite program's own attribute arrays take part in its apply
        // when its bindings are enabled; the streams' pointers come last.
        ASSERT_GE(pointers.size(), 2u);
        // The last two pointers are the streams, in attribute order 0 then 2, even though the
        // colour stream was added first.
        EXPECT_EQ(std::vector<std::vector<long long>>(pointers.end() - 2, pointers.end()), expectedPointers);
        EXPECT_EQ(log.count("glDisableVertexAttribArray", {1}), 1);
        EXPECT_EQ(log.count("glEnableVertexAttribArray", {0}), 1);
        EXPECT_EQ(log.count("glEnableVertexAttribArray", {2}), 1);
        EXPECT_EQ(log.count("glBindBuffer", {GL_ARRAY_BUFFER, positions->getGLBuffer()}), 1);
        EXPECT_EQ(log.count("glBindBuffer", {GL_ARRAY_BUFFER, colours->getGLBuffer()}), 1);
        // Unbound after the draw.
        ASSERT_GE(log.calls().size(), 2u);
        const auto& lastTwo = log.calls();
        // The draw ends by unbinding the element array buffer and then the array buffer.
        EXPECT_EQ(lastTwo[lastTwo.size() - 2].args, (std::vector<long long>{GL_ELEMENT_ARRAY_BUFFER, 0}));
        EXPECT_EQ(lastTwo.back().args, (std::vector<long long>{GL_ARRAY_BUFFER, 0}));
    }
}

TEST_P(MeshCommandTest, PrimitiveWithoutStreamsIsRefusedAndBuffersRefuseWhatDoesNotFit) {
    // Creation fails on no streams, zero-byte vertices or zero indices.
    EXPECT_EQ(DrawPrimitive::create(nullptr, nullptr, GL_TRIANGLES), nullptr);
    EXPECT_EQ(VertexBuffer::create(0, 4), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 0), nullptr);
    VertexBuffer* buffer = VertexBuffer::create(12, 4);
    ASSERT_NE(buffer, nullptr);
    const float data[15] = {};
    // Four 12-byte vertices: 5 at offset 0 and 2 at offset 3 both run past the end, while 1 at
    // offset 3 fits.
    EXPECT_FALSE(buffer->updateVertices(data, 5, 0));
    EXPECT_FALSE(buffer->updateVertices(data, 2, 3));
    EXPECT_TRUE(buffer->updateVertices(data, 1, 3));
    IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 3);
    // A 32-bit index takes 4 bytes, and 4 indices do not fit a buffer of 3.
    EXPECT_EQ(indices->getIndexSize(), 4);
    EXPECT_FALSE(indices->updateIndices(data, 4, 0));
    VertexStreams* streams = VertexStreams::create();
    EXPECT_FALSE(streams->setStream(nullptr, 0, GL_FLOAT, 3, false, 0));
    // A stream without a buffer is refused, and so is attribute index 32; refused streams leave
    // the list empty.
    EXPECT_FALSE(streams->setStream(buffer, 32, GL_FLOAT, 3, false, 0));
    EXPECT_TRUE(streams->getStreams().empty());
}

} // namespace
