/*
 * Tests TextureAtlas, run once with and once without vertex array objects. Helper quads are marked
 * by their x, and atlases are seeded by writing quads into slots 0, 1, 2 and so on. The cases
 * check order and total after each quad operation, which GL calls drawing and uploading make,
 * drawing through a BatchCommand, which calls renew the content generation, and splitting a draw
 * into parts once quads pass what 16-bit indices reach.
 */
#include "rendering/TextureAtlas.h"

#include "rendering/BatchCommand.h"
#include "rendering/GLProgram.h"
#include "rendering/RenderFixture.h"
#include "rendering/Texture2D.h"
#include "support/GLCallLog.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::BlendFunc;
using lark::Color4B;
using lark::Mat4;
using lark::Texture2D;
using lark::TextureAtlas;
using lark::TexturedQuad;
using lark::test::GLCallLog;
using lark::test::quadAt;
using lark::test::Rgba;

/// A quad told apart by its x.
TexturedQuad marked(float x) {
    return quadAt(x, 0, 1, 1);
}

// Compares every byte with a value-initialized quad, padding included. A slot passes only if it
// was never written or was zero-filled by growth or a gap.
bool isZero(const TexturedQuad& quad) {
    static const TexturedQuad zero{};
    return std::memcmp(&quad, &zero, sizeof(quad)) == 0;
}

/// The x marks of quads 0 .. total - 1.
std::vector<float> marks(TextureAtlas* atlas) {
    std::vector<float> result;
    const TexturedQuad* quads = atlas->getQuads();
    // Stops at the total, not the capacity, so slots past the total never appear in the list.
    for (int64_t i = 0; i < atlas->getTotalQuads(); ++i) {
        result.push_back(quads[i].bl.vertices.x);
    }
    return result;
}

// GetParam supplies the bool, so each TEST_P runs under both instantiations declared below.
class TextureAtlasTest : public lark::test::RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool withVertexArrayObjects() const override { return GetParam(); }

    /// A 1 x 1 texture of one colour, owned by the caller's atlas once given.
    Texture2D* texture(Rgba colour) {
        auto* texture = new Texture2D();
        const uint8_t pixel[4] = {colour.r, colour.g, colour.b, colour.a};
        EXPECT_TRUE(
            texture->initWithPixelData(pixel, 4, lark::PixelFormat::RGBA8888, 1, 1, lark::Size(1, 1)));
        texture->setNearestFiltering();
        // Autoreleased, so once the pool drains the fixture holds no reference. The atlas it is
        // handed to keeps the texture alive.
        texture->autorelease();
        return texture;
    }

    // Each x goes to the next slot in turn. Because updateQuad at the current total appends, {1,
    // 2} leaves a total of 2.
    TextureAtlas* atlas(int64_t capacity, std::initializer_list<float> xs = {}) {
        TextureAtlas* atlas = TextureAtlas::create(texture({255, 255, 255, 255}), capacity);
        EXPECT_NE(atlas, nullptr);
        int64_t i = 0;
        for (float x : xs) {
            const TexturedQuad quad = marked(x);
            atlas->updateQuad(&quad, i++);
        }
        return atlas;
    }
};

INSTANTIATE_TEST_SUITE_P(VertexArrays, TextureAtlasTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithVAO") : std::string("WithoutVAO");
                         });

TEST_P(TextureAtlasTest, QuadOperationsKeepOrderAndTotal) {
    const TexturedQuad c = marked(30);
    struct Case {
        const char* name;
        int64_t capacity;
        std::vector<float> start;
        std::function<void(TextureAtlas*)> operation;
        std::vector<float> after;
    };
    // Each case gets a fresh atlas seeded with `start`, runs `operation` and compares the marks
    // with `after`. For example, inserting at 1 into {1, 2, 3} shifts 2 and 3 up one slot, giving
    // {1, 30, 2, 3}.
    const Case cases[] = {
        {"insert at the front", 10, {1, 2}, [&](TextureAtlas* a) { a->insertQuad(&c, 0); }, {30, 1, 2}},
        {"insert in the middle",
         10,
         {1, 2, 3},
         [&](TextureAtlas* a) { a->insertQuad(&c, 1); },
         {1, 30, 2, 3}},
        {"insert at the end", 10, {1, 2}, [&](TextureAtlas* a) { a->insertQuad(&c, 2); }, {1, 2, 30}},
        {"insert into the last free slot",
         3,
         {1, 2},
         [&](TextureAtlas* a) { a->insertQuad(&c, 0); },
         {30, 1, 2}},
        {"remove the first", 10, {1, 2, 3}, [](TextureAtlas* a) { a->removeQuad(0); }, {2, 3}},
        {"remove the last", 10, {1, 2, 3}, [](TextureAtlas* a) { a->removeQuad(2); }, {1, 2}},
        {"update inside", 10, {1, 2, 3}, [&](TextureAtlas* a) { a->updateQuad(&c, 1); }, {1, 30, 3}},
        {"remove all", 10, {1, 2, 3}, [](TextureAtlas* a) { a->removeAllQuads(); }, {}},
        {"count quads written directly",
         10,
         {1},
         [](TextureAtlas* a) {
             // Writes through the pointer past the total. Only addToTotalQuads(2) then lifts the
             // total from 1 to 3, so 7 and 8 are counted.
             a->getQuads()[1] = marked(7);
             a->getQuads()[2] = marked(8);
             a->addToTotalQuads(2);
         },
         {1, 7, 8}},
        {"shrink below the total",
         10,
         {1, 2, 3, 4, 5, 6, 7},
         [](TextureAtlas* a) { EXPECT_TRUE(a->setCapacity(4)); },
         {1, 2, 3, 4}},
        {"grow",
         3,
         {1, 2, 3},
         [&](TextureAtlas* a) {
             EXPECT_TRUE(a->setCapacity(20));
             // Growing from 3 to 20 must zero the new slots. Slot 19 is the last of them.
             EXPECT_TRUE(isZero(a->getQuads()[19]));
             a->updateQuad(&c, 3);
         },
         {1, 2, 3, 30}},
        // Out of range: refused, nothing changes and nothing outside the arrays is touched.
        {"update at the capacity", 3, {1}, [&](TextureAtlas* a) { a->updateQuad(&c, 3); }, {1}},
        {"update at a negative index", 3, {1}, [&](TextureAtlas* a) { a->updateQuad(&c, -1); }, {1}},
        {"insert into a full atlas", 2, {1, 2}, [&](TextureAtlas* a) { a->insertQuad(&c, 0); }, {1, 2}},
        {"insert past the total", 10, {1}, [&](TextureAtlas* a) { a->insertQuad(&c, 5); }, {1}},
        {"remove past the total", 10, {1, 2}, [](TextureAtlas* a) { a->removeQuad(2); }, {1, 2}},
        {"count more quads than fit", 3, {1}, [](TextureAtlas* a) { a->addToTotalQuads(3); }, {1}},
    };
    // The lambdas in the table captured the outer quad `c` by reference when the table was built,
    // so this loop variable of the same name does not change what they insert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureAtlas* a = atlas(c.capacity);
        for (size_t i = 0; i < c.start.size(); ++i) {
            const TexturedQuad quad = marked(c.start[i]);
            a->updateQuad(&quad, static_cast<int64_t>(i));
        }
        c.operation(a);
        EXPECT_EQ(marks(a), c.after);
    }
}

TEST_P(TextureAtlasTest, UpdatingPastTheTotalLeavesZeroedSlotsBetween) {
    TextureAtlas* a = atlas(10);
    const TexturedQuad quad = marked(9);
    // Writing slot 5 of an empty atlas sets the total to 6, one past the index, and slots 0 to 4
    // stay zeroed.
    a->updateQuad(&quad, 5);
    EXPECT_EQ(a->getTotalQuads(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(isZero(a->getQuads()[i])) << "slot " << i;
    }
    EXPECT_EQ(a->description(), "<TextureAtlas | totalQuads = 6>");
}

TEST_P(TextureAtlasTest, AnUnchangedCapacityTouchesNothing) {
    TextureAtlas* a = atlas(10, {1, 2});
    // The first draw uploads the seeded quads and clears the dirty flag. That gives the unchanged
    // capacity a clean state to leave untouched.
    a->drawAllQuads(); // uploads: no longer dirty
    ASSERT_FALSE(a->isDirty());
    GLCallLog log;
    EXPECT_TRUE(a->setCapacity(10));
    EXPECT_TRUE(log.calls().empty());
    EXPECT_FALSE(a->isDirty());

    // A capacity of 0 works too, with zero-sized buffers.
    GLCallLog creation;
    TextureAtlas* empty = atlas(0);
    // Creation logs one zero-sized upload for each of the two buffers.
    EXPECT_EQ(creation.count("glBufferData", {GL_ARRAY_BUFFER, 0}), 1);
    EXPECT_EQ(creation.count("glBufferData", {GL_ELEMENT_ARRAY_BUFFER, 0}), 1);
    empty->drawAllQuads();
    // Drawing an empty atlas issues no draw call at all.
    EXPECT_EQ(creation.count("glDrawElements"), 0);
}

TEST_P(TextureAtlasTest, DrawsARangeAndUploadsOnlyAfterChanges) {
    TextureAtlas* a = atlas(10, {0, 1, 2, 3, 4, 5});
    _renderer->clearDrawStats();
    GLCallLog log;
    // Two quads starting at quad 3: 2 × 6 = 12 indices, at byte offset 3 × 6 indices × 2 bytes =
    // 36. The drawn-vertex count matches the index count, 12.
    a->drawQuadRange(2, 3);
    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, 36}), 1);
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 12u);
    // One plain copy of the whole capacity: no mapping, no partial update.
    EXPECT_EQ(log.count("glBufferData", {GL_ARRAY_BUFFER, 10 * 96, 1}), 1);
    EXPECT_EQ(log.count("glBufferData"), 1);
    EXPECT_EQ(log.count("glMapBufferOES") + log.count("glBufferSubData"), 0);

    log.clear();
    a->drawAllQuads();
    // Six quads give 36 indices from offset 0. Nothing changed since the last draw, so no upload
    // happens.
    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, 0}), 1);
    EXPECT_EQ(log.count("glBufferData"), 0);

    log.clear();
    const TexturedQuad quad = marked(9);
    // A single updated slot makes the atlas dirty again, and the next draw re-uploads the whole
    // capacity, not just that slot.
    a->updateQuad(&quad, 1);
    a->drawAllQuads();
    EXPECT_EQ(log.count("glBufferData", {GL_ARRAY_BUFFER, 10 * 96, 1}), 1);

    // A range past the capacity is refused.
    log.clear();
    // Five quads from quad 6 would reach slot 10, but the last slot of a capacity of 10 is 9.
    a->drawQuadRange(5, 6);
    EXPECT_EQ(log.count("glDrawElements"), 0);
}

TEST_P(TextureAtlasTest, ABatchCommandDrawsTheAtlasThroughItsModelView) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    // Built by hand so that both the texture and the atlas stay fully under this test.
    TextureAtlas* a = TextureAtlas::create(texture({255, 255, 255, 255}), 4);
    ASSERT_NE(a, nullptr);
    const TexturedQuad left = quadAt(0, 0, 8, 8, Color4B(255, 0, 0, 255));
    const TexturedQuad right = quadAt(16, 0, 8, 8, Color4B(0, 0, 255, 255));
    a->updateQuad(&left, 0);
    a->updateQuad(&right, 1);

    lark::GLProgram* program = lark::GLProgramCache::getInstance()->getProgram(
        lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    Mat4 mv;
    // Translating by (20, 30) moves the left quad's x range 0..8 to 20..28 and the right one's
    // 16..24 to 36..44. The gap 28..36 and the untranslated origin must stay black.
    Mat4::createTranslation(20, 30, 0, &mv);
    lark::BatchCommand command;
    command.init(0, program, BlendFunc::DISABLE, a, mv, 0);
    // The command takes its texture from the atlas it draws.
    EXPECT_EQ(command.getTextureID(), a->getTexture()->getName());
    _renderer->addCommand(&command);
    _renderer->clearDrawStats();
    _renderer->render();

    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 12u);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 20, 30, 8, 8, red, 2, "atlas_batch_command"));
    EXPECT_TRUE(regionNear(image, 36, 30, 8, 8, blue, 2, "atlas_batch_command"));
    EXPECT_TRUE(regionNear(image, 28, 30, 8, 8, black, 0, "atlas_batch_command"));
    EXPECT_TRUE(pixelNear(image, 4, 4, black, 0, "atlas_batch_command"));
}

TEST_P(TextureAtlasTest, EveryWriteRenewsTheContentGenerationAndNothingElseDoes) {
    // A batch command's frame summary names the atlas's quads by this
    // number: a write it missed would leave a changed frame undrawn.
    TextureAtlas* a = atlas(8, {0, 1, 2});
    TextureAtlas* other = atlas(8, {0, 1, 2});
    // Generations must differ between atlases, or one atlas's write could pass for another's.
    EXPECT_NE(a->getContentGeneration(), other->getContentGeneration()) << "the same number for two atlases";
    const TexturedQuad quad = marked(7);
    struct Case {
        const char* name;
        std::function<void()> apply;
        bool renews;
    };
    const Case cases[] = {
        {"updateQuad",
         [&] {
             EXPECT_TRUE(a->updateQuad(&quad, 5));
             EXPECT_EQ(a->getTotalQuads(), 6);
         },
         true},
        {"updateQuad outside the capacity", [&] { EXPECT_FALSE(a->updateQuad(&quad, 8)); }, false},
        {"insertQuad", [&] { a->insertQuad(&quad, 0); }, true},
        {"removeQuad", [&] { a->removeQuad(0); }, true},
        {"getQuads (the caller may write)", [&] { a->getQuads(); }, true},
        {"setCapacity", [&] { EXPECT_TRUE(a->setCapacity(16)); }, true},
        {"peekQuads", [&] { a->peekQuads(); }, false},
        {"drawAllQuads", [&] { a->drawAllQuads(); }, false},
        {"another atlas written", [&] { other->updateQuad(&quad, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = a->getContentGeneration();
        c.apply();
        // Only whether the number changed is checked, not by how much.
        EXPECT_EQ(a->getContentGeneration() != before, c.renews);
    }
}

TEST_P(TextureAtlasTest, QuadsPast16BitIndicesDrawInPartsAtTheirPlace) {
    // 16-bit indices reach quads 0 to 16383 from one base: quad 16388 needs a second part.
    const int64_t capacity = 16390;
    TextureAtlas* a = TextureAtlas::create(texture({255, 255, 255, 255}), capacity);
    ASSERT_NE(a, nullptr);
    const TexturedQuad offscreen = quadAt(-100, -100, 1, 1);
    for (int64_t i = 0; i < capacity; ++i) {
        // Fills every slot so the total equals the capacity and each quad is drawn. The offscreen
        // ones leave no pixels.
        a->updateQuad(&offscreen, i);
    }
    const TexturedQuad early = quadAt(4, 4, 8, 8, Color4B(0, 0, 255, 255));
    const TexturedQuad late = quadAt(40, 40, 8, 8, Color4B(255, 0, 0, 255));
    a->updateQuad(&early, 4);
    a->updateQuad(&late, 16388);

    lark::GLProgram* program = lark::GLProgramCache::getInstance()->getProgram(
        lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    lark::BatchCommand command;
    command.init(0, program, BlendFunc::DISABLE, a, Mat4::IDENTITY, 0);
    _renderer->addCommand(&command);
    _renderer->clearDrawStats();
    GLCallLog log;
    _renderer->render();

    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 16384 * 6, GL_UNSIGNED_SHORT, 0}), 1);
    // The second part has 6 quads × 6 = 36 indices, starting at byte 16384 quads × 6 indices × 2
    // bytes = 16384 × 12.
    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 6 * 6, GL_UNSIGNED_SHORT, 16384 * 12}), 1);
    EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
    // Both parts add up to all 16390 quads × 6 indices.
    EXPECT_EQ(_renderer->getDrawnVertices(), uint64_t(capacity) * 6);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 4, 4, 8, 8, {0, 0, 255, 255}, 2, "atlas_past_16_bits"));
    EXPECT_TRUE(regionNear(image, 40, 40, 8, 8, {255, 0, 0, 255}, 2, "atlas_past_16_bits"));

    // The next draw of a small range starts from the first base again.
    log.clear();
    // Adding the same command again checks that the first part still draws from base 0 after the
    // split: the early blue quad must reappear.
    _renderer->addCommand(&command);
    _renderer->render();
    const auto again = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(again, 4, 4, 8, 8, {0, 0, 255, 255}, 2, "atlas_past_16_bits_again"));
}

} // namespace
