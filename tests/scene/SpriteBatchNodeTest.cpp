#include "scene/SpriteBatchNode.h"

#include "rendering/RenderFixture.h"
#include "rendering/TextureAtlas.h"
#include "scene/OnceHook.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteTextures.h"
#include "support/GLCallLog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Size;
using lark::Sprite;
using lark::SpriteBatchNode;
using lark::Texture2D;
using lark::Vec2;
using lark::test::runOnce;

class SpriteBatchNodeTest : public lark::test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        _texture = lark::test::solidTextureOf(4, 4, 255, 255, 255, 255);
        ASSERT_NE(_texture, nullptr);
    }

    Sprite* sprite(const std::string& name) {
        Sprite* s = Sprite::createWithTexture(_texture);
        s->setName(name);
        return s;
    }

    /// Sprite name -> atlas index, and the descendants in order.
    static std::map<std::string, int64_t> indices(const SpriteBatchNode* batch) {
        std::map<std::string, int64_t> result;
        const auto& descendants = batch->getDescendants();
        for (size_t i = 0; i < descendants.size(); ++i) {
            EXPECT_EQ(descendants[i]->getAtlasIndex(), int64_t(i))
                << "descendant " << i << " is out of place";
            result[descendants[i]->getName()] = descendants[i]->getAtlasIndex();
        }
        return result;
    }

    /// Draws the batch once inside a running scene.
    void drawOnce(SpriteBatchNode* batch) {
        if (!_director->getRunningScene()) {
            lark::Scene* scene = lark::Scene::create();
            scene->addChild(batch);
            _director->runWithScene(scene);
        }
        _director->mainLoop();
    }

    Texture2D* _texture = nullptr;
};

using Indices = std::map<std::string, int64_t>;

TEST_F(SpriteBatchNodeTest, AtlasStartsAt29AndGrowsByAThirdPlusOne) {
    auto* batch = new SpriteBatchNode();
    ASSERT_TRUE(batch->init());
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    EXPECT_EQ(batch->description(), "<SpriteBatchNode | tag = -1>");
    for (int i = 0; i < 29; ++i) {
        batch->addChild(Sprite::createWithTexture(_texture));
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    batch->addChild(Sprite::createWithTexture(_texture));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30);
    for (int i = 30; i < 41; ++i) {
        batch->addChild(Sprite::createWithTexture(_texture));
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 54);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 41);
    batch->release();
}

TEST_F(SpriteBatchNodeTest, AtlasIndicesFollowAppendsReordersAndRemovals) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 4);
    Sprite* a = sprite("A");
    Sprite* b = sprite("B");
    Sprite* c = sprite("C");
    batch->addChild(a, 0);
    batch->addChild(b, -1);
    batch->addChild(c, 1);
    EXPECT_EQ(indices(batch), (Indices{{"A", 0}, {"B", 1}, {"C", 2}})) << "in order of arrival at once";
    EXPECT_EQ(a->getBatchNode(), batch);
    drawOnce(batch);
    EXPECT_EQ(indices(batch), (Indices{{"B", 0}, {"A", 1}, {"C", 2}})) << "in z order after a visit";

    // A batched sprite's children: negative z before it, the others after.
    Sprite* below = sprite("A-below");
    Sprite* above = sprite("A-above");
    a->addChild(above, 1);
    a->addChild(below, -1);
    drawOnce(batch);
    EXPECT_EQ(indices(batch), (Indices{{"B", 0}, {"A-below", 1}, {"A", 2}, {"A-above", 3}, {"C", 4}}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 5);

    // Reordering to the same z changes nothing, not even the order flag.
    const int32_t arrival = c->getOrderOfArrival();
    batch->reorderChild(c, 1);
    EXPECT_EQ(c->getOrderOfArrival(), arrival);
    c->setLocalZOrder(-2);
    drawOnce(batch);
    EXPECT_EQ(indices(batch), (Indices{{"C", 0}, {"B", 1}, {"A-below", 2}, {"A", 3}, {"A-above", 4}}));

    // Removing a childless sprite moves the later ones down by one.
    b->retain();
    batch->removeChild(b, true);
    EXPECT_EQ(b->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    EXPECT_EQ(indices(batch), (Indices{{"C", 0}, {"A-below", 1}, {"A", 2}, {"A-above", 3}}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
    b->release();

    // Removing a sprite with children takes them out too; a null child or a
    // stranger changes nothing.
    batch->removeChild(a, true);
    EXPECT_EQ(indices(batch), (Indices{{"C", 0}}));
    batch->removeChild(nullptr, true);
    batch->removeChild(sprite("stranger"), true);
    EXPECT_EQ(indices(batch), (Indices{{"C", 0}}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);

    c->retain();
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(c->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(c->getBatchNode(), nullptr);
    c->release();
}

// Removing every child of a running batch, where the first child's exit adds
// a sprite (with a sprite child of its own): the sprites there before leave
// the batch, the one added meanwhile stays a child and keeps its quads.
TEST_F(SpriteBatchNodeTest, ASpriteAddedByAnExitDuringRemoveAllStaysBatched) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 4);
    Sprite* a = sprite("A");
    Sprite* b = sprite("B");
    batch->addChild(a);
    batch->addChild(b);
    drawOnce(batch);
    ASSERT_TRUE(batch->isRunning());
    Sprite* late = sprite("late");
    late->addChild(sprite("late-kid"));
    bool added = false;
    a->setOnExitCallback([&] {
        if (!added) {
            added = true;
            batch->addChild(late);
        }
    });
    a->retain();
    b->retain();

    batch->removeAllChildrenWithCleanup(true);
    for (Sprite* gone : {a, b}) {
        EXPECT_EQ(gone->getParent(), nullptr) << gone->getName();
        EXPECT_EQ(gone->getBatchNode(), nullptr) << gone->getName();
        gone->release();
    }
    ASSERT_EQ(batch->getChildrenCount(), 1u);
    EXPECT_EQ(batch->getChildren().at(0), late);
    EXPECT_EQ(late->getBatchNode(), batch);
    EXPECT_EQ(indices(batch), (Indices{{"late", 0}, {"late-kid", 1}}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2);

    // The kept sprite's quad follows it as any batched sprite's: a 4 x 4
    // sprite, anchor in the middle, at (20, 10).
    late->setPosition(Vec2(20, 10));
    drawOnce(batch);
    EXPECT_EQ(indices(batch), (Indices{{"late", 0}, {"late-kid", 1}}));
    const lark::TexturedQuad& quad = batch->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(quad.bl.vertices.x, 18);
    EXPECT_FLOAT_EQ(quad.bl.vertices.y, 8);
    EXPECT_FLOAT_EQ(quad.tr.vertices.x, 22);
    EXPECT_FLOAT_EQ(quad.tr.vertices.y, 12);
}

// A sprite whose tag setter, overridden, runs a hook once.
class TagHook : public Sprite {
public:
    void setTag(int32_t tag) override {
        runOnce(onSetTag);
        Sprite::setTag(tag);
    }
    std::function<void()> onSetTag;
};

// The sprite joins the atlas before it is added; should the adding calls,
// overridden, leave it elsewhere or throw before it is added, it leaves the
// atlas again, under the batch node as under a batched sprite.
TEST_F(SpriteBatchNodeTest, ASpriteThatItsAddingLeavesElsewhereLeavesTheAtlas) {
    struct Refused {};
    for (const bool underSprite : {false, true}) {
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(underSprite ? "under a batched sprite" : "under the batch node") +
                         (throws ? ", the setter throws" : ", the setter moves it"));
            SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 4);
            lark::Node* holder = batch;
            if (underSprite) {
                holder = Sprite::createWithTexture(_texture);
                batch->addChild(holder);
            }
            auto* other = new lark::Node();
            other->autorelease();
            auto* sprite = new TagHook();
            sprite->initWithTexture(_texture);
            if (throws) {
                sprite->onSetTag = [] { throw Refused{}; };
            } else {
                sprite->onSetTag = [other, sprite] { other->addChild(sprite); };
            }
            const int64_t before = batch->getTextureAtlas()->getTotalQuads();
            try {
                holder->addChild(sprite, 0, 3);
            } catch (const Refused&) {
            }
            EXPECT_EQ(sprite->getParent(), throws ? nullptr : other);
            EXPECT_EQ(sprite->getBatchNode(), nullptr);
            EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), before);
            EXPECT_EQ(std::count(batch->getDescendants().begin(), batch->getDescendants().end(), sprite), 0);
            sprite->release();
        }
    }
}

// A sprite whose sort, overridden, adds sprites to its batch node once.
class SortAdds : public Sprite {
public:
    void sortAllChildren() override {
        if (SpriteBatchNode* batch = std::exchange(grow, nullptr)) {
            for (int i = 0; i < 24; ++i) {
                batch->addChild(Sprite::createWithTexture(getTexture()));
            }
        }
        Sprite::sortAllChildren();
    }
    SpriteBatchNode* grow = nullptr;
};

// Sorting a batch node calls its children's sorts, which a subclass may
// override: one that adds children meanwhile leaves the walk sound, the
// list read afresh at each step.
TEST_F(SpriteBatchNodeTest, ASortThatAddsChildrenLeavesTheBatchNodesSortSound) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 4);
    auto* sorting = new SortAdds();
    sorting->initWithTexture(_texture);
    batch->addChild(sorting);
    sorting->release();
    Sprite* last = Sprite::createWithTexture(_texture);
    batch->addChild(last);
    batch->reorderChild(last, 1); // the sort is due; the growing sprite stays first
    sorting->grow = batch;
    batch->sortAllChildren();
    EXPECT_EQ(batch->getChildrenCount(), 26u);
    EXPECT_EQ(batch->getDescendants().size(), 26u);
}

TEST_F(SpriteBatchNodeTest, QuadsAreInBatchSpaceAndReturnToNodeSpace) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 0);
    Sprite* s = Sprite::createWithTexture(_texture);
    s->setPosition(20, 10);
    s->setScale(2);
    batch->addChild(s);
    drawOnce(batch);
    // A 4 x 4 sprite, anchor in the middle, scaled 2 about it: (16, 6) to (24, 14).
    const lark::TexturedQuad& atlasQuad = batch->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(atlasQuad.bl.vertices.x, 16);
    EXPECT_FLOAT_EQ(atlasQuad.bl.vertices.y, 6);
    EXPECT_FLOAT_EQ(atlasQuad.tr.vertices.x, 24);
    EXPECT_FLOAT_EQ(atlasQuad.tr.vertices.y, 14);

    // Hidden: collapsed to the origin at the next draw; colour changes reach the atlas at once.
    s->setVisible(false);
    s->setOpacity(128);
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[0].tl.colors, lark::Color4B(128, 128, 128, 128));
    drawOnce(batch);
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[0].tr.vertices.x, 0);

    s->retain();
    batch->removeChild(s, true);
    EXPECT_FLOAT_EQ(s->getQuad().bl.vertices.x, 0);
    EXPECT_FLOAT_EQ(s->getQuad().tr.vertices.x, 4);
    EXPECT_FLOAT_EQ(s->getQuad().tr.vertices.y, 4);
    s->release();
}

TEST_F(SpriteBatchNodeTest, ABatchedSpritesSlotFollowsEveryKindOfChange) {
    // After each change a sprite drawn in its batch has already been drawn
    // with, its atlas slot must hold what a sprite given the same changes
    // before its first draw gets, getQuad() must give the slot, and the
    // atlas must name new content when the slot changed.
    Texture2D* texture = lark::test::solidTextureOf(16, 16, 255, 255, 255, 255);
    ASSERT_NE(texture, nullptr);
    // Kept over the frames the autorelease pool empties in between.
    texture->retain();
    struct Sprites {
        SpriteBatchNode* batch;
        Sprite* front;
        Sprite* subject;
    };
    using Step = std::function<void(const Sprites&)>;
    struct Case {
        const char* name;
        // Each step is drawn before the next.
        std::vector<Step> steps;
    };
    const Step move = [](const Sprites& s) { s.subject->setPosition(31.5f, 17.25f); };
    const Case cases[] = {
        {"moved", {move}},
        {"moved twice", {move, [](const Sprites& s) { s.subject->setPosition(12.75f, 40.5f); }}},
        {"scaled and turned", {[](const Sprites& s) {
             s.subject->setScale(1.5f);
             s.subject->setRotation(30);
         }}},
        {"opacity after a move", {move, [](const Sprites& s) { s.subject->setOpacity(100); }}},
        {"colour, then moved",
         {[](const Sprites& s) { s.subject->setColor(lark::Color3B(200, 40, 10)); }, move}},
        {"texture rect after a move",
         {move, [](const Sprites& s) { s.subject->setTextureRect(lark::Rect(2, 2, 4, 6)); }}},
        {"rotated texture rect",
         {[](const Sprites& s) { s.subject->setTextureRect(lark::Rect(2, 2, 4, 6), true, Size(6, 4)); }}},
        {"texture coordinates alone, then moved",
         {[](const Sprites& s) { s.subject->setTextureCoords(lark::Rect(0, 0, 4, 4)); }, move}},
        {"hidden after a move", {move, [](const Sprites& s) { s.subject->setVisible(false); }}},
        {"written over by the atlas's owner, then moved",
         {[](const Sprites& s) {
              lark::TextureAtlas* atlas = s.batch->getTextureAtlas();
              atlas->getQuads()[s.subject->getAtlasIndex()].tl.colors = lark::Color4B(1, 2, 3, 4);
          },
          move}},
        {"put in front of its sibling after a move",
         {move, [](const Sprites& s) { s.subject->setLocalZOrder(-1); }}},
        {"its sibling removed after a move, then moved",
         {move, [](const Sprites& s) { s.batch->removeChild(s.front, true); },
          [](const Sprites& s) { s.subject->setPosition(5.5f, 6.5f); }}},
    };
    lark::Scene* scene = lark::Scene::create();
    _director->runWithScene(scene);
    auto make = [&]() {
        Sprites s{SpriteBatchNode::createWithTexture(texture, 0), Sprite::createWithTexture(texture),
                  Sprite::createWithTexture(texture)};
        s.front->setPosition(8, 8);
        s.subject->setPosition(20.25f, 10.5f);
        s.batch->addChild(s.front);
        s.batch->addChild(s.subject);
        scene->addChild(s.batch);
        return s;
    };
    auto slotOf = [](const Sprites& s) {
        return s.batch->getTextureAtlas()->peekQuads()[s.subject->getAtlasIndex()];
    };
    auto same = [](const lark::TexturedQuad& a, const lark::TexturedQuad& b) {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sprites changed = make();
        const Sprites fresh = make();
        for (const Step& step : c.steps) {
            step(fresh);
        }
        _director->mainLoop();
        _director->mainLoop();
        for (const Step& step : c.steps) {
            const lark::TexturedQuad before = slotOf(changed);
            const uint64_t generation = changed.batch->getTextureAtlas()->getContentGeneration();
            step(changed);
            _director->mainLoop();
            if (!same(slotOf(changed), before)) {
                EXPECT_NE(changed.batch->getTextureAtlas()->getContentGeneration(), generation)
                    << "the slot changed under an old content generation";
            }
        }
        EXPECT_TRUE(same(slotOf(changed), slotOf(fresh))) << "the slot is not the fresh sprite's";
        EXPECT_TRUE(same(changed.subject->getQuad(), slotOf(changed))) << "getQuad() is not the slot";
        EXPECT_TRUE(same(fresh.subject->getQuad(), slotOf(fresh)));
        scene->removeChild(changed.batch);
        scene->removeChild(fresh.batch);
    }
    texture->release();
}

TEST_F(SpriteBatchNodeTest, ASpriteChildStartsFromItsParentsPlaceInTheBatch) {
    // A batched sprite without sprite children keeps no matrix to the batch
    // node; one that gets a child must have it by the child's update, and
    // the child follows the parent after that.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 0);
    Sprite* parent = Sprite::createWithTexture(_texture);
    parent->setPosition(20, 10);
    batch->addChild(parent);
    drawOnce(batch);
    parent->setPosition(30, 20);
    drawOnce(batch);
    Sprite* child = Sprite::createWithTexture(_texture);
    child->setPosition(2, 2);
    parent->addChild(child);
    drawOnce(batch);
    // The parent's 4 x 4 square starts at (28, 18); the child's covers it.
    const lark::TexturedQuad* quads = batch->getTextureAtlas()->getQuads();
    const lark::TexturedQuad& childQuad = quads[child->getAtlasIndex()];
    EXPECT_FLOAT_EQ(childQuad.bl.vertices.x, 28);
    EXPECT_FLOAT_EQ(childQuad.bl.vertices.y, 18);
    EXPECT_FLOAT_EQ(childQuad.tr.vertices.x, 32);
    EXPECT_FLOAT_EQ(childQuad.tr.vertices.y, 22);

    parent->setPosition(10, 40);
    drawOnce(batch);
    const lark::TexturedQuad& moved = batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()];
    EXPECT_FLOAT_EQ(moved.bl.vertices.x, 8);
    EXPECT_FLOAT_EQ(moved.bl.vertices.y, 38);

    // Childless again for a frame, then given a new child: moving the
    // parent still moves the child.
    parent->removeChild(child, true);
    drawOnce(batch);
    Sprite* second = Sprite::createWithTexture(_texture);
    second->setPosition(2, 2);
    parent->addChild(second);
    drawOnce(batch);
    parent->setPosition(50, 60);
    drawOnce(batch);
    const lark::TexturedQuad& followed = batch->getTextureAtlas()->getQuads()[second->getAtlasIndex()];
    EXPECT_FLOAT_EQ(followed.bl.vertices.x, 48);
    EXPECT_FLOAT_EQ(followed.bl.vertices.y, 58);
}

TEST_F(SpriteBatchNodeTest, SpriteOutlivingItsBatchNodeRendersOnItsOwn) {
    auto* batch = new SpriteBatchNode();
    ASSERT_TRUE(batch->initWithTexture(_texture, 0));
    Sprite* s = sprite("kept");
    s->retain();
    batch->addChild(s);
    batch->release();
    EXPECT_EQ(s->getBatchNode(), nullptr);
    EXPECT_EQ(s->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    s->setOpacity(100);
    s->setPosition(32, 32);
    EXPECT_EQ(s->getQuad().tl.colors.a, 100);
    s->release();
}

TEST_F(SpriteBatchNodeTest, WholeBatchDrawsWithOneCommand) {
    Texture2D* texture = lark::test::solidTextureOf(2, 2, 0, 255, 0, 255);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    for (int i = 0; i < 16; ++i) {
        Sprite* s = Sprite::createWithTexture(texture);
        s->setScale(8);
        s->setPosition(float(i % 4) * 16 + 8, float(i / 4) * 16 + 8);
        batch->addChild(s);
    }
    lark::test::GLCallLog log;
    drawOnce(batch);
    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 16 * 6}), 1);
    EXPECT_EQ(log.count("glDrawElements"), 1);
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, kSize, {0, 255, 0, 255}, 2, "batch_one_command"));
}

TEST_F(SpriteBatchNodeTest, InsertionOutsideTheAtlasFailsWithALogLine) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_texture, 2);
    Sprite* first = sprite("first");
    ASSERT_TRUE(batch->insertQuadFromSprite(first, 0));
    EXPECT_EQ(first->getAtlasIndex(), 0);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);

    for (int64_t index : {int64_t(-1), int64_t(2), int64_t(1) << 40}) {
        SCOPED_TRACE(index);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(batch->insertQuadFromSprite(sprite("far"), index));
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("SpriteBatchNode"), std::string::npos) << output;
        EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 2);
        EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
    }
    // Inserting in front grows the atlas when it is full.
    ASSERT_TRUE(batch->insertQuadFromSprite(sprite("second"), 0));
    ASSERT_TRUE(batch->insertQuadFromSprite(sprite("third"), 1));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 4);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);

    // Only sprites are batched.
    testing::internal::CaptureStdout();
    auto* plain = new lark::Node();
    batch->addChild(plain);
    plain->release();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("only sprites"), std::string::npos) << output;
    EXPECT_EQ(batch->getChildrenCount(), 0u);
}

} // namespace
