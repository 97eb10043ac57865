// Draw node: the vertices its operations add, its buffers' growth, and what
// its commands draw in the GL rig, with and without vertex-array objects.

#include "scene/DrawNode.h"
#include "rendering/RenderFixture.h"
#include "scene/Scene.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lark::Color4B;
using lark::Color4F;
using lark::DrawNode;
using lark::Vec2;
using lark::test::Rgba;

// Red fill and blue border are used throughout, so pixel checks can tell the polygon's fill from
// its border.
const Color4F kRed(1, 0, 0, 1);
const Color4F kBlue(0, 0, 1, 1);

// Every test runs twice: withVertexArrayObjects returns the test parameter, so the rig renders
// once with vertex-array objects and once without.
class DrawNodeTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool withVertexArrayObjects() const override { return GetParam(); }

    // Wraps the node in a new scene and runs one main-loop pass, so the renderer's batch and
    // vertex counters the tests then read come from this frame.
    void drawFrameWith(lark::Node* node) {
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(node);
        _director->runWithScene(scene);
        _director->mainLoop();
    }

    // The suffix keeps the picture names of the two runs apart, so one run's output does not share
    // a name with the other's.
    std::string name(const char* base) const { return std::string(base) + (GetParam() ? "_vao" : "_no_vao"); }
};

// Corners listed in order around the square. The fill fans from the first corner, and each border
// edge joins a corner to the next.
const Vec2 kSquare[4] = {Vec2(16, 16), Vec2(48, 16), Vec2(48, 48), Vec2(16, 48)};

TEST_P(DrawNodeTest, PolygonsAddFillAndBorderTriangles) {
    struct Case {
        const char* name;
        int count;
        float borderWidth;
        Color4F border;
        int added;
    };
    // The added column counts vertices, not triangles. A fill of n vertices adds 3 × (n − 2), and
    // each border edge adds 6. A square with a border gives 6 + 4 × 6 = 30, and a triangle gives 3
    // + 3 × 6 = 21. A transparent border adds nothing. Two vertices give no fill but 2 border
    // edges (12), and one vertex gives nothing at all.
    const Case cases[] = {
        {"square", 4, 0, kBlue, 6},
        {"square with border", 4, 1, kBlue, 30},
        {"transparent border", 4, 5, Color4F(0, 0, 1, 0), 6},
        {"triangle with border", 3, 2, kBlue, 21},
        {"two vertices", 2, 0, kBlue, 0},
        {"two vertices with border", 2, 1, kBlue, 12},
        {"one vertex", 1, 1, kBlue, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawNode* node = DrawNode::create();
        ASSERT_NE(node, nullptr);
        node->drawPolygon(kSquare, c.count, kRed, c.borderWidth, c.border);
        EXPECT_EQ(node->getTriangleCount(), c.added);
    }
}

TEST_P(DrawNodeTest, FillVerticesFanFromTheFirstAndTheBorderIsCentredOnTheEdges) {
    DrawNode* node = DrawNode::create();
    // An orange fill of green 0.5 shows up as 127 in bytes. The fill's six vertices come first,
    // and the border starts at index 6.
    node->drawPolygon(kSquare, 4, Color4F(1, 0.5f, 0, 1), 2, kBlue);
    const lark::TexturedVertex2D* v = node->getTriangleBuffer();
    const Vec2 fan[6] = {kSquare[0], kSquare[1], kSquare[2], kSquare[0], kSquare[2], kSquare[3]};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].vertices, fan[i]) << i;
        EXPECT_EQ(v[i].colors, Color4B(255, 127, 0, 255)) << i;
        EXPECT_EQ(v[i].texCoords.u, 0);
        EXPECT_EQ(v[i].texCoords.v, 0);
    }
    // First edge, (16, 16) to (48, 16): its normal is (0, 1); the corners
    // move by (±2, ±2) on the square's diagonals.
    EXPECT_EQ(v[6].vertices, Vec2(14, 14));  // inner0 = vertex - offset × width
    EXPECT_EQ(v[7].vertices, Vec2(50, 14));  // inner1
    EXPECT_EQ(v[8].vertices, Vec2(46, 18));  // outer1
    EXPECT_EQ(v[10].vertices, Vec2(18, 18)); // outer0
    // The border quads carry v = −1 on their inner side and +1 on their outer side.
    EXPECT_EQ(v[6].texCoords.v, -1);
    EXPECT_EQ(v[8].texCoords.v, 1);
    EXPECT_EQ(v[6].colors, Color4B(0, 0, 255, 255));
}

TEST_P(DrawNodeTest, GrowingKeepsEveryEarlierVertex) {
    DrawNode* node = DrawNode::create();
    // Capacity starts at 512 vertices. 30 + 40 × 6 = 270 used still fits, so no growth happens
    // until the 300-vertex polygon asks for 3 × 298 = 894.
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    node->drawPolygon(kSquare, 4, kRed, 1, kBlue);
    std::vector<lark::TexturedVertex2D> first(node->getTriangleBuffer(), node->getTriangleBuffer() + 30);
    for (int i = 0; i < 40; ++i) {
        node->drawPolygon(kSquare, 4, kBlue, 0, kBlue);
    }
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    // 30 + 240 + one polygon that needs more than the 512 there are.
    std::vector<Vec2> many(300);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = Vec2(float(i), float(i % 7));
    }
    node->drawPolygon(many.data(), int(many.size()), kRed, 0, kBlue);
    EXPECT_EQ(node->getTriangleCount(), 30 + 240 + 3 * 298);
    // 270 used of 512 and 894 asked: the capacity grows by the larger of 512 and 894.
    EXPECT_EQ(node->getTriangleCapacity(), 512 + 894);
    // Growth copies the earlier vertices byte for byte, and the new polygon follows straight after
    // them.
    EXPECT_EQ(std::memcmp(first.data(), node->getTriangleBuffer(), sizeof(lark::TexturedVertex2D) * 30), 0);
    EXPECT_EQ(node->getTriangleBuffer()[30 + 240].vertices, many[0]);

    // Asking for less than there is doubles the capacity.
    DrawNode* doubling = DrawNode::create();
    // 86 squares of 6 vertices each make 516. The request that overflows 512 is only 6, smaller
    // than 512, so the capacity doubles to 1024.
    for (int i = 0; i < 86; ++i) {
        doubling->drawPolygon(kSquare, 4, kRed, 0, kBlue);
    }
    EXPECT_EQ(doubling->getTriangleCount(), 516);
    EXPECT_EQ(doubling->getTriangleCapacity(), 1024);
}

TEST_P(DrawNodeTest, APolygonShowsItsFillInsideAndItsBorderOnTheEdges) {
    DrawNode* node = DrawNode::create();
    node->drawPolygon(kSquare, 4, kRed, 3, kBlue);
    drawFrameWith(node);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    // The fill covers 16..48, less the 3 points the border takes inside each edge. The border
    // spans 13..19 and 45..51, and beyond 52 (or below 12) the screen stays black.
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    const std::string picture = name("draw_node_polygon");
    EXPECT_TRUE(regionNear(image, 20, 20, 24, 24, red, 0, picture));
    // The border runs 3 points either side of each edge.
    EXPECT_TRUE(regionNear(image, 13, 20, 6, 24, blue, 0, picture));
    EXPECT_TRUE(regionNear(image, 45, 20, 6, 24, blue, 0, picture));
    EXPECT_TRUE(regionNear(image, 20, 13, 24, 6, blue, 0, picture));
    EXPECT_TRUE(regionNear(image, 20, 45, 24, 6, blue, 0, picture));
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, 12, black, 0, picture));
    EXPECT_TRUE(regionNear(image, 52, 0, 12, kSize, black, 0, picture));
    // Fill and border share the triangle buffer, so they draw in one batch of 30 vertices.
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 30u);
}

TEST_P(DrawNodeTest, EachNonEmptyBufferDrawsOnceAndAClearedNodeQueuesNothing) {
    DrawNode* node = DrawNode::create();
    node->drawTriangle(Vec2(0, 0), Vec2(20, 0), Vec2(0, 20), kRed);
    node->drawPoint(Vec2(40.5f, 40.5f), 4, Color4F(0, 1, 0, 1));
    node->drawLine(Vec2(2, 60), Vec2(62, 60), kBlue);
    // The move by (1, 1) shifts every check: the point sits at 41.5 and the line at y = 61.
    node->setPosition(1, 1);
    drawFrameWith(node);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    const std::string picture = name("draw_node_buffers");
    EXPECT_TRUE(pixelNear(image, 5, 5, {255, 0, 0, 255}, 0, picture));
    EXPECT_TRUE(pixelNear(image, 41, 41, {0, 255, 0, 255}, 0, picture));
    EXPECT_TRUE(pixelNear(image, 30, 61, {0, 0, 255, 255}, 0, picture));
    EXPECT_TRUE(pixelNear(image, 30, 40, {0, 0, 0, 255}, 0, picture));
    // Triangle, point and line buffers each draw once: 3 + 1 + 2 = 6 vertices in 3 batches.
    EXPECT_EQ(_renderer->getDrawnBatches(), 3u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 6u);

    // New geometry after a draw is uploaded again.
    node->clear();
    node->drawTriangle(Vec2(40, 0), Vec2(60, 0), Vec2(40, 20), kBlue);
    // The old frame is wiped first, so the black check at (5, 5) proves the cleared triangle
    // really went.
    glClear(GL_COLOR_BUFFER_BIT);
    _director->mainLoop();
    const auto redrawn = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(pixelNear(redrawn, 45, 5, {0, 0, 255, 255}, 0, picture + "_redrawn"));
    EXPECT_TRUE(pixelNear(redrawn, 5, 5, {0, 0, 0, 255}, 0, picture + "_redrawn"));
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);

    // With every buffer empty, nothing is queued, so both counters read zero.
    node->clear();
    _director->mainLoop();
    EXPECT_EQ(_renderer->getDrawnBatches(), 0u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 0u);
}

// Instances are named WithVAO and WithoutVAO after their parameter.
INSTANTIATE_TEST_SUITE_P(VertexArrays, DrawNodeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithVAO" : "WithoutVAO";
                         });

} // namespace
