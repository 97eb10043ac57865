/*
 * Tests sprite frames and the caches that hold them. It covers a frame built from a texture and
 * rectangles, and a frame naming a file whose texture is loaded only when first asked for. It also
 * checks lookups of unknown names in the frame and animation caches, loading a property-list frame
 * file with aliases, and rejecting malformed frame files with the reason logged. The fixture
 * writes PNGs and plist text into a temporary folder. Tests that expect a failure capture stdout,
 * either to check the message or to keep it out of the test output.
 */
#include "scene/SpriteFrame.h"

#include "core/FileUtils.h"
#include "rendering/Image.h"
#include "rendering/RenderFixture.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/SpriteTextures.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace {

using lark::Rect;
using lark::Size;
using lark::SpriteFrame;
using lark::SpriteFrameCache;
using lark::Texture2D;
using lark::Vec2;

class SpriteFrameTest : public lark::test::RenderFixture {
protected:
    // Both cache singletons are destroyed here, before the fixture's own teardown. This keeps
    // frames, aliases and animations added by one test out of the next.
    void TearDown() override {
        SpriteFrameCache::destroyInstance();
        lark::AnimationCache::destroyInstance();
        RenderFixture::TearDown();
    }

    /// Writes a w x h PNG into the temporary folder.
    void writePng(const std::string& name, int w, int h) {
        // Every byte is 255, so each pixel is opaque white. The size_t cast makes the
        // multiplication run in size_t rather than int; an 8 x 8 image gives 256 bytes.
        std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
        auto* image = new lark::Image();
        // A failed ASSERT here returns from this helper only, and the calling test carries on.
        ASSERT_TRUE(image->initFromRawRGBA(rgba.data(), int64_t(rgba.size()), w, h, 8, false));
        ASSERT_TRUE(image->writeToFile(_folder / name, false));
        image->release();
    }

    /// A frame file with the given entries of "frames" and the given metadata.
    static std::string frameFile(const std::string& frames, const std::string& metadata) {
        // The frames and metadata entries are placed side by side inside the root dictionary of
        // the property list.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\"><dict>" +
               frames + metadata + "</dict></plist>\n";
    }

    static std::string frame(const std::string& name, const std::string& rect,
                             const std::string& rotated = "<false/>", const std::string& extra = "") {
        // Every frame gets offset {1,-2} and sourceSize {24,20}. The `extra` text, such as an
        // aliases array, goes inside the frame's own dictionary.
        return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
               "</string><key>offset</key><string>{1,-2}</string><key>rotated</key>" + rotated +
               "<key>sourceSize</key><string>{24,20}</string>" + extra + "</dict>";
    }

    lark::test::TempFolder _folder;
};

TEST_F(SpriteFrameTest, FrameKeepsPixelsAndPointsAndClonesShareTheTexture) {
    Texture2D* texture = lark::test::solidTextureOf(256, 128, 255, 255, 255, 255);
    // Recorded before the frame is made, so the counts below show that creating the frame retains
    // the texture once and cloning retains it again: the texture is shared, not copied.
    const uint32_t references = texture->getReferenceCount();
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 200, 100), false, Vec2(10, -4), Size(220, 110));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(texture->getReferenceCount(), references + 1);
    // Scale factor 1: points equal pixels.
    EXPECT_TRUE(frame->getRect().equals(Rect(0, 0, 200, 100)));
    EXPECT_EQ(frame->getOffset(), Vec2(10, -4));
    EXPECT_EQ(frame->getOriginalSize(), Size(220, 110));

    auto* copy = static_cast<SpriteFrame*>(frame->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), references + 2);
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
    EXPECT_EQ(copy->isRotated(), frame->isRotated());
    EXPECT_EQ(copy->getOffsetInPixels(), frame->getOffsetInPixels());
    EXPECT_EQ(copy->getOriginalSizeInPixels(), frame->getOriginalSizeInPixels());
}

TEST_F(SpriteFrameTest, FrameNamingAFileLoadsItsTextureOnDemand) {
    writePng("sheet.png", 8, 8);
    auto* frame = new SpriteFrame();
    // Only the file name is given here; the 8 x 8 texture appears when getTexture is called.
    frame->initWithTextureFilename(_folder / "sheet.png", Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4));
    Texture2D* texture = frame->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelWidth(), 8);
    // Initialising again with a file that does not exist leaves getTexture returning null. Its log
    // line is captured so it stays out of the test output.
    frame->initWithTextureFilename(_folder / "missing.png", Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4));
    testing::internal::CaptureStdout();
    EXPECT_EQ(frame->getTexture(), nullptr);
    testing::internal::GetCapturedStdout();
    frame->release();
}

TEST_F(SpriteFrameTest, CachesFindNothingUnknownAndRecordTheAlias) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // A lookup of an unknown name still records an alias entry for it, with a null value; the next
    // two checks show this.
    EXPECT_EQ(cache->getSpriteFrameByName("ghost.png"), nullptr);
    ASSERT_EQ(cache->getAliases().count("ghost.png"), 1u);
    EXPECT_TRUE(cache->getAliases().at("ghost.png").isNull());
    EXPECT_EQ(lark::AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    testing::internal::CaptureStdout();
    // Creating a sprite from the unknown frame fails and logs; the log is swallowed.
    EXPECT_EQ(lark::Sprite::createWithSpriteFrameName("ghost.png"), nullptr);
    testing::internal::GetCapturedStdout();

    // An animation frame shown through the animation cache.
    Texture2D* texture = lark::test::solidTextureOf(16, 16, 255, 255, 255, 255);
    lark::Animation* walk = lark::Animation::create(0.1f);
    walk->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), false, Vec2::ZERO, Size(8, 8)));
    walk->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(8, 8, 4, 6), false, Vec2::ZERO, Size(4, 6)));
    lark::AnimationCache::getInstance()->addAnimation(walk, "walk");
    lark::Sprite* sprite = lark::Sprite::createWithTexture(texture);
    // Index 1 is the second of the two frames added, so the sprite shows the rect (8, 8, 4, 6).
    sprite->setAnimationFrame("walk", 1);
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect(8, 8, 4, 6)));
    testing::internal::CaptureStdout();
    // Index 2 is past the last frame. The call logs, and the sprite keeps the rect it had.
    sprite->setAnimationFrame("walk", 2);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect(8, 8, 4, 6)));
}

TEST_F(SpriteFrameTest, FrameFileLoadsEveryFrameWithItsAliases) {
    writePng("sheet.png", 64, 32);
    // Hero sits at (0, 0) and is 20 x 16 in the 64 x 32 sheet. Coin is rotated, so it is stored 20
    // wide and 30 high at (40, 2), reaching exactly x = 60 and y = 32. "money" is an alias of
    // coin.
    _folder.write(
        "sheet.plist",
        frameFile("<key>frames</key><dict>" + frame("hero.png", "{{0,0},{20,16}}") +
                      frame("coin.png", "{{40,2},{30,20}}", "<true/>",
                            "<key>aliases</key><array><string>money</string></array>") +
                      "</dict>",
                  "<key>metadata</key><dict><key>textureFileName</key><string>sheet.png</string></dict>"));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile(_folder / "sheet.plist"));
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(_folder / "sheet.plist"));
    // Two frames are counted; the alias adds a name, not a frame.
    EXPECT_EQ(cache->getFrameCount(), 2u);

    SpriteFrame* hero = cache->getSpriteFrameByName("hero.png");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->getRectInPixels().equals(Rect(0, 0, 20, 16)));
    // The offset and original size come from the values the frame() helper writes for every frame.
    EXPECT_EQ(hero->getOffsetInPixels(), Vec2(1, -2));
    EXPECT_EQ(hero->getOriginalSizeInPixels(), Size(24, 20));
    EXPECT_FALSE(hero->isRotated());
    ASSERT_NE(hero->getTexture(), nullptr);
    EXPECT_EQ(hero->getTexture()->getPixelWidth(), 64);

    SpriteFrame* coin = cache->getSpriteFrameByName("money");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin, cache->getSpriteFrameByName("coin.png"));
    EXPECT_TRUE(coin->isRotated());

    // The sprite takes the frame's original size of 24 x 20 as its content size, not the 20 x 16
    // rect.
    lark::Sprite* sprite = lark::Sprite::createWithSpriteFrameName("hero.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(24, 20));
    EXPECT_TRUE(sprite->isFrameDisplayed(hero));
}

TEST_F(SpriteFrameTest, BadFrameFileLoadsNothingAndSaysWhy) {
    writePng("sheet.png", 64, 32);
    const std::string metadata =
        "<key>metadata</key><dict><key>textureFileName</key><string>sheet.png</string></dict>";
    const std::string good = frame("good.png", "{{0,0},{8,8}}");
    struct Case {
        const char* name;
        std::string content;
        const char* logged;
    };
    // Most cases put a valid frame first, and the loop still expects a count of zero, so one bad
    // entry rejects the whole file. Outside: 60 + 8 = 68 > 64. The rotated 40 x 8 frame is stored
    // 8 wide and 40 high, and 40 > 32.
    const Case cases[] = {
        {"not a property list", "this is not a plist", "no \"frames\""},
        {"no frames", frameFile("", metadata), "no \"frames\""},
        {"frames of the wrong kind", frameFile("<key>frames</key><string>x</string>", metadata),
         "\"frames\" is not a dictionary"},
        {"frame of the wrong kind",
         frameFile("<key>frames</key><dict>" + good + "<key>bad.png</key><integer>3</integer></dict>",
                   metadata),
         "frame \"bad.png\" is not a dictionary"},
        {"missing key",
         frameFile("<key>frames</key><dict>" + good +
                       "<key>bad.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict></dict>",
                   metadata),
         "frame \"bad.png\" has no \"offset\""},
        {"rotated as text",
         frameFile("<key>frames</key><dict>" + good +
                       frame("bad.png", "{{0,0},{8,8}}", "<string>yes</string>") + "</dict>",
                   metadata),
         "\"rotated\" of frame \"bad.png\" is not a boolean"},
        {"rect that is no rect",
         frameFile("<key>frames</key><dict>" + good + frame("bad.png", "{{0,0},{8}}") + "</dict>", metadata),
         "\"frame\" of frame \"bad.png\" is not a rectangle"},
        {"frame outside the texture",
         frameFile("<key>frames</key><dict>" + good + frame("bad.png", "{{60,0},{8,8}}") + "</dict>",
                   metadata),
         "frame \"bad.png\" lies outside its 64 x 32 texture"},
        {"rotated frame outside the texture",
         frameFile("<key>frames</key><dict>" + good + frame("bad.png", "{{0,0},{40,8}}", "<true/>") +
                       "</dict>",
                   metadata),
         "frame \"bad.png\" lies outside"},
        {"texture missing",
         frameFile("<key>frames</key><dict>" + good + "</dict>",
                   "<key>metadata</key><dict><key>textureFileName</key><string>none.png</string></dict>"),
         "cannot be loaded"},
        {"texture name of the wrong kind",
         frameFile("<key>frames</key><dict>" + good + "</dict>",
                   "<key>metadata</key><dict><key>textureFileName</key><integer>1</integer></dict>"),
         "\"textureFileName\" is not a file name"},
    };
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _folder.write("bad.plist", c.content);
        // Every case rewrites the same path, so FileUtils' cached entries are purged before each
        // load.
        lark::FileUtils::getInstance()->purgeCachedEntries();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cache->addSpriteFramesWithFile(_folder / "bad.plist"));
        const std::string output = testing::internal::GetCapturedStdout();
        // On failure, the captured output is streamed so the message can be compared with the
        // expected fragment.
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        EXPECT_EQ(cache->getFrameCount(), 0u);
        // A failed load must not mark the file as loaded, so a later attempt with the same path is
        // not skipped as done.
        EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(_folder / "bad.plist"));
    }
    testing::internal::CaptureStdout();
    // A path with no file gives its own message, distinct from those of the malformed contents
    // above.
    EXPECT_FALSE(cache->addSpriteFramesWithFile(_folder / "absent.plist"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no frame file"), std::string::npos);
}

} // namespace
