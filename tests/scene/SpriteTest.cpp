#include "scene/Sprite.h"

#include "core/Director.h"
#include "rendering/RenderFixture.h"
#include "rendering/TextureCache.h"
#include "scene/Scene.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteTextures.h"
#include "support/GLCallLog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace {

using lark::BlendFunc;
using lark::Color4B;
using lark::Rect;
using lark::Size;
using lark::Sprite;
using lark::SpriteFrame;
using lark::Texture2D;
using lark::Vec2;
using lark::Vec3;
using lark::test::Rgba;

class SpriteTest : public lark::test::RenderFixture {
protected:
    /// Runs a scene holding `sprite` and draws one frame.
    lark::Scene* show(Sprite* sprite) {
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(sprite);
        _director->runWithScene(scene);
        _director->mainLoop();
        return scene;
    }
};

void expectVertex(const lark::TexturedVertex& v, float x, float y, float u, float tv, const char* corner) {
    SCOPED_TRACE(corner);
    EXPECT_FLOAT_EQ(v.vertices.x, x);
    EXPECT_FLOAT_EQ(v.vertices.y, y);
    EXPECT_FLOAT_EQ(v.vertices.z, 0);
    EXPECT_FLOAT_EQ(v.texCoords.u, u);
    EXPECT_FLOAT_EQ(v.texCoords.v, tv);
}

TEST_F(SpriteTest, TextureOf100By50GivesItsGeometryCoordinatesAndBlend) {
    Texture2D* texture = lark::test::solidTextureOf(100, 50, 255, 255, 255, 255);
    ASSERT_NE(texture, nullptr);
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(100, 50));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getTexture(), texture);
    const lark::TexturedQuad& q = sprite->getQuad();
    expectVertex(q.bl, 0, 0, 0, 1, "bottom left");
    expectVertex(q.br, 100, 0, 1, 1, "bottom right");
    expectVertex(q.tl, 0, 50, 0, 0, "top left");
    expectVertex(q.tr, 100, 50, 1, 0, "top right");
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(q.tl.colors, Color4B::WHITE);

    // A sub-rectangle: coordinates from the rect against the pixel size.
    sprite->setTextureRect(Rect(25, 10, 50, 20));
    EXPECT_EQ(sprite->getContentSize(), Size(50, 20));
    expectVertex(sprite->getQuad().bl, 0, 0, 0.25f, 0.6f, "sub-rect bottom left");
    expectVertex(sprite->getQuad().tr, 50, 20, 0.75f, 0.2f, "sub-rect top right");

    EXPECT_EQ(sprite->description(),
              "<Sprite | Tag = -1, TextureID = " + std::to_string(texture->getName()) + ">");
}

TEST_F(SpriteTest, RotatedFrameTurnsItsCoordinatesAndKeepsItsOffset) {
    Texture2D* texture = lark::test::solidTextureOf(64, 64, 255, 255, 255, 255);
    // A 30 x 16 picture stored turned: 16 wide and 30 high at (10, 20),
    // trimmed out of a 34 x 20 picture, its centre 2 right and 1 down.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(10, 20, 30, 16), true, Vec2(2, -1), Size(34, 20));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(34, 20));
    EXPECT_TRUE(sprite->isTextureRectRotated());
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(4, 1));
    const float left = 10 / 64.f, right = 26 / 64.f, top = 20 / 64.f, bottom = 50 / 64.f;
    const lark::TexturedQuad& q = sprite->getQuad();
    expectVertex(q.bl, 4, 1, left, top, "bottom left");
    expectVertex(q.br, 34, 1, left, bottom, "bottom right");
    expectVertex(q.tl, 4, 17, right, top, "top left");
    expectVertex(q.tr, 34, 17, right, bottom, "top right");
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));

    // The frame the sprite gives back describes the same region.
    SpriteFrame* back = sprite->getSpriteFrame();
    EXPECT_TRUE(back->getRectInPixels().equals(Rect(10, 20, 30, 16)));
    EXPECT_TRUE(back->isRotated());
    EXPECT_EQ(back->getOffsetInPixels(), Vec2(2, -1));
    EXPECT_EQ(back->getOriginalSizeInPixels(), Size(34, 20));
    EXPECT_EQ(back->getTexture(), texture);
}

TEST_F(SpriteTest, OpacityIsPremultipliedOnlyForPremultipliedTextures) {
    struct Case {
        const char* name;
        bool premultiplied;
        BlendFunc blend;
        Color4B colour;
    };
    const Case cases[] = {
        {"premultiplied", true, BlendFunc::ALPHA_PREMULTIPLIED, Color4B(128, 128, 128, 128)},
        {"straight", false, BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(255, 255, 255, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite =
            Sprite::createWithTexture(lark::test::solidTextureOf(4, 4, 255, 255, 255, 255, c.premultiplied));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getBlendFunc(), c.blend);
        EXPECT_EQ(sprite->isOpacityModifyRGB(), c.premultiplied);
        sprite->setOpacity(128);
        const lark::TexturedQuad& q = sprite->getQuad();
        for (const lark::TexturedVertex* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
            EXPECT_EQ(v->colors, c.colour);
        }
        // Colour and opacity together: 200 x 128 / 255 = 100.4.
        sprite->setColor(lark::Color3B(200, 100, 0));
        const Color4B expected = c.premultiplied ? Color4B(100, 50, 0, 128) : Color4B(200, 100, 0, 128);
        EXPECT_EQ(sprite->getQuad().br.colors, expected);
    }
}

TEST_F(SpriteTest, WhiteFallbackIsSharedAndMissingFilesGiveNothing) {
    Sprite* a = Sprite::create();
    Sprite* b = Sprite::create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Texture2D* white = _director->getTextureCache()->findTexture(Sprite::WHITE_TEXTURE_KEY);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(a->getTexture(), white);
    EXPECT_EQ(b->getTexture(), white);
    EXPECT_EQ(white->getPixelWidth(), 2);
    EXPECT_EQ(white->getPixelHeight(), 2);
    EXPECT_EQ(a->getContentSize(), Size(0, 0));
    EXPECT_EQ(a->getAnchorPoint(), Vec2(0.5f, 0.5f));

    testing::internal::CaptureStdout();
    EXPECT_EQ(Sprite::create("no-such-picture.png"), nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("no-such-picture.png"), std::string::npos) << output;
    EXPECT_EQ(_director->getTextureCache()->findTexture("no-such-picture.png"), nullptr);

    // A texture that cannot be loaded by name leaves the white one and a zero rect.
    Sprite* c = Sprite::createWithTexture(lark::test::solidTextureOf(8, 8, 255, 0, 0, 255));
    testing::internal::CaptureStdout();
    c->setTexture(std::string("no-such-picture.png"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c->getTexture(), white);
    EXPECT_EQ(c->getContentSize(), Size(0, 0));
}

TEST_F(SpriteTest, InitialisingAgainReplacesTheTextureAndResetsTheAnchor) {
    Texture2D* first = lark::test::solidTextureOf(8, 8, 255, 0, 0, 255);
    Texture2D* second = lark::test::solidTextureOf(16, 4, 0, 255, 0, 255, false);
    first->retain();
    second->retain();
    const uint32_t references = first->getReferenceCount();
    auto* sprite = new Sprite();
    ASSERT_TRUE(sprite->initWithTexture(first));
    sprite->setAnchorPoint(Vec2(0, 0));
    EXPECT_EQ(first->getReferenceCount(), references + 1);
    ASSERT_TRUE(sprite->initWithTexture(second));
    EXPECT_EQ(first->getReferenceCount(), references) << "the old texture is released";
    EXPECT_EQ(sprite->getTexture(), second);
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getContentSize(), Size(16, 4));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // Same texture again: the blend still follows the texture.
    ASSERT_TRUE(sprite->initWithTexture(second, Rect(0, 0, 8, 4)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    sprite->release();
    first->release();
    second->release();
}

TEST_F(SpriteTest, PictureKeepsItsOrientationFromPixelsToWindow) {
    Texture2D* texture = lark::test::textureOf(4, 4, lark::test::quadrantPixels(), true);
    ASSERT_NE(texture, nullptr);
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setScale(16);
    sprite->setPosition(32, 32);
    show(sprite);

    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    // GL window coordinates: y grows upwards, so the window's top is y = 63.
    EXPECT_TRUE(pixelNear(image, 16, 48, {255, 0, 0, 255}, 2, "sprite_orientation"));
    EXPECT_TRUE(pixelNear(image, 48, 48, {0, 255, 0, 255}, 2, "sprite_orientation"));
    EXPECT_TRUE(pixelNear(image, 16, 16, {0, 0, 255, 255}, 2, "sprite_orientation"));
    EXPECT_TRUE(pixelNear(image, 48, 16, {255, 255, 255, 255}, 2, "sprite_orientation"));
}

TEST_F(SpriteTest, RotatedRegionShowsUpright) {
    // The quadrant picture stored turned a quarter clockwise in an 8 x 8
    // texture at (2, 1): its left column becomes the region's top row.
    const std::vector<uint8_t> upright = lark::test::quadrantPixels();
    std::vector<uint8_t> sheet(8 * 8 * 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Picture pixel (x, y) lands at region column 3 - y, row x.
            const int tx = 2 + (3 - y), ty = 1 + x;
            std::copy(&upright[(y * 4 + x) * 4], &upright[(y * 4 + x) * 4] + 4, &sheet[(ty * 8 + tx) * 4]);
        }
    }
    Texture2D* texture = lark::test::textureOf(8, 8, sheet, true);
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(2, 1, 4, 4), true, Vec2::ZERO, Size(4, 4));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(16);
    sprite->setPosition(32, 32);
    show(sprite);

    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(pixelNear(image, 16, 48, {255, 0, 0, 255}, 2, "sprite_rotated_region"));
    EXPECT_TRUE(pixelNear(image, 48, 48, {0, 255, 0, 255}, 2, "sprite_rotated_region"));
    EXPECT_TRUE(pixelNear(image, 16, 16, {0, 0, 255, 255}, 2, "sprite_rotated_region"));
    EXPECT_TRUE(pixelNear(image, 48, 16, {255, 255, 255, 255}, 2, "sprite_rotated_region"));
}

TEST_F(SpriteTest, SpriteOutsideTheWindowQueuesNothing) {
    Texture2D* texture = lark::test::solidTextureOf(8, 8, 255, 255, 255, 255);
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setPosition(32, 32);
    show(sprite);
    EXPECT_TRUE(sprite->isInsideBounds());
    EXPECT_EQ(_renderer->getDrawnBatches(), 1u);

    struct Case {
        const char* name;
        Vec2 position;
        bool inside;
    };
    const Case cases[] = {
        {"right of the window", Vec2(64 + 5, 32), false},
        {"below the window", Vec2(32, -5), false},
        {"overlapping the left edge", Vec2(-3, 32), true},
        {"back inside", Vec2(10, 10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->setPosition(c.position);
        lark::test::GLCallLog log;
        _director->mainLoop();
        EXPECT_EQ(sprite->isInsideBounds(), c.inside);
        EXPECT_EQ(log.count("glDrawElements"), c.inside ? 1 : 0);
        EXPECT_EQ(_renderer->getDrawnBatches(), c.inside ? 1u : 0u);
    }

    // Frames without a change of transform keep the last answer.
    sprite->setPosition(100, 100);
    _director->mainLoop();
    EXPECT_FALSE(sprite->isInsideBounds());
    sprite->setColor(lark::Color3B(255, 0, 0));
    _director->mainLoop();
    EXPECT_FALSE(sprite->isInsideBounds());
    EXPECT_EQ(_renderer->getDrawnBatches(), 0u);
}

// A sprite of a class of its own: it is visited as any node, its model-view
// built in full and its quad transformed by the renderer.
class GeneralSprite : public Sprite {
public:
    static GeneralSprite* createWithTexture(Texture2D* texture) {
        return lark::makeRef<GeneralSprite>([&](GeneralSprite* s) { return s->initWithTexture(texture); });
    }
};

TEST_F(SpriteTest, APlainSpriteQueuesExactlyTheVerticesOfTheGeneralPath) {
    // The short way of a sprite neither rotated nor skewed must give the
    // same floats as the full product and transform: the frame signature
    // hashes the queued vertices, so equal signatures mean equal bytes.
    Texture2D* texture = lark::test::solidTextureOf(8, 4, 255, 255, 255, 255);
    struct Case {
        const char* name;
        Vec2 parentPosition;
        float parentScale;
        Vec2 position;
        Vec2 scale;
        Vec2 anchor;
        bool ignoreAnchor;
    };
    const Case cases[] = {
        {"centred, whole pixels", Vec2(0, 0), 1, Vec2(20, 30), Vec2(1, 1), Vec2(0.5f, 0.5f), false},
        {"fractional position and scale", Vec2(0, 0), 1, Vec2(10.3f, 7.7f), Vec2(1.37f, 0.61f),
         Vec2(0.5f, 0.5f), false},
        {"odd anchor", Vec2(0, 0), 1, Vec2(11.1f, 13.9f), Vec2(2.5f, 3), Vec2(0.13f, 0.87f), false},
        {"anchor ignored", Vec2(0, 0), 1, Vec2(5.5f, 9.25f), Vec2(1.5f, 1.5f), Vec2(0.3f, 0.6f), true},
        {"mirrored", Vec2(0, 0), 1, Vec2(30.7f, 20.1f), Vec2(-1.3f, 2.2f), Vec2(0.5f, 0.5f), false},
        {"under a moved, scaled parent", Vec2(3.3f, 4.1f), 0.77f, Vec2(17.9f, 21.3f), Vec2(1.1f, 0.9f),
         Vec2(0.25f, 0.75f), false},
    };
    auto signatureOf = [&](Sprite* sprite, const Case& c) {
        lark::Scene* scene = lark::Scene::create();
        lark::Node* parent = lark::makeRef<lark::Node>([](lark::Node* n) { return n->init(); });
        parent->setPosition(c.parentPosition);
        parent->setScale(c.parentScale);
        scene->addChild(parent);
        sprite->setPosition(c.position);
        sprite->setScale(c.scale.x, c.scale.y);
        sprite->setAnchorPoint(c.anchor);
        sprite->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        parent->addChild(sprite);
        scene->visit();
        const uint64_t signature = _renderer->getFrameSignature();
        _renderer->discard();
        return signature;
    };
    uint64_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* plainSprite = Sprite::createWithTexture(texture);
        const uint64_t plain = signatureOf(plainSprite, c);
        Sprite* generalSprite = GeneralSprite::createWithTexture(texture);
        EXPECT_EQ(plain, signatureOf(generalSprite, c));
        EXPECT_NE(plain, previous) << "the signature does not follow the vertices";
        previous = plain;
        // The plain sprite keeps its model-view short: built when read, it
        // is the general visit's.
        EXPECT_EQ(plainSprite->getModelViewTransform(), generalSprite->getModelViewTransform());
    }
}

TEST_F(SpriteTest, QuadsJoiningARunQueueWhatTheirCommandsWould) {
    // A plain sprite whose quad joins the run before it queues no command:
    // the frame must come out as the commands of the general path give it,
    // with the same runs and draw calls.
    Texture2D* red = lark::test::solidTextureOf(4, 4, 255, 0, 0, 255);
    Texture2D* blue = lark::test::solidTextureOf(4, 4, 0, 0, 255, 255);
    // One letter a sprite: a and b are the two textures; A draws a with
    // another blend pair; z draws a in front (global z 1).
    struct Case {
        const char* name;
        const char* sprites;
        uint64_t drawCalls;
    };
    const Case cases[] = {
        {"one texture", "aaaaaa", 1},
        {"two textures in turn", "aabbaab", 4},
        {"another blend pair", "aaAAa", 3},
        {"another global z", "aazaa", 2},
    };
    auto frameOf = [&](const Case& c, bool general) {
        lark::Scene* scene = lark::Scene::create();
        for (size_t i = 0; c.sprites[i] != '\0'; ++i) {
            const char letter = c.sprites[i];
            Texture2D* texture = letter == 'b' ? blue : red;
            Sprite* sprite =
                general ? GeneralSprite::createWithTexture(texture) : Sprite::createWithTexture(texture);
            sprite->setPosition(4.5f + float(i) * 3.25f, 7.75f + float(i) * 1.5f);
            if (letter == 'A') {
                sprite->setBlendFunc(lark::BlendFunc::ALPHA_NON_PREMULTIPLIED);
            }
            if (letter == 'z') {
                sprite->setGlobalZOrder(1);
            }
            scene->addChild(sprite);
        }
        scene->visit();
        const uint64_t signature = _renderer->getFrameSignature();
        _renderer->clearDrawStats();
        _renderer->render();
        return std::make_pair(signature, _renderer->getDrawnBatches());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = frameOf(c, false);
        const auto general = frameOf(c, true);
        EXPECT_EQ(plain.first, general.first);
        EXPECT_EQ(plain.second, c.drawCalls);
        EXPECT_EQ(general.second, c.drawCalls);
    }
}

TEST_F(SpriteTest, APlainSpriteQueuesItsQuadAfterEveryKindOfChange) {
    // A plain sprite's visit writes its quad by a short way of its own:
    // after each change the frame must be the one the general path makes.
    Texture2D* texture = lark::test::solidTextureOf(8, 8, 255, 255, 255, 255);
    Texture2D* straight = lark::test::solidTextureOf(6, 10, 90, 160, 220, 200, false);
    struct Case {
        const char* name;
        std::function<void(Sprite*)> change;
    };
    const Case cases[] = {
        {"as created", [](Sprite*) {}},
        {"texture rect changed", [](Sprite* s) { s->setTextureRect(Rect(1, 2, 5, 3)); }},
        {"rotated texture rect", [](Sprite* s) { s->setTextureRect(Rect(1, 1, 3, 5), true, Size(5, 3)); }},
        {"rotated, then upright again",
         [](Sprite* s) {
             s->setTextureRect(Rect(1, 1, 3, 5), true, Size(5, 3));
             s->setTextureRect(Rect(2, 1, 4, 6), false, Size(4, 6));
         }},
        {"texture coordinates alone", [](Sprite* s) { s->setTextureCoords(Rect(2, 0, 4, 4)); }},
        {"flipped", [](Sprite* s) { s->setScale(-1.5f, 1.0f); }},
        {"opacity", [](Sprite* s) { s->setOpacity(90); }},
        {"colour", [](Sprite* s) { s->setColor(lark::Color3B(200, 40, 10)); }},
        {"another texture, straight alpha",
         [&](Sprite* s) {
             s->setTexture(straight);
             s->setTextureRect(Rect(0, 0, 6, 10));
             s->setOpacity(120);
         }},
        {"batched a while, then taken out",
         [&](Sprite* s) {
             lark::Node* parent = s->getParent();
             s->retain();
             s->removeFromParentAndCleanup(false);
             lark::SpriteBatchNode* batch = lark::SpriteBatchNode::createWithTexture(texture, 0);
             batch->addChild(s);
             s->setOpacity(200);
             s->updateTransform();
             s->setPosition(30.5f, 12.25f);
             s->updateTransform();
             batch->removeChild(s, false);
             parent->addChild(s);
             s->release();
         }},
        {"updated as if batched",
         [](Sprite* s) {
             s->setPosition(40.25f, 9.5f);
             s->updateTransform();
         }},
    };
    auto signatureOf = [&](Sprite* sprite, const Case& c) {
        lark::Scene* scene = lark::Scene::create();
        sprite->setPosition(20.5f, 30.25f);
        scene->addChild(sprite);
        scene->visit();
        _renderer->discard();
        c.change(sprite);
        scene->visit();
        const uint64_t signature = _renderer->getFrameSignature();
        _renderer->discard();
        return signature;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signatureOf(Sprite::createWithTexture(texture), c),
                  signatureOf(GeneralSprite::createWithTexture(texture), c));
    }
}

// Reaches the fields' addresses.
class LayoutProbe : public Sprite {
public:
    /// The cache line of each field, counted from the node's first.
    template <typename Field> size_t lineOf(const Field& field) const {
        const auto start = reinterpret_cast<uintptr_t>(static_cast<const lark::Node*>(this));
        return (reinterpret_cast<uintptr_t>(&field) - start) / 64;
    }
    void expectFewLines() const {
        // A plain visit: the node's visited fields, then two lines of the
        // sprite, the draw's fields and the quad.
        EXPECT_LE(visitedBytes(), 3u * 64);
        const size_t drawLine = lineOf(_texture);
        for (size_t line : {lineOf(_blendFunc), lineOf(_inBatch), lineOf(_insideBounds), lineOf(_quad)}) {
            EXPECT_EQ(line, drawLine);
        }
        const char& quadsLastByte = *(reinterpret_cast<const char*>(&_quad + 1) - 1);
        EXPECT_EQ(lineOf(quadsLastByte), drawLine + 1) << "the quad reaches past the line after the draw's";
        // A batched update: the node's first two lines, the batch's line and the quad's.
        EXPECT_EQ(lineOf(_positionZ), 0u);
        for (size_t line : {lineOf(_children), lineOf(_parent), lineOf(_anchorPointInPoints), lineOf(_scaleY),
                            lineOf(_skewX), lineOf(_rotationZ_Y)}) {
            EXPECT_EQ(line, 1u);
        }
        const size_t batchLine = lineOf(_batchNode);
        for (size_t line : {lineOf(_textureAtlas), lineOf(_atlasIndex), lineOf(_offsetPosition),
                            lineOf(_rect), lineOf(_shouldBeHidden)}) {
            EXPECT_EQ(line, batchLine);
        }
        EXPECT_NE(batchLine, drawLine);
    }
};

TEST_F(SpriteTest, APlainVisitAndABatchedUpdateReadFewLinesOfTheSprite) {
    // What each way reads lies in few lines of the sprite, and in three and
    // two of the node, so that a moving sprite costs the fewest lines once
    // the sprites no longer fit the cache.
    LayoutProbe* probe = lark::makeRef<LayoutProbe>([](LayoutProbe* s) { return s->init(); });
    ASSERT_NE(probe, nullptr);
    probe->expectFewLines();
}

TEST_F(SpriteTest, ASpriteVisitedInFullAfterAPlainVisitDrawsWithItsModelView) {
    // A plain visit keeps the sprite's model-view short. Visited next as a
    // node with nothing changed (flags 0) under a turned parent, the sprite
    // draws with the model-view it had, as a sprite that was always visited
    // as a node does.
    Texture2D* texture = lark::test::solidTextureOf(4, 4, 255, 255, 255, 255);
    // A turn by a small angle about z.
    lark::Mat4 turned = lark::Mat4::IDENTITY;
    turned.m[0] = turned.m[5] = 0.96f;
    turned.m[1] = 0.28f;
    turned.m[4] = -0.28f;
    auto signatureOf = [&](Sprite* sprite) {
        sprite->setPosition(20.5f, 30.25f);
        sprite->setScale(2);
        // Behind a sprite of the same texture: its quad joins that run.
        Sprite* leader = Sprite::createWithTexture(texture);
        leader->visit(_renderer, lark::Mat4::IDENTITY, lark::Node::FLAGS_TRANSFORM_DIRTY);
        sprite->visit(_renderer, lark::Mat4::IDENTITY, lark::Node::FLAGS_TRANSFORM_DIRTY);
        _renderer->discard();
        sprite->visit(_renderer, turned, 0);
        const uint64_t signature = _renderer->getFrameSignature();
        _renderer->discard();
        return signature;
    };
    EXPECT_EQ(signatureOf(Sprite::createWithTexture(texture)),
              signatureOf(GeneralSprite::createWithTexture(texture)));
}

TEST_F(SpriteTest, SpritesOfOneTextureDrawInOneCall) {
    Texture2D* texture = lark::test::solidTextureOf(2, 2, 0, 0, 255, 255);
    lark::Scene* scene = lark::Scene::create();
    for (int i = 0; i < 16; ++i) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setScale(8);
        sprite->setPosition(float(i % 4) * 16 + 8, float(i / 4) * 16 + 8);
        scene->addChild(sprite);
    }
    _director->runWithScene(scene);
    lark::test::GLCallLog log;
    _director->mainLoop();
    EXPECT_EQ(log.count("glDrawElements", {GL_TRIANGLES, 16 * 6}), 1);
    EXPECT_EQ(log.count("glDrawElements"), 1);
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(regionNear(image, 0, 0, kSize, kSize, {0, 0, 255, 255}, 2, "sprites_one_call"));
}

} // namespace
