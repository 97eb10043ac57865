// Nine-slice sprites: the grid, the pieces' scales and places, trimmed and
// turned frames, slicing switched off, flips, and the pixels they draw.

#include "widgets/Scale9Sprite.h"

#include "rendering/RenderFixture.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteTextures.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::Rect;
using lark::Size;
using lark::Sprite;
using lark::SpriteFrame;
using lark::Texture2D;
using lark::Vec2;
using lark::test::Rgba;
using lark::ui::Scale9Sprite;

constexpr int kPicture = 12;

/// Every pixel of the 12 x 12 test picture differs from the others, except
/// inside the 4 x 4 centre, which is one grey. Row 0 is the top.
Rgba picturePixel(int x, int y) {
    if (x >= 4 && x < 8 && y >= 4 && y < 8) {
        return {128, 128, 128, 255};
    }
    return {static_cast<uint8_t>(20 * x + 10), static_cast<uint8_t>(20 * y + 10), 200, 255};
}

/// Where the picture lies in an atlas: the kept region (picture coordinates,
/// y down), whether it is stored turned, and where in the atlas.
struct Packing {
    int keepX = 0, keepY = 0, keepW = kPicture, keepH = kPicture;
    bool rotated = false;
    int atlasX = 3, atlasY = 5;
};

/// A 32 x 32 magenta atlas holding the picture's kept region as a packer
/// would store it, and the frame that describes it. Outside the kept region
/// the picture is transparent.
SpriteFrame* packedFrame(const Packing& p) {
    const int side = 32;
    std::vector<uint8_t> rgba(side * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255, rgba[i + 1] = 0, rgba[i + 2] = 255, rgba[i + 3] = 255;
    }
    for (int y = p.keepY; y < p.keepY + p.keepH; ++y) {
        for (int x = p.keepX; x < p.keepX + p.keepW; ++x) {
            const int u = x - p.keepX, v = y - p.keepY;
            // Turned: the region's left column becomes the stored top row.
            const int tx = p.rotated ? p.atlasX + (p.keepH - 1 - v) : p.atlasX + u;
            const int ty = p.rotated ? p.atlasY + u : p.atlasY + v;
            const Rgba c = picturePixel(x, y);
            uint8_t* out = &rgba[(ty * side + tx) * 4];
            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
        }
    }
    Texture2D* texture = lark::test::textureOf(side, side, rgba, true);
    texture->setNearestFiltering();
    // The kept region's centre seen from the picture's centre, y up.
    const Vec2 offset(p.keepX + p.keepW / 2.0f - kPicture / 2.0f,
                      kPicture / 2.0f - (p.keepY + p.keepH / 2.0f));
    return SpriteFrame::createWithTexture(texture, Rect(p.atlasX, p.atlasY, p.keepW, p.keepH), p.rotated,
                                          offset, Size(kPicture, kPicture));
}

/// The picture with everything outside the kept region made transparent.
Rgba keptPixel(const Packing& p, int x, int y) {
    if (x < p.keepX || y < p.keepY || x >= p.keepX + p.keepW || y >= p.keepY + p.keepH) {
        return {0, 0, 0, 0};
    }
    return picturePixel(x, y);
}

class Scale9SpriteTest : public lark::test::RenderFixture {
protected:
    /// Draws the node alone, its bottom-left corner at the window's.
    lark::test::PixelImage draw(Scale9Sprite* node, const Size& size) {
        node->setAnchorPoint(Vec2::ZERO);
        node->setPosition(Vec2::ZERO);
        node->setContentSize(size);
        lark::Scene* scene = lark::Scene::create();
        scene->addChild(node);
        if (_director->getRunningScene()) {
            _director->replaceScene(scene);
        } else {
            _director->runWithScene(scene);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        _director->mainLoop();
        auto image = lark::test::readPixels(0, 0, kSize, kSize);
        scene->removeChild(node, true);
        return image;
    }

    static Scale9Sprite* fromFrame(SpriteFrame* frame, const Rect& insets) {
        Scale9Sprite* node = Scale9Sprite::create();
        EXPECT_TRUE(node->initWithSpriteFrame(frame, insets));
        return node;
    }
};

/// The picture's pixel as it shows over black (premultiplied, source over).
Rgba overBlack(Rgba c) {
    return {c.r, c.g, c.b, 255};
}

TEST_F(Scale9SpriteTest, CornersKeepTheirPixelsAtEverySizeAndTheCentreStretches) {
    const Rect insets(4, 4, 4, 4);
    Scale9Sprite* node = fromFrame(packedFrame(Packing()), insets);
    node->retain();
    EXPECT_EQ(node->getContentSize(), Size(kPicture, kPicture));
    const Size sizes[] = {Size(12, 12), Size(40, 28), Size(60, 52)};
    for (const Size& size : sizes) {
        const std::string name =
            "scale9_" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        SCOPED_TRACE(name);
        const auto image = draw(node, size);
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        // Each corner, pixel for pixel: picture (x, y) with y down; window y up.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                struct Corner {
                    int px, py, wx, wy;
                } corners[] = {
                    {x, y, x, h - 1 - y},             // top left
                    {8 + x, y, w - 4 + x, h - 1 - y}, // top right
                    {x, 8 + y, x, 3 - y},             // bottom left
                    {8 + x, 8 + y, w - 4 + x, 3 - y}, // bottom right
                };
                for (const Corner& c : corners) {
                    ASSERT_TRUE(lark::test::pixelNear(image, c.wx, c.wy, overBlack(picturePixel(c.px, c.py)),
                                                      1, name));
                }
            }
        }
        // The grey centre fills everything between the borders; nothing outside.
        EXPECT_TRUE(lark::test::regionNear(image, 4, 4, w - 8, h - 8, Rgba{128, 128, 128, 255}, 1, name));
        if (w < kSize) {
            EXPECT_TRUE(lark::test::regionNear(image, w, 0, kSize - w, kSize, Rgba{0, 0, 0, 255}, 0, name));
        }
        // A top-edge column keeps its picture column, stretched across.
        EXPECT_TRUE(lark::test::pixelNear(image, 4, h - 1, overBlack(picturePixel(4, 0)), 1, name));
        EXPECT_TRUE(lark::test::pixelNear(image, w - 5, h - 1, overBlack(picturePixel(7, 0)), 1, name));
    }
    node->release();
}

TEST_F(Scale9SpriteTest, TrimmedAndTurnedFramesDrawAsTheWholePicture) {
    struct Case {
        const char* name;
        Packing packing;
    };
    Packing turned;
    turned.rotated = true;
    // Trimmed at the top and left into the border cells, and on the right
    // into the centre cell, so that the centre piece is off the cell's middle.
    Packing trimmed;
    trimmed.keepX = 2, trimmed.keepY = 2, trimmed.keepW = 5, trimmed.keepH = 10;
    Packing trimmedTurned = trimmed;
    trimmedTurned.rotated = true;
    // Trimmed at the bottom only: the offset points up.
    Packing trimmedBottom;
    trimmedBottom.keepH = 9;
    const Case cases[] = {{"turned", turned},
                          {"trimmed", trimmed},
                          {"trimmed_turned", trimmedTurned},
                          {"trimmed_bottom", trimmedBottom}};
    const Size sizes[] = {Size(12, 12), Size(40, 28)};
    for (const Case& c : cases) {
        for (const Size& size : sizes) {
            const std::string name = std::string("scale9_") + c.name + "_" + std::to_string(int(size.width));
            SCOPED_TRACE(name);
            Scale9Sprite* node = fromFrame(packedFrame(c.packing), Rect(4, 4, 4, 4));
            EXPECT_EQ(node->getContentSize(), Size(kPicture, kPicture));
            const auto image = draw(node, size);
            // The border cells keep the picture's pixels exactly; the stretched
            // ones repeat each picture pixel sx by sy times (sx = (w - 8) / 4).
            const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
            const int sx = (w - 8) / 4, sy = (h - 8) / 4;
            auto pictureX = [&](int wx) {
                return wx < 4 ? wx : wx >= w - 4 ? wx - (w - 12) : 4 + (wx - 4) / sx;
            };
            auto pictureY = [&](int wy) {
                const int down = h - 1 - wy;
                return down < 4 ? down : down >= h - 4 ? down - (h - 12) : 4 + (down - 4) / sy;
            };
            for (int wy = 0; wy < h; ++wy) {
                for (int wx = 0; wx < w; ++wx) {
                    const Rgba expected = keptPixel(c.packing, pictureX(wx), pictureY(wy));
                    ASSERT_TRUE(lark::test::pixelNear(image, wx, wy, overBlack(expected), 1, name))
                        << "window (" << wx << ", " << wy << ")";
                }
            }
        }
    }
}

TEST_F(Scale9SpriteTest, GridScalesAndMissingCells) {
    Texture2D* texture = lark::test::solidTextureOf(30, 30, 255, 255, 255, 255);
    {
        SCOPED_TRACE("thirds");
        Scale9Sprite* node = Scale9Sprite::create();
        ASSERT_TRUE(node->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, Rect::ZERO));
        EXPECT_EQ(node->getProtectedChildren().size(), 9u);
        for (int piece = 0; piece < Scale9Sprite::PIECES; ++piece) {
            ASSERT_NE(node->getPiece(Scale9Sprite::Piece(piece)), nullptr);
            EXPECT_EQ(node->getPiece(Scale9Sprite::Piece(piece))->getContentSize(), Size(10, 10));
        }
        node->setContentSize(Size(100, 40));
        node->refreshIfDirty();
        for (auto piece : {Scale9Sprite::CENTRE, Scale9Sprite::TOP, Scale9Sprite::BOTTOM}) {
            EXPECT_FLOAT_EQ(node->getPiece(piece)->getScaleX(), 8.0f);
        }
        for (auto piece : {Scale9Sprite::CENTRE, Scale9Sprite::LEFT, Scale9Sprite::RIGHT}) {
            EXPECT_FLOAT_EQ(node->getPiece(piece)->getScaleY(), 2.0f);
        }
        EXPECT_FLOAT_EQ(node->getPiece(Scale9Sprite::LEFT)->getScaleX(), 1.0f);
        EXPECT_EQ(node->getPiece(Scale9Sprite::TOP_RIGHT)->getPosition(), Vec2(90, 30));
        EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getPosition(), Vec2(50, 20));

        // Smaller than the two borders: the middle pieces are mirrored.
        node->setContentSize(Size(10, 40));
        node->refreshIfDirty();
        EXPECT_FLOAT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getScaleX(), -1.0f);

        // New insets keep the size the node had.
        node->setCapInsets(Rect(5, 5, 20, 20));
        EXPECT_EQ(node->getContentSize(), Size(10, 40));
        EXPECT_EQ(node->getPiece(Scale9Sprite::TOP_LEFT)->getContentSize(), Size(5, 5));
        EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getContentSize(), Size(20, 20));
    }
    {
        SCOPED_TRACE("centre reaching the right edge");
        Scale9Sprite* node = Scale9Sprite::create();
        ASSERT_TRUE(
            node->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, Rect(10, 10, 20, 10)));
        EXPECT_EQ(node->getProtectedChildren().size(), 6u);
        for (auto piece : {Scale9Sprite::TOP_RIGHT, Scale9Sprite::RIGHT, Scale9Sprite::BOTTOM_RIGHT}) {
            EXPECT_EQ(node->getPiece(piece), nullptr);
        }
        // A zero-wide centre column never divides: the right border follows the size.
        node->setCapInsets(Rect(10, 10, 0, 10));
        node->setContentSize(Size(50, 30));
        node->refreshIfDirty();
        EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE), nullptr);
        EXPECT_EQ(node->getPiece(Scale9Sprite::TOP_RIGHT)->getPosition(), Vec2(30, 20));
    }
}

TEST_F(Scale9SpriteTest, OtherSourcesOfThePicture) {
    Texture2D* texture = lark::test::solidTextureOf(30, 30, 255, 255, 255, 255);
    {
        SCOPED_TRACE("a region of a batch node's texture");
        Scale9Sprite* node = Scale9Sprite::create();
        ASSERT_TRUE(node->initWithBatchNode(lark::SpriteBatchNode::createWithTexture(texture),
                                            Rect(3, 6, 12, 9), Rect::ZERO));
        EXPECT_EQ(node->getContentSize(), Size(12, 9));
        EXPECT_TRUE(node->getPiece(Scale9Sprite::TOP_LEFT)->getTextureRect().equals(Rect(3, 6, 4, 3)));
        EXPECT_TRUE(node->getPiece(Scale9Sprite::BOTTOM_RIGHT)->getTextureRect().equals(Rect(11, 12, 4, 3)));
    }
    {
        SCOPED_TRACE("a new frame replaces the picture");
        Scale9Sprite* node = Scale9Sprite::create();
        ASSERT_TRUE(node->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, Rect::ZERO));
        node->setContentSize(Size(50, 50));
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, Rect(0, 0, 12, 6), false, Vec2::ZERO, Size(12, 6));
        ASSERT_TRUE(node->setSpriteFrame(frame, Rect(2, 2, 8, 2)));
        EXPECT_EQ(node->getContentSize(), Size(12, 6));
        EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getContentSize(), Size(8, 2));
        EXPECT_EQ(node->getProtectedChildren().size(), 9u);
        EXPECT_FALSE(node->setSpriteFrame(nullptr, Rect::ZERO));
    }
}

TEST_F(Scale9SpriteTest, UnslicedPictureIsDrawnOnceUnstretchedAtTheCentre) {
    Texture2D* texture = lark::test::solidTextureOf(20, 10, 255, 0, 0, 255);
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, Rect::ZERO));
    node->setScale9Enabled(false);
    EXPECT_TRUE(node->getProtectedChildren().empty());
    node->setContentSize(Size(60, 40));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(Vec2(30, 20));
    lark::Scene* scene = lark::Scene::create();
    scene->addChild(node);
    _director->runWithScene(scene);
    _director->mainLoop();
    EXPECT_EQ(node->getSprite()->getPosition(), Vec2(30, 20));
    const auto image = lark::test::readPixels(0, 0, kSize, kSize);
    EXPECT_TRUE(lark::test::regionNear(image, 20, 15, 20, 10, Rgba{255, 0, 0, 255}, 0, "scale9_unsliced"));
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 20, 40, Rgba{0, 0, 0, 255}, 0, "scale9_unsliced"));
    EXPECT_TRUE(lark::test::regionNear(image, 40, 0, 24, 40, Rgba{0, 0, 0, 255}, 0, "scale9_unsliced"));

    // Slicing on again rebuilds the nine pieces, which stretch over the node.
    node->setScale9Enabled(true);
    EXPECT_EQ(node->getProtectedChildren().size(), 9u);
    node->setContentSize(Size(60, 40));
    glClear(GL_COLOR_BUFFER_BIT);
    _director->mainLoop();
    EXPECT_TRUE(lark::test::regionNear(lark::test::readPixels(0, 0, kSize, kSize), 0, 0, 60, 40,
                                       Rgba{255, 0, 0, 255}, 0, "scale9_resliced"));
}

TEST_F(Scale9SpriteTest, FlipsKeepTheUnflippedScaleAndTheColourReachesThePieces) {
    Texture2D* texture = lark::test::solidTextureOf(30, 30, 255, 255, 255, 255);
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_TRUE(node->initWithSprite(Sprite::createWithTexture(texture), Rect::ZERO, Rect::ZERO));
    node->setScaleX(2);
    node->setFlippedX(true);
    EXPECT_FLOAT_EQ(node->Node::getScaleX(), -2.0f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.0f);
    node->setScale(3);
    EXPECT_FLOAT_EQ(node->Node::getScaleX(), -3.0f);
    EXPECT_FLOAT_EQ(node->Node::getScaleY(), 3.0f);
    node->setFlippedX(false);
    EXPECT_FLOAT_EQ(node->Node::getScaleX(), 3.0f);

    node->setColor(lark::Color3B(255, 0, 0));
    node->setOpacity(128);
    EXPECT_EQ(node->getPiece(Scale9Sprite::TOP_LEFT)->getDisplayedColor(), lark::Color3B(255, 0, 0));
    EXPECT_EQ(node->getSprite()->getDisplayedOpacity(), 128);
    // Slicing again keeps the colour on the new pieces.
    node->setCapInsets(Rect(2, 2, 2, 2));
    EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getDisplayedColor(), lark::Color3B(255, 0, 0));
    EXPECT_EQ(node->getPiece(Scale9Sprite::CENTRE)->getDisplayedOpacity(), 128);
}

// A piece whose exit slices the sprite again, and hands the same call to the
// new centre piece: each cleanup runs it once, the slicing ends, and the
// pieces are those of the newest settings.
TEST_F(Scale9SpriteTest, APieceThatSlicesAgainFromEveryExitLetsTheSlicingEnd) {
    lark::Scene* scene = lark::Scene::create();
    _director->runWithScene(scene);
    _director->mainLoop();
    Scale9Sprite* node = fromFrame(packedFrame(Packing()), Rect::ZERO);
    scene->addChild(node);
    int slices = 0;
    std::function<void()> sliceAgain = [&] {
        // Bounded for the unmended slicing alone, which never ended.
        if (++slices > 50) {
            return;
        }
        node->setCapInsets(Rect(2, 2, 8, 8));
        node->getPiece(Scale9Sprite::CENTRE)->setOnExitCallback(sliceAgain);
    };
    node->getPiece(Scale9Sprite::CENTRE)->setOnExitCallback(sliceAgain);
    node->setCapInsets(Rect(3, 3, 6, 6));
    EXPECT_EQ(slices, 2) << "once from the old pieces, once from those the first call cut";
    EXPECT_EQ(node->getCapInsets().origin.x, 2);
    size_t pieces = 0;
    for (int i = 0; i < Scale9Sprite::PIECES; ++i) {
        if (Sprite* piece = node->getPiece(static_cast<Scale9Sprite::Piece>(i))) {
            ++pieces;
            EXPECT_EQ(piece->getParent(), node);
            EXPECT_TRUE(piece->isRunning());
        }
    }
    EXPECT_EQ(pieces, 9u);
    EXPECT_EQ(node->getProtectedChildren().size(), pieces);
    node->getPiece(Scale9Sprite::CENTRE)->setOnExitCallback(nullptr);
    scene->removeChild(node, true);
}

TEST_F(Scale9SpriteTest, MissingPicturesLeaveTheNodeEmpty) {
    Scale9Sprite* node = Scale9Sprite::create();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->initWithFileOnly("no-such-picture.png"));
    EXPECT_EQ(node->getSprite(), nullptr);
    EXPECT_FALSE(node->initWithSpriteFrameNameOnly("no-such-frame"));
    EXPECT_TRUE(node->initWithSpriteFrameOnly(nullptr));
    EXPECT_FALSE(node->updateWithSprite(nullptr, Rect::ZERO, false, Vec2::ZERO, Size::ZERO, Rect::ZERO));
    node->setCapInsets(Rect(1, 1, 1, 1));
    node->setScale9Enabled(false);
    node->setScale9Enabled(true);
    EXPECT_TRUE(node->getProtectedChildren().empty());
}

} // namespace
