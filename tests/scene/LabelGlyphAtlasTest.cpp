#include "scene/Label.h"

#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "scene/FontAtlas.h"
#include "scene/FontFixtures.h"
#include "scene/FontFreeType.h"
#include "scene/LabelRig.h"
#include "scene/Sprite.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Color4B;
using lark::Label;
using lark::LabelEffect;
using lark::LabelSource;
using lark::LetterRecord;
using lark::Size;
using lark::TextHAlignment;
using lark::TextVAlignment;
using lark::TTFConfig;
using lark::Vec2;
using lark::test::fontFixture;
using lark::test::kDejaVuSans;
using lark::test::PixelImage;

// Where ink is in a picture (any channel above the threshold).
struct InkBox {
    int left = 1 << 20, bottom = 1 << 20, right = -1, top = -1, count = 0;
};

InkBox inkOf(const PixelImage& image, int threshold = 100) {
    InkBox box;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const lark::test::Rgba p = image.at(x, y);
            if (std::max({p.r, p.g, p.b}) > threshold) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y);
                box.top = std::max(box.top, y);
                ++box.count;
            }
        }
    }
    return box;
}

class LabelGlyphAtlasTest : public lark::test::LabelRig {
protected:
    void TearDown() override {
        // Labels give their atlases back to the cache before the director goes.
        _scene->removeAllChildren();
        LabelRig::TearDown();
    }

    Label* label(const std::string& text, const Size& dimensions = Size::ZERO,
                 TextHAlignment hAlignment = TextHAlignment::LEFT,
                 TextVAlignment vAlignment = TextVAlignment::TOP) {
        Label* l = Label::createWithSystemFont(text, "Arial", 12, dimensions, hAlignment, vAlignment);
        l->setAnchorPoint(Vec2::ZERO);
        _scene->addChild(l);
        return l;
    }

    Label* bitmapLabel(const std::string& text, const Size& dimensions = Size::ZERO,
                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                       TextVAlignment vAlignment = TextVAlignment::TOP) {
        Label* l = label(text, dimensions, hAlignment, vAlignment);
        EXPECT_TRUE(l->setBMFontFilePath(fontFixture("dejavu-24.fnt")));
        return l;
    }

    // The x of every valid letter of one line, in order.
    static std::vector<float> lineXs(Label* l, float y) {
        std::vector<float> xs;
        for (int i = 0; i < l->getLetterCount(); ++i) {
            const LetterRecord& r = l->getLetterRecords()[size_t(i)];
            if (r.def.validDefinition && r.position.y - r.def.offsetY == y) {
                xs.push_back(r.position.x);
            }
        }
        return xs;
    }
};

// A sprite whose transform step, once, adds sprites to a label.
class Growing : public lark::Sprite {
public:
    void updateTransform() override {
        if (Label* grown = std::exchange(label, nullptr)) {
            // Past any room the list has kept: it moves.
            for (int i = 0; i < 300; ++i) {
                grown->addChild(lark::Sprite::create(), 0, std::string("added"));
            }
        }
        lark::Sprite::updateTransform();
    }
    Label* label = nullptr;
};

// A glyph-atlas label draws its tagged children's quads by their transform
// steps, which a subclass may override: one that adds children as it is
// drawn leaves the draw going over the list as it stands at each step.
TEST_F(LabelGlyphAtlasTest, AChildThatAddsToTheLabelAsItIsDrawnLeavesTheDrawSound) {
    Label* l = label("ab");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 24)));
    frame();
    auto* grower = new Growing();
    ASSERT_TRUE(grower->init());
    grower->setTag(5);
    grower->label = l;
    l->addChild(grower, 0, std::string("grower"));
    grower->release();
    lark::Sprite* after = lark::Sprite::create();
    after->setTag(6);
    l->addChild(after, 0, std::string("after"));
    const size_t before = l->getChildrenCount();
    frame();
    EXPECT_EQ(l->getChildrenCount(), before + 300);
}

// The bitmap font was drawn from DejaVu Sans at 24 pixels: both labels put
// their ink in the same places.
TEST_F(LabelGlyphAtlasTest, TrueTypeAndBitmapFontLabelsOfOneTextInkTheSamePlaces) {
    const std::string text = "Hello, Vallorin";
    Label* trueType = label(text);
    ASSERT_TRUE(trueType->setTTFConfig(TTFConfig(kDejaVuSans, 24)));
    EXPECT_EQ(trueType->getLabelSource(), LabelSource::TrueType);
    trueType->setPosition(20, 40);
    const PixelImage fromTrueType = frame();
    trueType->removeFromParent();

    Label* bitmap = bitmapLabel(text);
    EXPECT_EQ(bitmap->getLabelSource(), LabelSource::BitmapFont);
    bitmap->setPosition(20, 40);
    const PixelImage fromBitmap = frame();

    const InkBox a = inkOf(fromTrueType), b = inkOf(fromBitmap);
    ASSERT_GT(a.count, 300);
    EXPECT_NEAR(a.left, 20, 3);
    EXPECT_NEAR(a.left, b.left, 2);
    EXPECT_NEAR(a.right, b.right, 3);
    EXPECT_NEAR(a.bottom, b.bottom, 2);
    EXPECT_NEAR(a.top, b.top, 2);
    EXPECT_NEAR(a.count, b.count, a.count / 5);
    // Pixel by pixel: most ink of one is ink (or next to ink) in the other.
    int shared = 0;
    for (int y = 1; y + 1 < kHeight; ++y) {
        for (int x = 1; x + 1 < kWidth; ++x) {
            if (fromTrueType.at(x, y).r <= 100) {
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    near = fromBitmap.at(x + dx, y + dy).r > 60;
                }
            }
            shared += near;
        }
    }
    EXPECT_GT(shared, a.count * 85 / 100);
    if (shared <= a.count * 85 / 100) {
        fromTrueType.savePng(lark::test::testOutputDir() + "/label-truetype.png");
        fromBitmap.savePng(lark::test::testOutputDir() + "/label-bitmap.png");
    }
}

// "ab cd" in a box narrower than the whole: "cd" moves whole to the next
// line and the space leaves the end of the first.
TEST_F(LabelGlyphAtlasTest, WrappingMovesTheWordThatDoesNotFitWhole) {
    Label* probe = bitmapLabel("ab cd");
    const float whole = probe->getContentSize().width;
    const LetterRecord c = probe->getLetterRecords()[3];
    probe->removeFromParent();

    Label* l = bitmapLabel("ab cd", Size(c.position.x + 2, 0));
    EXPECT_EQ(l->getStringNumLines(), 2);
    EXPECT_LT(l->getContentSize().width, whole);
    const auto& records = l->getLetterRecords();
    ASSERT_EQ(l->getLetterCount(), 5); // a b \n c d
    EXPECT_FALSE(records[2].def.validDefinition) << "the line break";
    EXPECT_EQ(records[3].position.x, records[0].position.x - records[0].def.offsetX + records[3].def.offsetX)
        << "c starts the second line";
    EXPECT_EQ(records[0].position.y - records[3].position.y + records[3].def.offsetY - records[0].def.offsetY,
              29)
        << "one line height lower";
    EXPECT_EQ(l->getContentSize().height, 58);

    // No width, or a width the text fits: no wrapping.
    for (float width : {0.0f, whole + 10}) {
        Label* free = bitmapLabel("ab cd", Size(width, 0));
        EXPECT_EQ(free->getStringNumLines(), 1) << width;
    }
}

// Each line is moved by the content width against the right edge of its
// last letter: not at all, by half, or whole.
TEST_F(LabelGlyphAtlasTest, AlignmentsPlaceEachLine) {
    const std::string text = "Wide line\nab";
    Label* left = bitmapLabel(text, Size(200, 0), TextHAlignment::LEFT);
    Label* centre = bitmapLabel(text, Size(200, 0), TextHAlignment::CENTER);
    Label* right = bitmapLabel(text, Size(200, 0), TextHAlignment::RIGHT);
    for (Label* l : {left, centre, right}) {
        EXPECT_EQ(l->getContentSize().width, 200);
        EXPECT_EQ(l->getStringNumLines(), 2);
    }
    const auto& plain = left->getLetterRecords();
    const int last[] = {8, 11}; // "e" of "Wide line", "b" of "ab"
    const int first[] = {0, 10};
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        const LetterRecord& end = plain[size_t(last[line])];
        const float edge = end.position.x + end.contentSize.width;
        for (int i = first[line]; i <= last[line]; ++i) {
            if (!plain[size_t(i)].def.validDefinition) {
                continue;
            }
            EXPECT_FLOAT_EQ(centre->getLetterRecords()[size_t(i)].position.x,
                            plain[size_t(i)].position.x + 100 - edge / 2);
            EXPECT_FLOAT_EQ(right->getLetterRecords()[size_t(i)].position.x,
                            plain[size_t(i)].position.x + 200 - edge);
            EXPECT_EQ(right->getLetterRecords()[size_t(i)].position.y, plain[size_t(i)].position.y);
        }
    }
    EXPECT_EQ(plain[0].position.x, plain[0].def.offsetX) << "left stays at the pen";

    // The picture agrees: the right-aligned label's ink ends at its right edge.
    centre->setVisible(false);
    left->setVisible(false);
    right->setPosition(10, 20);
    const InkBox ink = inkOf(frame());
    EXPECT_NEAR(ink.right, 10 + 200 - 1, 3);
}

// A box of two lines and a text of three: top alignment fills the box from
// its top, and the third line is not laid out.
TEST_F(LabelGlyphAtlasTest, ABoxKeepsTheLinesThatFit) {
    Label* l = bitmapLabel("ab\ncd\nef", Size(0, 58), TextHAlignment::LEFT, TextVAlignment::TOP);
    EXPECT_EQ(l->getContentSize().height, 58);
    const auto& records = l->getLetterRecords();
    EXPECT_EQ(l->getLetterCount(), 6) << "a b \\n c d \\n";
    EXPECT_EQ(records[0].position.y, 58 - records[0].def.offsetY) << "the first line at the top";
    EXPECT_EQ(records[3].position.y, 29 - records[3].def.offsetY);
    // A trailing line feed makes no line.
    Label* trailing = bitmapLabel("ab\n");
    EXPECT_EQ(trailing->getStringNumLines(), 1);
    EXPECT_EQ(trailing->getContentSize().height, 29);
}

TEST_F(LabelGlyphAtlasTest, LettersTheFontLacksLeaveNoGap) {
    Label* full = bitmapLabel("ab");
    Label* gap = label("a\u00e9b"); // é is not in the bitmap font
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gap->setBMFontFilePath(fontFixture("dejavu-24.fnt")));
    gap->getContentSize();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't find letter definition"), std::string::npos);
    EXPECT_FALSE(gap->getLetterRecords()[1].def.validDefinition);
    EXPECT_EQ(gap->getLetterRecords()[2].position.x, full->getLetterRecords()[1].position.x);
    EXPECT_EQ(gap->getLetter(1), nullptr);
}

TEST_F(LabelGlyphAtlasTest, AnOutlinedLabelShowsTheOutlineColour) {
    Label* l = label("Ol");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 40)));
    l->enableOutline(Color4B(255, 0, 0, 255), 3);
    EXPECT_EQ(l->getLabelEffect(), LabelEffect::Outline);
    EXPECT_EQ(l->getTTFConfig().outlineSize, 3);
    l->setPosition(20, 20);
    const PixelImage image = frame();
    int red = 0, white = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const lark::test::Rgba p = image.at(x, y);
            red += p.r > 200 && p.g < 60 && p.b < 60;
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    }
    EXPECT_GT(red, 100) << "the outline";
    EXPECT_GT(white, 100) << "the letters inside it";
    if (red <= 100 || white <= 100) {
        image.savePng(lark::test::testOutputDir() + "/label-outline.png");
    }

    // Back to plain letters: no red left.
    l->disableEffect();
    EXPECT_EQ(l->getTTFConfig().outlineSize, 0);
    const PixelImage plain = frame();
    int stillRed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const lark::test::Rgba p = plain.at(x, y);
            stillRed += p.r > 200 && p.g < 60;
        }
    }
    EXPECT_EQ(stillRed, 0);
}

TEST_F(LabelGlyphAtlasTest, TextColourAndShadowOfATrueTypeLabel) {
    Label* l = label("Hi");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 40)));
    l->setPosition(20, 40);
    l->setTextColor(Color4B(0, 255, 0, 255));
    const PixelImage green = frame();
    const InkBox ink = inkOf(green);
    ASSERT_GT(ink.count, 100);
    EXPECT_GT(green.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2).g, 200);
    EXPECT_LT(green.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2).r, 30);

    // A flat blue shadow 10 to the right and 10 down (the text colour tints
    // it too, so the text is white now).
    l->setTextColor(Color4B::WHITE);
    l->enableShadow(Color4B(0, 0, 255, 255), Size(10, -10));
    const PixelImage shadowed = frame();
    const InkBox both = inkOf(shadowed);
    EXPECT_NEAR(both.right, ink.right + 10, 1);
    EXPECT_NEAR(both.bottom, ink.bottom - 10, 1);
    EXPECT_GT(
        shadowed.at(ink.right + 8, ink.bottom - 8 + 2).b + shadowed.at(both.right - 1, both.bottom + 3).b, 0);
}

TEST_F(LabelGlyphAtlasTest, LettersAsSprites) {
    Label* system = label("abc");
    EXPECT_EQ(system->getLetter(0), nullptr);

    Label* l = bitmapLabel("abc");
    lark::Sprite* b = l->getLetter(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(l->getLetter(1), b) << "the same sprite each time";
    EXPECT_EQ(l->getLetter(3), nullptr);
    EXPECT_EQ(l->getLetter(-1), nullptr);

    // Moving the letter's sprite moves its ink.
    l->setPosition(20, 40);
    const InkBox before = inkOf(frame());
    b->setPositionY(b->getPositionY() + 50);
    const InkBox after = inkOf(frame());
    EXPECT_GT(after.top, before.top + 30);
}

TEST_F(LabelGlyphAtlasTest, CharacterMapLabelsShowTheirCells) {
    Label* l = label("2024");
    ASSERT_TRUE(l->setCharMapPlist(fontFixture("digits.plist")));
    EXPECT_EQ(l->getLabelSource(), LabelSource::CharacterMap);
    EXPECT_EQ(l->getContentSize().width, 64);
    EXPECT_EQ(l->getContentSize().height, 32);
    EXPECT_EQ(l->getLetterRecords()[2].position.x, 32);
    l->setPosition(10, 10);
    const InkBox ink = inkOf(frame());
    EXPECT_GT(ink.count, 100);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + 64);
}

// Text long enough for a second atlas page: letters of both pages show.
TEST_F(LabelGlyphAtlasTest, LettersOnALaterPageDrawFromTheirOwnBatchNode) {
    Label* l = label("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 100)));
    l->setScale(0.05f);
    l->setPosition(5, 60);
    const InkBox ink = inkOf(frame());
    ASSERT_GE(l->getFontAtlas()->getPageCount(), 2u);
    EXPECT_EQ(l->getBatchNodes().size(), l->getFontAtlas()->getPageCount());
    const LetterRecord& z = l->getLetterRecords().back();
    EXPECT_GE(z.def.textureID, 1);
    // Ink reaches the Z at the end of the line.
    EXPECT_GT(float(ink.right), 5 + 0.05f * z.position.x);
}

// A distance-field label is drawn from a 50-pixel face and scaled to its
// size; the glow turns a plain TrueType label into one.
TEST_F(LabelGlyphAtlasTest, DistanceFieldsAndGlow) {
    Label* field = label("Go");
    ASSERT_TRUE(
        field->setTTFConfig(TTFConfig(kDejaVuSans, 25, lark::GlyphCollection::DYNAMIC, nullptr, true)));
    EXPECT_FLOAT_EQ(field->getFontScale(), 0.5f);
    EXPECT_FLOAT_EQ(field->getScaleX(), 1.0f) << "the font scale stays inside the node";
    field->setScaleX(1.5f);
    EXPECT_FLOAT_EQ(field->getScaleX(), 1.5f);
    field->setScale(1.0f);
    EXPECT_EQ(field->getGLProgram(), lark::GLProgramCache::getInstance()->getProgram(
                                         lark::GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL));
    field->setPosition(20, 40);
    const InkBox ink = inkOf(frame());
    ASSERT_GT(ink.count, 50);
    // Drawn at half the 50-pixel face: about as tall as a 25-pixel "G".
    EXPECT_NEAR(ink.top - ink.bottom + 1, 19, 4);
    field->removeFromParent();

    Label* glowing = label("Go");
    ASSERT_TRUE(glowing->setTTFConfig(TTFConfig(kDejaVuSans, 25)));
    glowing->enableGlow(Color4B(255, 255, 0, 255));
    EXPECT_EQ(glowing->getLabelEffect(), LabelEffect::Glow);
    EXPECT_TRUE(glowing->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(glowing->getGLProgram(), lark::GLProgramCache::getInstance()->getProgram(
                                           lark::GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW));
    glowing->setPosition(20, 40);
    EXPECT_GT(inkOf(frame()).count, 50);

    // Bitmap fonts have no glow.
    Label* bitmap = bitmapLabel("Go");
    bitmap->enableGlow(Color4B(255, 255, 0, 255));
    EXPECT_EQ(bitmap->getLabelEffect(), LabelEffect::Normal);
}

// A purge of the label's atlas followed by its reset gives the label a fresh
// atlas of the same font; labels of other atlases are left alone.
TEST_F(LabelGlyphAtlasTest, PurgeAndResetOfTheAtlas) {
    Label* l = label("Reset");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 30)));
    Label* other = bitmapLabel("Reset");
    l->setPosition(20, 40);
    other->setPosition(20, 100);
    const InkBox before = inkOf(frame());
    lark::FontAtlas* atlas = l->getFontAtlas();
    lark::FontAtlas* otherAtlas = other->getFontAtlas();

    lark::EventCustom purge("__lk_PURGE_FONTATLAS");
    purge.setUserData(atlas);
    _director->getEventDispatcher()->dispatchEvent(&purge);
    lark::EventCustom reset("__lk_RESET_FONTATLAS");
    reset.setUserData(atlas);
    _director->getEventDispatcher()->dispatchEvent(&reset);

    EXPECT_NE(l->getFontAtlas(), nullptr);
    EXPECT_EQ(other->getFontAtlas(), otherAtlas);
    EXPECT_EQ(l->getLabelSource(), LabelSource::TrueType);
    const InkBox after = inkOf(frame());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_NEAR(after.count, before.count, 5);
}

// The pen moves by each letter's advance plus the pair's kerning.
TEST_F(LabelGlyphAtlasTest, KerningShowsInTheAdvance) {
    Label* l = label("AVA");
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(kDejaVuSans, 32)));
    const auto& records = l->getLetterRecords();
    ASSERT_EQ(l->getLetterCount(), 3);
    auto* font = static_cast<lark::FontFreeType*>(l->getFontAtlas()->getFont());
    const int kerning = font->getHorizontalKerningForChars(u'A', u'V');
    ASSERT_LT(kerning, 0);
    const float penAtV = records[1].position.x - records[1].def.offsetX;
    const float penAtA = records[0].position.x - records[0].def.offsetX;
    EXPECT_EQ(penAtV - penAtA, records[0].def.xAdvance + kerning);
}

// Runs of CJK letters break inside the run; a Latin word after them moves alone.
TEST_F(LabelGlyphAtlasTest, CjkRunsBreakBetweenLetters) {
    const std::string cjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    Label* probe = label("\u4e2d\u6587\u5b57");
    ASSERT_TRUE(probe->setTTFConfig(TTFConfig(cjkFont, 20)));
    const float threeLetters = probe->getContentSize().width;
    probe->removeFromParent();

    Label* l = label("\u4e2d\u6587\u5b57\u4f53\u6d4b\u8bd5\u6587\u5b57", Size(threeLetters + 1, 0));
    ASSERT_TRUE(l->setTTFConfig(TTFConfig(cjkFont, 20)));
    EXPECT_EQ(l->getStringNumLines(), 3) << "eight letters, three a line";
    const auto& records = l->getLetterRecords();
    EXPECT_FALSE(records[3].def.validDefinition) << "a break after the third letter";
    EXPECT_FALSE(records[7].def.validDefinition) << "and after the sixth";

    // No space between: the word ends where the CJK letters do.
    Label* mixed = label("\u4e2d\u6587wordy", Size(threeLetters + 1, 0));
    ASSERT_TRUE(mixed->setTTFConfig(TTFConfig(cjkFont, 20)));
    EXPECT_EQ(mixed->getStringNumLines(), 2);
    EXPECT_FALSE(mixed->getLetterRecords()[2].def.validDefinition) << "the Latin word moved alone";
}

} // namespace
