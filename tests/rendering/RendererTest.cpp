#include "rendering/Renderer.h"

#include "core/Director.h"
#include "core/SceneChanges.h"
#include "rendering/Camera.h"
#include "rendering/CustomCommand.h"
#include "rendering/GroupCommand.h"
#include "rendering/QuadCommand.h"
#include "rendering/RenderFixture.h"
#include "rendering/TrianglesCommand.h"
#include "scene/Scene.h"
#include "support/GLCallLog.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using lark::BlendFunc;
using lark::Camera;
using lark::Color4B;
using lark::CustomCommand;
using lark::GLProgramState;
using lark::GroupCommand;
using lark::Mat4;
using lark::QuadCommand;
using lark::RenderCommand;
using lark::Renderer;
using lark::Size;
using lark::TexturedQuad;
using lark::TexturedVertex;
using lark::TrianglesCommand;
using lark::Vec3;
using lark::test::GLCallLog;
using lark::test::quadAt;
using lark::test::Rgba;

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

/// The index counts of the glDrawElements calls in the log, in order.
std::vector<long long> drawnIndexCounts(const GLCallLog& log) {
    std::vector<long long> counts;
    for (const auto& call : log.calls()) {
        if (call.name == "glDrawElements") {
            counts.push_back(call.args[1]);
        }
    }
    return counts;
}

/// The byte offsets of the glDrawElements calls in the log, in order.
std::vector<long long> drawnIndexOffsets(const GLCallLog& log) {
    std::vector<long long> offsets;
    for (const auto& call : log.calls()) {
        if (call.name == "glDrawElements") {
            offsets.push_back(call.args[3]);
        }
    }
    return offsets;
}

long long sum(const std::vector<long long>& values) {
    long long total = 0;
    for (long long v : values) {
        total += v;
    }
    return total;
}

/// Runs the test once with vertex-array objects and once as on a GPU without them.
class RendererTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool withVertexArrayObjects() const override { return GetParam(); }

    /// Queues one single-quad command per letter: 'A' red and 'B' blue with
    /// the sprite program, 'U' red with a program that has a user uniform
    /// (material id 0). A '!' after a letter makes that command skip
    /// batching. Quads tile the window so that pixels can show them.
    void queueQuads(const std::string& letters) {
        // One texture per colour, so that frames of the same letters are the same.
        if (!_red) {
            _red = solidTexture(kRed);
            _blue = solidTexture(kBlue);
        }
        const GLuint red = _red;
        const GLuint blue = _blue;
        for (size_t i = 0; i < letters.size(); ++i) {
            const char letter = letters[i];
            if (letter == '!') {
                continue;
            }
            const float x = float(_quads.size() % 8) * 8;
            const float y = float((_quads.size() / 8) % 8) * 8;
            _quads.push_back(quadAt(x, y, 8, 8));
            _commands.emplace_back();
            QuadCommand& command = _commands.back();
            GLProgramState* state = letter == 'U' ? uniformState() : spriteState();
            command.init(0, letter == 'B' ? blue : red, state, BlendFunc::DISABLE, &_quads.back(), 1,
                         Mat4::IDENTITY, 0);
            command.setSkipBatching(i + 1 < letters.size() && letters[i + 1] == '!');
            _renderer->addCommand(&command);
        }
    }

    std::deque<TexturedQuad> _quads;
    std::deque<QuadCommand> _commands;
    GLuint _red = 0;
    GLuint _blue = 0;
};

INSTANTIATE_TEST_SUITE_P(VertexArrays, RendererTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithVAO") : std::string("WithoutVAO");
                         });

TEST_P(RendererTest, ConsecutiveQuadsOfOneMaterialShareOneDraw) {
    // Byte offsets into the index buffer: runs of one batch follow each
    // other; a new batch starts again at 0.
    struct Case {
        const char* name;
        std::string letters;
        std::vector<long long> draws;
        std::vector<long long> offsets;
    };
    const Case cases[] = {
        {"one quad", "A", {6}, {0}},
        {"twenty of one material", std::string(20, 'A'), {120}, {0}},
        {"a thousand of one material", std::string(1000, 'A'), {6000}, {0}},
        {"two materials alternating", "ABABABAB", {6, 6, 6, 6, 6, 6, 6, 6}, {0, 12, 24, 36, 48, 60, 72, 84}},
        {"runs of A, A then B", "AAB", {12, 6}, {0, 24}},
        {"material id 0 never merges", "UU", {6, 6}, {0, 12}},
        {"material id 0 splits a run", "AAUAA", {12, 6, 12}, {0, 24, 36}},
        {"skip batching draws alone", "AA!A", {6, 6, 6}, {0, 0, 0}},
        {"skip batching first", "A!AA", {6, 12}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _renderer->clearDrawStats();
        queueQuads(c.letters);
        GLCallLog log;
        _renderer->render();

        EXPECT_EQ(drawnIndexCounts(log), c.draws);
        EXPECT_EQ(drawnIndexOffsets(log), c.offsets);
        EXPECT_EQ(_renderer->getDrawnBatches(), c.draws.size());
        EXPECT_EQ(_renderer->getDrawnVertices(), static_cast<uint64_t>(sum(c.draws)));
        _quads.clear();
        _commands.clear();
    }
}

TEST_P(RendererTest, BatchesShowTheirQuadsWithTheirOwnTextures) {
    // Sixteen quads, alternating red and blue, in two rows of eight.
    queueQuads("ABABABABABABABAB");
    _renderer->render();
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    for (int i = 0; i < 16; ++i) {
        const int x = (i % 8) * 8 + 4;
        const int y = (i / 8) * 8 + 4;
        EXPECT_TRUE(pixelNear(image, x, y, i % 2 ? kBlue : kRed, 2, "renderer_alternating_quads"))
            << "quad " << i;
    }
    EXPECT_TRUE(regionNear(image, 0, 16, kSize, kSize - 16, kBlack, 0, "renderer_alternating_quads"));
}

TEST_P(RendererTest, QuadsSortedOutOfQueueingOrderKeepTheirPlaces) {
    // Sixteen red quads queued with shuffled global z: the sorted order is
    // not the queueing order, so the batch is assembled from their noted
    // vertices rather than taken as queued. The first half is in queueing
    // order (global z 0), the second half shuffled (positive z).
    const GLuint red = solidTexture(kRed);
    for (int i = 0; i < 16; ++i) {
        _quads.push_back(quadAt(float(i % 8) * 8, float(i / 8) * 8, 8, 8));
        _commands.emplace_back();
        const float z = i < 8 ? 0.0f : float(1 + (i * 5) % 8);
        _commands.back().init(z, red, spriteState(), BlendFunc::DISABLE, &_quads.back(), 1, Mat4::IDENTITY,
                              0);
        _renderer->addCommand(&_commands.back());
    }
    GLCallLog log;
    _renderer->render();
    // One draw per list: the queued half as it was queued, the sorted half assembled.
    EXPECT_EQ(drawnIndexCounts(log), std::vector<long long>({48, 48}));
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, 16, kRed, 2, "renderer_sorted_quads"));
    EXPECT_TRUE(regionNear(image, 0, 16, kSize, kSize - 16, kBlack, 0, "renderer_sorted_quads"));
}

TEST_P(RendererTest, QuadsOfOneMaterialAroundAnotherZStayInTheirSortedOrder) {
    // One material, overlapping quads: P and R at global z 1 queued around
    // Q at z 2. P and R must not be batched together as one run: sorted,
    // they come before Q, which covers them where they overlap.
    const GLuint white = solidTexture({255, 255, 255, 255});
    struct Entry {
        float z;
        float x;
        Color4B colour;
    };
    const Entry entries[] = {
        {1, 0, Color4B(255, 0, 0, 255)},  // P, red
        {2, 16, Color4B(0, 255, 0, 255)}, // Q, green
        {1, 32, Color4B(0, 0, 255, 255)}, // R, blue
        {1, 48, Color4B(255, 0, 0, 255)}, // S, red, right after R: joins it
    };
    for (const Entry& e : entries) {
        _quads.push_back(quadAt(e.x, 0, 32, 16, e.colour));
        _commands.emplace_back();
        _commands.back().init(e.z, white, spriteState(), BlendFunc::DISABLE, &_quads.back(), 1,
                              Mat4::IDENTITY, 0);
        _renderer->addCommand(&_commands.back());
    }
    _renderer->render();
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(pixelNear(image, 8, 8, kRed, 2, "renderer_runs_around_z")) << "P alone";
    EXPECT_TRUE(pixelNear(image, 24, 8, kGreen, 2, "renderer_runs_around_z")) << "Q over P";
    EXPECT_TRUE(pixelNear(image, 40, 8, kGreen, 2, "renderer_runs_around_z")) << "Q over R";
    EXPECT_TRUE(pixelNear(image, 56, 8, kRed, 2, "renderer_runs_around_z")) << "S over R, under nothing";
}

TEST_P(RendererTest, AQuadCommandFilledInPlaceDrawsAndSumsUpAsOneQueuedToBeTransformed) {
    // The same quad, moved by a model-view: once queued for the renderer to
    // transform, once written by the caller already moved.
    const GLuint red = solidTexture(kRed);
    Mat4 mv;
    Mat4::createTranslation(20, 24, 0, &mv);
    const TexturedQuad local = quadAt(0, 0, 8, 8);
    TexturedQuad moved = local;
    for (lark::TexturedVertex* v : {&moved.tl, &moved.bl, &moved.tr, &moved.br}) {
        v->vertices.x += 20;
        v->vertices.y += 24;
    }
    uint64_t signatures[2] = {0, 0};
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        SCOPED_TRACE(inPlace ? "filled in place" : "transformed by the renderer");
        glClear(GL_COLOR_BUFFER_BIT);
        QuadCommand command;
        command.init(0, red, spriteState(), BlendFunc::DISABLE, &local, 1, mv, 0);
        if (inPlace) {
            TexturedQuad* room = _renderer->addQuadCommandToFill(&command);
            ASSERT_NE(room, nullptr);
            *room = moved;
        } else {
            _renderer->addCommand(&command);
        }
        signatures[inPlace] = _renderer->getFrameSignature();
        _renderer->render();
        const auto image = lark::test::readPixels(0, 0, kSize, kSize);
        EXPECT_TRUE(regionNear(image, 20, 24, 8, 8, kRed, 2, "renderer_filled_in_place"));
        EXPECT_TRUE(pixelNear(image, 4, 4, kBlack, 0, "renderer_filled_in_place"));
    }
    EXPECT_EQ(signatures[0], signatures[1]);
}

TEST_P(RendererTest, AFrameIsDrawnOnlyWhenItMayLookDifferentFromTheFrameOnScreen) {
    // A frame drawn for a reported change is not summed up then; the next
    // frame that reports none is compared with it all the same, also when
    // the frames between took over the storage of its kept summary.
    struct Frame {
        const char* name;
        std::string letters;
        bool reported;
        bool drawn;
    };
    const Frame frames[] = {
        {"first", "AABA", false, true},
        {"same", "AABA", false, false},
        {"reported change", "AABA", true, true},
        {"same after a reported change", "AABA", false, false},
        {"reported change", "BBBBBBBB", true, true},
        {"a second in a row", "AB", true, true},
        {"same after two reported changes", "AB", false, false},
        {"reported change", "AABA", true, true},
        {"unreported change after a reported one", "AAAA", false, true},
        {"settled", "AAAA", false, false},
    };
    const Renderer::FrameSurroundings surroundings;
    uint64_t shownBatches = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        _renderer->beginFrame();
        _renderer->clearDrawStats();
        queueQuads(frame.letters);
        _renderer->render();
        if (frame.reported) {
            lark::SceneChanges::note();
        }
        GLCallLog log;
        const bool drawn = _renderer->endFrame(surroundings) || _renderer->endUnchangedFrame(false);
        EXPECT_EQ(drawn, frame.drawn);
        EXPECT_EQ(drawnIndexCounts(log).empty(), !frame.drawn);
        if (drawn) {
            shownBatches = _renderer->getDrawnBatches();
        }
        // An undrawn frame keeps the counts of the frame on screen.
        EXPECT_EQ(_renderer->getDrawnBatches(), shownBatches);
        _quads.clear();
        _commands.clear();
    }

    // A frame found unchanged is drawn after all when asked for after the
    // decision; so is one whose surroundings changed or which the view awaits.
    _renderer->beginFrame();
    queueQuads("AAAA");
    _renderer->render();
    ASSERT_FALSE(_renderer->endFrame(surroundings));
    {
        GLCallLog log;
        EXPECT_TRUE(_renderer->endUnchangedFrame(true));
        EXPECT_EQ(drawnIndexCounts(log), std::vector<long long>({24}));
    }
    _quads.clear();
    _commands.clear();
    Renderer::FrameSurroundings resized = surroundings;
    resized.frameWidth = 100;
    Renderer::FrameSurroundings awaited = resized;
    awaited.awaited = true;
    for (const auto* changed : {&resized, &awaited}) {
        _renderer->beginFrame();
        _renderer->render();
        EXPECT_TRUE(_renderer->endFrame(*changed));
    }
}

TEST_P(RendererTest, ACustomCommandSplitsABatchAndRunsBetweenItsHalves) {
    queueQuads(std::string(10, 'A'));
    GLCallLog log;
    int drawsBeforeCustom = -1;
    CustomCommand custom;
    custom.init(0);
    custom.func = [&] { drawsBeforeCustom = static_cast<int>(drawnIndexCounts(log).size()); };
    _renderer->addCommand(&custom);
    queueQuads(std::string(10, 'A'));

    _renderer->render();
    EXPECT_EQ(drawnIndexCounts(log), (std::vector<long long>{60, 60}));
    EXPECT_EQ(drawsBeforeCustom, 1);
}

TEST_P(RendererTest, ABatchIsDrawnBeforeTheCommandThatWouldOverfillIt) {
    struct Case {
        const char* name;
        std::vector<int> commandQuads;
        std::vector<long long> draws;
    };
    const Case cases[] = {
        {"16000 pending, then 500", {16000, 500}, {96000, 3000}},
        {"exactly full, then one more", {16384, 1}, {98304, 6}},
        {"fills to the last quad", {16000, 384}, {98304}},
        {"one command larger than a batch", {20000}, {98304, 21696}},
        {"larger than two batches after a small one", {10, 40000}, {60, 98304, 98304, 43392}},
    };
    std::vector<TexturedQuad> quads(40000, quadAt(0, 0, 1, 1));
    const GLuint red = solidTexture(kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<QuadCommand> commands;
        for (int count : c.commandQuads) {
            commands.emplace_back();
            commands.back().init(0, red, spriteState(), BlendFunc::DISABLE, quads.data(), count,
                                 Mat4::IDENTITY, 0);
            _renderer->addCommand(&commands.back());
        }
        GLCallLog log;
        _renderer->render();
        EXPECT_EQ(drawnIndexCounts(log), c.draws);
    }
}

TEST_P(RendererTest, TheMaterialIsAppliedAgainAfterADrawThatSkippedBatching) {
    // A red quad drawn alone, then a custom command that binds another
    // texture, then a red quad of the same material: it must still be red.
    const GLuint red = solidTexture(kRed);
    const GLuint green = solidTexture(kGreen);
    const TexturedQuad left = quadAt(0, 0, 32, 64);
    const TexturedQuad right = quadAt(32, 0, 32, 64);
    QuadCommand alone;
    alone.init(0, red, spriteState(), BlendFunc::DISABLE, &left, 1, Mat4::IDENTITY, 0);
    alone.setSkipBatching(true);
    CustomCommand rebind;
    rebind.init(0);
    rebind.func = [green] { lark::GLStateCache::bindTexture2D(green); };
    QuadCommand after;
    after.init(0, red, spriteState(), BlendFunc::DISABLE, &right, 1, Mat4::IDENTITY, 0);
    ASSERT_EQ(alone.getMaterialID(), after.getMaterialID());
    for (RenderCommand* command : std::vector<RenderCommand*>{&alone, &rebind, &after}) {
        _renderer->addCommand(command);
    }

    _renderer->render();
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, 32, 64, kRed, 2, "renderer_skip_batching"));
    EXPECT_TRUE(regionNear(image, 32, 0, 32, 64, kRed, 2, "renderer_skip_batching"));
}

TEST_P(RendererTest, TrianglesBatchWithOffsetIndicesAndFlushPendingQuads) {
    const GLuint green = solidTexture(kGreen);
    // Three commands, each a square of two triangles in its own column,
    // placed by its model-view.
    const TexturedQuad square = quadAt(0, 0, 16, 16);
    const TexturedVertex* vertices = &square.tl;
    const GLushort indices[6] = {0, 1, 2, 3, 2, 1};
    TrianglesCommand::Triangles triangles{vertices, indices, 4, 6};
    std::deque<TrianglesCommand> commands;
    for (int i = 0; i < 3; ++i) {
        Mat4 mv;
        Mat4::createTranslation(float(i) * 20, 40, 0, &mv);
        commands.emplace_back();
        commands.back().init(0, green, spriteState(), BlendFunc::DISABLE, triangles, mv, 0);
    }

    // Quads pending before triangles are drawn first, and the other way round.
    queueQuads("AA");
    _renderer->addCommand(&commands[0]);
    _renderer->addCommand(&commands[1]);
    _renderer->addCommand(&commands[2]);
    queueQuads("A");
    GLCallLog log;
    _renderer->render();

    EXPECT_EQ(drawnIndexCounts(log), (std::vector<long long>{12, 18, 6}));
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(regionNear(image, i * 20, 40, 16, 16, kGreen, 2, "renderer_triangles")) << "square " << i;
    }
    EXPECT_TRUE(pixelNear(image, 18, 48, kBlack, 0, "renderer_triangles"));
}

TEST_P(RendererTest, BatchesLargerThanTheFirstFramesAreDrawnWhole) {
    // The quads' index buffer holds what the batches so far needed: frames
    // after a first of one quad draw batches of thousands, and a full one.
    // Quad i covers pixel i mod 4096 (64 x 64); the last 4096 quads of a
    // frame are blue and the ones before red, so a pixel ends blue only when
    // the quad that covers it last was drawn.
    const GLuint white = solidTexture({255, 255, 255, 255});
    for (const int count : {1, 1536, 4096, 5000, Renderer::MAX_QUADS, 2048}) {
        SCOPED_TRACE(count);
        std::vector<TexturedQuad> quads;
        quads.reserve(count);
        for (int i = 0; i < count; ++i) {
            const int pixel = i % (kSize * kSize);
            quads.push_back(
                quadAt(float(pixel % kSize), float(pixel / kSize), 1, 1,
                       i >= count - kSize * kSize ? Color4B(0, 0, 255, 255) : Color4B(255, 0, 0, 255)));
        }
        QuadCommand command;
        command.init(0, white, spriteState(), BlendFunc::DISABLE, quads.data(), count, Mat4::IDENTITY, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        _renderer->addCommand(&command);
        GLCallLog log;
        _renderer->render();

        EXPECT_EQ(drawnIndexCounts(log), (std::vector<long long>{6LL * count}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto image = lark::test::readPixels(0, 0, kSize, kSize);
        const int covered = std::min(count, kSize * kSize);
        int wrong = 0;
        for (int pixel = 0; pixel < kSize * kSize; ++pixel) {
            const Rgba expected = pixel < covered ? kBlue : kBlack;
            if (!lark::test::colorNear(image.at(pixel % kSize, pixel / kSize), expected, 2) && wrong++ == 0) {
                ADD_FAILURE() << "pixel " << pixel << " is " << image.at(pixel % kSize, pixel / kSize)
                              << ", not " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Queue order.

/// A custom command that records its name when it runs.
struct Probe {
    std::string name;
    CustomCommand command;
};

class RendererOrderTest : public lark::test::RenderFixture {
protected:
    enum Kind { TWO_D, OPAQUE_3D, TRANSPARENT_3D };

    struct Entry {
        std::string name;
        float z;
        Kind kind;
        float depth;
    };

    /// Queues one probe per entry (3D ones at their depth before the 2D
    /// camera) and returns the names in the order they ran.
    std::vector<std::string> runOrder(const std::vector<Entry>& entries) {
        Camera* camera = Camera::create();
        std::deque<Probe> probes;
        std::vector<std::string> ran;
        Camera::setVisitingCamera(camera);
        for (const Entry& entry : entries) {
            probes.emplace_back();
            Probe& probe = probes.back();
            probe.name = entry.name;
            Mat4 mv;
            // The 2D camera looks down -z from the origin: depth d lies at z = -d.
            Mat4::createTranslation(0, 0, -entry.depth, &mv);
            probe.command.init(entry.z, mv, entry.kind == TWO_D ? 0 : RenderCommand::FLAGS_RENDER_AS_3D);
            probe.command.setTransparent(entry.kind == TRANSPARENT_3D);
            probe.command.func = [&ran, &probe] { ran.push_back(probe.name); };
            _renderer->addCommand(&probe.command);
        }
        Camera::setVisitingCamera(nullptr);
        _renderer->render();
        return ran;
    }
};

TEST_F(RendererOrderTest, QueuesDrawNegativeThen3DThen2DThenPositive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"one of each list, queued in reverse",
         {{"+1", 1, TWO_D, 0},
          {"3D transparent", 0, TRANSPARENT_3D, 7},
          {"3D opaque", 0, OPAQUE_3D, 7},
          {"2D zero", 0, TWO_D, 0},
          {"-1", -1, TWO_D, 0}},
         {"-1", "3D opaque", "3D transparent", "2D zero", "+1"}},
        {"transparent 3D farthest first, ties in arrival order",
         {{"5a", 0, TRANSPARENT_3D, 5}, {"10", 0, TRANSPARENT_3D, 10}, {"5b", 0, TRANSPARENT_3D, 5}},
         {"10", "5a", "5b"}},
        {"negative and positive z ascending, ties in arrival order",
         {{"2a", 2, TWO_D, 0},
          {"-1", -1, TWO_D, 0},
          {"-3a", -3, TWO_D, 0},
          {"1", 1, TWO_D, 0},
          {"-3b", -3, TWO_D, 0},
          {"2b", 2, TWO_D, 0},
          {"-2", -2, TWO_D, 0}},
         {"-3a", "-3b", "-2", "-1", "1", "2a", "2b"}},
        {"zero-z lists keep arrival order",
         {{"2D a", 0, TWO_D, 0},
          {"opaque far", 0, OPAQUE_3D, 50},
          {"2D b", 0, TWO_D, 0},
          {"opaque near", 0, OPAQUE_3D, 1}},
         {"opaque far", "opaque near", "2D a", "2D b"}},
        {"3D commands off zero z sort with the 2D ones",
         {{"2D zero", 0, TWO_D, 0}, {"3D at +1", 1, OPAQUE_3D, 3}, {"3D at -1", -1, TRANSPARENT_3D, 3}},
         {"3D at -1", "2D zero", "3D at +1"}},
        {"a NaN z counts as zero", {{"+1", 1, TWO_D, 0}, {"NaN", nan, TWO_D, 0}}, {"NaN", "+1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runOrder(c.entries), c.order);
    }
}

TEST_F(RendererOrderTest, AGroupDrawsItsQueueInPlaceWithItsOwnOrderAndGLState) {
    std::vector<std::string> ran;
    std::deque<CustomCommand> customs;
    auto probe = [&](const std::string& name, float z, std::function<void()> extra = nullptr) {
        customs.emplace_back();
        customs.back().init(z);
        customs.back().func = [&ran, name, extra] {
            ran.push_back(name);
            if (extra) {
                extra();
            }
        };
        return &customs.back();
    };
    bool cullAfterGroup = true;

    GroupCommand group;
    group.init(0);
    _renderer->addCommand(probe("a", 0));
    _renderer->addCommand(&group);
    _renderer->pushGroup(group.getRenderQueueID());
    _renderer->addCommand(probe("c", 0, [] { glEnable(GL_CULL_FACE); }));
    _renderer->addCommand(probe("e", 1));
    _renderer->addCommand(probe("b", -1));
    _renderer->popGroup();
    _renderer->addCommand(probe("d", 0, [&] { cullAfterGroup = glIsEnabled(GL_CULL_FACE); }));
    _renderer->addCommand(probe("first", -1));

    _renderer->render();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "a", "b", "c", "e", "d"}));
    // The group's queue put back the GL state it found.
    EXPECT_FALSE(cullAfterGroup);

    // The queues are empty afterwards: a second render runs nothing.
    ran.clear();
    GLCallLog log;
    _renderer->render();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(log.count("glDrawElements"), 0);
}

TEST_F(RendererOrderTest, DepthStatePerList) {
    struct Seen {
        bool depthTest = false;
        GLboolean depthWrite = GL_FALSE;
    };
    struct Case {
        const char* name;
        bool depthTestFor2D;
        std::vector<Entry> before;
        Entry probe;
        bool depthTest;
        GLboolean depthWrite;
    };
    const Case cases[] = {
        {"2D zero list, 2D depth off", false, {}, {"p", 0, TWO_D, 0}, false, GL_FALSE},
        {"2D zero list, 2D depth on", true, {}, {"p", 0, TWO_D, 0}, true, GL_TRUE},
        {"negative list, 2D depth on", true, {}, {"p", -1, TWO_D, 0}, true, GL_TRUE},
        {"opaque 3D", false, {}, {"p", 0, OPAQUE_3D, 1}, true, GL_TRUE},
        {"transparent 3D", false, {}, {"p", 0, TRANSPARENT_3D, 1}, true, GL_FALSE},
        // The positive list sets no depth state: it inherits the transparent list's.
        {"positive after transparent 3D",
         false,
         {{"t", 0, TRANSPARENT_3D, 1}},
         {"p", 1, TWO_D, 0},
         true,
         GL_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _renderer->setDepthTest(c.depthTestFor2D);
        const bool testBefore = glIsEnabled(GL_DEPTH_TEST);
        GLboolean writeBefore = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writeBefore);

        Seen seen;
        Camera* camera = Camera::create();
        Camera::setVisitingCamera(camera);
        std::deque<CustomCommand> commands;
        auto queue = [&](const Entry& entry, bool record) {
            commands.emplace_back();
            Mat4 mv;
            Mat4::createTranslation(0, 0, -entry.depth, &mv);
            commands.back().init(entry.z, mv, entry.kind == TWO_D ? 0 : RenderCommand::FLAGS_RENDER_AS_3D);
            commands.back().setTransparent(entry.kind == TRANSPARENT_3D);
            if (record) {
                commands.back().func = [&seen] {
                    seen.depthTest = glIsEnabled(GL_DEPTH_TEST);
                    glGetBooleanv(GL_DEPTH_WRITEMASK, &seen.depthWrite);
                };
            }
            _renderer->addCommand(&commands.back());
        };
        for (const Entry& entry : c.before) {
            queue(entry, false);
        }
        queue(c.probe, true);
        Camera::setVisitingCamera(nullptr);
        _renderer->render();

        EXPECT_EQ(seen.depthTest, c.depthTest);
        EXPECT_EQ(seen.depthWrite, c.depthWrite);
        // The queue restores what it found.
        GLboolean writeAfter = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writeAfter);
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), testBefore);
        EXPECT_EQ(writeAfter, writeBefore);
    }
}

TEST(RendererWithoutView, DropsWhatWasQueuedBeforeItsGLViewWithoutDrawing) {
    auto renderer = std::make_unique<Renderer>();
    bool ran = false;
    CustomCommand custom;
    custom.init(0);
    custom.func = [&] { ran = true; };
    renderer->addCommand(&custom);
    GLCallLog log;
    renderer->render();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.calls().empty());
}

TEST(RendererFrameDeathTest, AFrameBegunOrEndedOutOfTurnStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the frame's protocol is checked in debug builds only";
#else
    // Each misuse logs its reason and aborts. Everything before the misuse
    // follows the protocol: the first frame is drawn (nothing is on screen),
    // the same empty frame after it is found unchanged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Renderer::FrameSurroundings surroundings;
    struct Case {
        const char* name;
        std::function<void(Renderer&)> misuse;
        const char* reason;
    };
    const Case cases[] = {
        {"begun twice",
         [](Renderer& r) {
             r.beginFrame();
             r.beginFrame();
         },
         "beginFrame while a frame is open"},
        {"an unchanged frame never closed",
         [&](Renderer& r) {
             r.beginFrame();
             r.endFrame(surroundings);
             r.beginFrame();
             if (!r.endFrame(surroundings)) {
                 r.beginFrame();
             }
         },
         "beginFrame while the last frame, found unchanged, awaits endUnchangedFrame"},
        {"ended without being begun", [&](Renderer& r) { r.endFrame(surroundings); },
         "endFrame without an open frame"},
        {"ended twice",
         [&](Renderer& r) {
             r.beginFrame();
             r.endFrame(surroundings);
             r.endFrame(surroundings);
         },
         "endFrame without an open frame"},
        {"ended again after being found unchanged",
         [&](Renderer& r) {
             r.beginFrame();
             r.endFrame(surroundings);
             r.beginFrame();
             if (!r.endFrame(surroundings)) {
                 r.endFrame(surroundings);
             }
         },
         "endFrame without an open frame"},
        {"a drawn frame closed as unchanged",
         [](Renderer& r) {
             r.beginFrame();
             r.endUnchangedFrame(false);
         },
         "endUnchangedFrame without an endFrame that found the frame unchanged"},
        {"still open when the renderer goes", [](Renderer& r) { r.beginFrame(); },
         "a frame begun was never ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // The reason is logged to standard output; the check reads standard error.
                dup2(STDERR_FILENO, STDOUT_FILENO);
                auto renderer = std::make_unique<Renderer>();
                c.misuse(*renderer);
                renderer.reset();
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), c.reason);
    }
#endif
}

// Culling.

class RendererCullingTest : public lark::test::RenderFixture {};

TEST_F(RendererCullingTest, VisibleInWindowWhenAnyPartOverlapsIt) {
    // The window is 64 x 64 points; the node 16 x 16.
    const Size node(16, 16);
    struct Case {
        const char* name;
        float x, y, rotation;
        bool visible;
    };
    const Case cases[] = {
        {"at the centre", 24, 24, 0, true},
        {"moved right by the window width", 24 + 64, 24, 0, false},
        {"overlapping the right edge by one point", 63, 24, 0, true},
        {"touching the right edge from outside", 64, 24, 0, false},
        {"overlapping the bottom edge by one point", 24, -15, 0, true},
        {"below the window", 24, -16, 0, false},
        {"left of the window", -17, 24, 0, false},
        {"turned 45 degrees, a corner reaching in", -10, 24, 45, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 transform;
        Mat4::createTranslation(c.x, c.y, 0, &transform);
        if (c.rotation != 0) {
            const float half = c.rotation * 3.14159265f / 360;
            Mat4 rotation;
            Mat4::createRotation(lark::Quaternion(0, 0, std::sin(half), std::cos(half)), &rotation);
            transform.multiply(rotation);
        }
        EXPECT_EQ(_renderer->isVisibleInWindow(transform, node), c.visible);
    }
}

TEST_F(RendererCullingTest, EverythingIsVisibleToACameraOtherThanTheDefaultOne) {
    lark::Scene* scene = lark::Scene::create();
    _director->runWithScene(scene);
    _director->mainLoop();
    ASSERT_EQ(_director->getRunningScene(), scene);
    Mat4 farAway;
    Mat4::createTranslation(1000, 1000, 0, &farAway);

    Camera* other = Camera::create();
    Camera::setVisitingCamera(other);
    EXPECT_TRUE(_renderer->isVisibleInWindow(farAway, Size(16, 16)));
    Camera::setVisitingCamera(scene->getDefaultCamera());
    EXPECT_FALSE(_renderer->isVisibleInWindow(farAway, Size(16, 16)));
    Camera::setVisitingCamera(nullptr);
}

} // namespace
