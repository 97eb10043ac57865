#include "scene/Label.h"
#include "core/RetainGuard.h"

#include "platform/Device.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/Texture2D.h"
#include "scene/LabelRig.h"
#include "scene/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

using lark::Color3B;
using lark::Color4B;
using lark::Label;
using lark::LabelSource;
using lark::Size;
using lark::Sprite;
using lark::TextHAlignment;
using lark::TextStyle;
using lark::TextVAlignment;
using lark::Vec2;
using lark::test::PixelImage;
using lark::test::Rgba;

class LabelTest : public lark::test::LabelRig {
protected:
    Label* addLabel(const std::string& text, float size, float x = 0, float y = 0) {
        Label* label = Label::createWithSystemFont(text, "Arial", size, Size::ZERO, TextHAlignment::LEFT,
                                                   TextVAlignment::TOP);
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        _scene->addChild(label);
        return label;
    }

    // The object id of the sprite showing the rendered text (0 when there
    // is none): a new id means the text was rendered again.
    static uint32_t textSpriteId(Label* label) {
        for (lark::Node* child : label->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite->getPosition() == Vec2::ZERO) {
                return sprite->getObjectId();
            }
        }
        return 0;
    }
};

// The label shows exactly the platform's rendering of its text: the same
// bitmap, upright, at the label's place, and nothing outside its content size.
TEST_F(LabelTest, DrawsItsTextWithInkInsideItsContentSizeOnly) {
    struct Case {
        const char* text;
        float size;
    } cases[] = {{"Vallorin", 40}, {"全部", 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int x0 = 20, y0 = 30;
        Label* label = addLabel(c.text, c.size, float(x0), float(y0));

        TextStyle style;
        style.fontName = "Arial";
        style.fontSize = int(c.size);
        style.hAlignment = TextHAlignment::LEFT;
        int width = 0, height = 0;
        bool premultiplied = false;
        const lark::Data bitmap =
            lark::Device::renderTextToBitmap(c.text, style, 0x11, width, height, premultiplied);
        ASSERT_FALSE(bitmap.isEmpty());
        EXPECT_EQ(label->getContentSize(), Size(float(width), float(height)));

        const PixelImage image = frame();
        const std::string name = std::string("label_") + (c.size == 40 ? "latin" : "chinese");
        int ink = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= x0 && x < x0 + width && y >= y0 && y < y0 + height;
                Rgba expected{0, 0, 0, 255};
                if (inside) {
                    // White text, premultiplied, over black; the bitmap's top row is at the top.
                    const uint8_t a =
                        bitmap.getBytes()[(size_t(y0 + height - 1 - y) * width + (x - x0)) * 4 + 3];
                    expected = {a, a, a, 255};
                    ink += a >= 128;
                }
                ASSERT_TRUE(pixelNear(image, x, y, expected, 2, name));
            }
        }
        EXPECT_GT(ink, 100);
        label->removeFromParent();
    }
}

TEST_F(LabelTest, RendersAgainOnlyWhenWhatItShowsChanged) {
    struct Case {
        const char* name;
        std::function<void(Label*)> change;
        bool rendersAgain;
    };
    const Case cases[] = {
        {"same text", [](Label* l) { l->setString("Vallorin"); }, false},
        {"new text", [](Label* l) { l->setString("全部"); }, true},
        {"same font", [](Label* l) { l->setSystemFontName("Arial"); }, false},
        {"new font", [](Label* l) { l->setSystemFontName("Helvetica"); }, true},
        {"same size", [](Label* l) { l->setSystemFontSize(30); }, false},
        {"new size", [](Label* l) { l->setSystemFontSize(31); }, true},
        {"same alignment", [](Label* l) { l->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP); },
         false},
        {"new alignment", [](Label* l) { l->setAlignment(TextHAlignment::RIGHT, TextVAlignment::TOP); },
         true},
        {"text colour", [](Label* l) { l->setTextColor(Color4B(255, 0, 0, 255)); }, true},
        {"text alpha alone", [](Label* l) { l->setTextColor(Color4B(255, 255, 255, 100)); }, false},
        {"node colour", [](Label* l) { l->setColor(Color3B(0, 255, 0)); }, false},
        {"node opacity", [](Label* l) { l->setOpacity(100); }, false},
        {"outline", [](Label* l) { l->enableOutline(Color4B::RED, 2); }, true},
        {"shadow", [](Label* l) { l->enableShadow(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = addLabel("Vallorin", 30);
        frame();
        const uint32_t first = textSpriteId(label);
        ASSERT_NE(first, 0u);
        frame();
        EXPECT_EQ(textSpriteId(label), first) << "a frame with no change rendered again";

        c.change(label);
        // A size query rebuilds a dirty label now (a text colour waits for
        // the visit); the visit then finds nothing more to do.
        label->getContentSize();
        const uint32_t afterQuery = textSpriteId(label);
        frame();
        const uint32_t afterFrame = textSpriteId(label);
        EXPECT_EQ(afterFrame != first, c.rendersAgain);
        if (afterQuery != first) {
            EXPECT_EQ(afterFrame, afterQuery) << "rendered twice";
        }
        frame();
        EXPECT_EQ(textSpriteId(label), afterFrame);
        label->removeFromParent();
    }
}

TEST_F(LabelTest, ANewLabelRendersWithItsSystemFontAtItsFirstVisit) {
    Label* label = addLabel("Vallorin", 28);
    EXPECT_EQ(label->getSystemFontName(), "Arial");
    EXPECT_EQ(label->getSystemFontSize(), 28.0f);
    EXPECT_EQ(label->getLabelSource(), LabelSource::SystemFont);
    EXPECT_EQ(textSpriteId(label), 0u) << "rendered before it was needed";
    frame();
    EXPECT_NE(textSpriteId(label), 0u);
    EXPECT_EQ(label->getFontDefinition().fontName, "Arial");
    EXPECT_EQ(label->getFontDefinition().fontSize, 28);
    EXPECT_EQ(label->getFontDefinition().hAlignment, TextHAlignment::LEFT);
    label->setTag(7);
    EXPECT_EQ(label->description(), "<Label | Tag = 7, Label = 'Vallorin'>");
}

TEST_F(LabelTest, EmptyTextDrawsNothingAndLinesAreCounted) {
    Label* empty = addLabel("", 30);
    frame();
    EXPECT_EQ(empty->getChildrenCount(), 0u) << "an empty label was rebuilt by its visit";
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);

    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}};
    for (const Case& c : cases) {
        empty->setString(c.text);
        EXPECT_EQ(empty->getStringNumLines(), c.lines) << c.text;
    }
}

// Text that is not UTF-8 is kept as the label's text and logged; the
// platform cannot render it, so the label measures 0 x 0 and draws nothing.
TEST_F(LabelTest, TextThatIsNotUtf8IsLoggedAndDrawsNothing) {
    Label* label = addLabel("ok", 30, 10, 10);
    frame();
    for (const char* bad : {"ab\xC3", "\xFF\xFE", "\xE4\xB8", "\xED\xA0\x80"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
        testing::internal::CaptureStdout();
        label->setString(bad);
        const PixelImage image = frame();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Label: the text is not valid UTF-8"), std::string::npos) << out;
        EXPECT_EQ(label->getString(), bad);
        EXPECT_EQ(label->description(), "<Label | Tag = -1, Label = 'ok'>");
        EXPECT_EQ(label->getContentSize(), Size::ZERO);
        EXPECT_TRUE(regionNear(image, 0, 0, kWidth, kHeight, {0, 0, 0, 255}, 0, "label_not_utf8"));
    }
}

TEST_F(LabelTest, ColourOpacityAndShadowReachTheSprites) {
    Label* label = addLabel("全部", 30, 40, 40);
    label->setColor(Color3B(255, 0, 0));
    label->setOpacity(128);
    label->enableShadow(Color4B(0, 0, 255, 255), Size(6, -6), 9);
    EXPECT_EQ(label->getShadowBlurRadius(), 0);
    const PixelImage image = frame();

    ASSERT_EQ(label->getChildrenCount(), 2u);
    auto* text = dynamic_cast<Sprite*>(label->getChildren().at(0));
    auto* shadow = dynamic_cast<Sprite*>(label->getChildren().at(1));
    ASSERT_TRUE(text && shadow);
    EXPECT_EQ(text->getTexture(), shadow->getTexture());
    // Premultiplied: the colour is scaled by the opacity.
    const Color4B quad = text->getQuad().tl.colors;
    EXPECT_EQ(int(quad.r), 128);
    EXPECT_EQ(int(quad.g), 0);
    EXPECT_EQ(int(quad.a), 128);
    EXPECT_EQ(shadow->getPosition(), Vec2(6, -6));
    // The shadow's own opacity: its colour's alpha times the label's displayed opacity.
    EXPECT_EQ(int(shadow->getDisplayedOpacity()), 128);

    // Blue ink shows beside the text where only the shadow reaches.
    const Size size = label->getContentSize();
    int blueOnly = 0, red = 0;
    for (int y = 34; y < 40 + int(size.height); ++y) {
        for (int x = 40; x < 46 + int(size.width); ++x) {
            const Rgba p = image.at(x, y);
            blueOnly += p.b > 20 && p.r == 0;
            red += p.r > 40;
        }
    }
    EXPECT_GT(blueOnly, 20);
    EXPECT_GT(red, 20);

    label->disableEffect();
    frame();
    EXPECT_EQ(label->getChildrenCount(), 1u);
    EXPECT_FALSE(label->isShadowEnabled());
}

// A label whose colour step takes it out of its parent, which held it
// alone, once: the label is held through its cascade, and its text and
// shadow sprites still get the value.
class LeavingLabel : public Label {
public:
    void updateColor() override {
        Label::updateColor();
        if (leave && getParent()) {
            leave = false;
            removeFromParent();
        }
    }
    bool leave = false;
};

TEST_F(LabelTest, AColourStepThatTakesTheLabelAwayLeavesItsCascadeSound) {
    auto* holder = new lark::Node();
    holder->setCascadeOpacityEnabled(true);
    _scene->addChild(holder);
    holder->release();
    auto* label = new LeavingLabel();
    label->setSystemFontName("Arial");
    label->setSystemFontSize(20);
    label->setString("ab");
    label->enableShadow(Color4B(0, 0, 255, 255), Size(2, -2), 0);
    holder->addChild(label);
    frame(); // the text and shadow sprites are made
    ASSERT_EQ(label->getChildrenCount(), 2u);
    auto* text = label->getChildren().at(0);
    auto* shadow = label->getChildren().at(1);
    const lark::RetainGuard holdText(text);
    const lark::RetainGuard holdShadow(shadow);
    label->leave = true;
    label->release(); // the holder alone holds it now
    label->setOpacity(100);
    EXPECT_EQ(holder->getChildrenCount(), 0u);
    EXPECT_EQ(int(text->getDisplayedOpacity()), 100);
    EXPECT_EQ(int(shadow->getDisplayedOpacity()), 100);
}

// The text sprite leaves out the texture's clear pixels where drawing them
// could not change the picture. Placed off the pixel grid, scaled or turned,
// the label must look exactly as when its whole quad is drawn (forced here by
// an equivalent program state of the sprite's own program), shadow included;
// a blend that replaces the destination still gets the whole quad.
TEST_F(LabelTest, DrawingOnlyTheInkLeavesThePictureAsTheWholeQuad) {
    struct Case {
        const char* name;
        std::function<void(Label*)> place;
    } cases[] = {
        {"between pixels", [](Label* l) { l->setPosition(20.37f, 30.61f); }},
        {"enlarged", [](Label* l) { l->setScale(1.6f); }},
        {"reduced", [](Label* l) { l->setScale(0.55f); }},
        {"turned", [](Label* l) { l->setRotation(30); }},
        {"with a shadow",
         [](Label* l) {
             l->setPosition(10.5f, 20.25f);
             l->enableShadow(Color4B(0, 0, 255, 255), Size(3.5f, -2.5f), 0);
         }},
    };
    lark::GLProgram* program = lark::GLProgramCache::getInstance()->getProgram(
        lark::GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    ASSERT_NE(program, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = addLabel("全部视频", 30, 20, 30);
        label->setColor(Color3B(250, 200, 100));
        c.place(label);
        const PixelImage inkOnly = frame();

        auto* whole = new lark::GLProgramState();
        ASSERT_TRUE(whole->initWithProgram(program));
        for (lark::Node* child : label->getChildren()) {
            child->setGLProgramState(whole);
        }
        whole->release();
        const PixelImage expected = frame();
        for (lark::Node* child : label->getChildren()) {
            EXPECT_EQ(static_cast<Sprite*>(child)->getTextureRect().size, child->getContentSize());
        }
        int differing = 0, ink = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                differing += !lark::test::colorNear(inkOnly.at(x, y), expected.at(x, y), 1);
                ink += expected.at(x, y).r > 0 || expected.at(x, y).b > 0;
            }
        }
        EXPECT_GT(ink, 100);
        EXPECT_EQ(differing, 0);
        if (differing != 0) {
            inkOnly.savePng(lark::test::testOutputDir() + "/label_ink_only.png");
            expected.savePng(lark::test::testOutputDir() + "/label_whole_quad.png");
        }
        label->removeFromParent();
    }

    // Replacing the destination: the clear top row of the label's rectangle
    // turns transparent too.
    Label* label = addLabel("全部", 30, 20, 30);
    label->setBlendFunc({GL_ONE, GL_ZERO});
    const PixelImage image = frame();
    const Size size = label->getContentSize();
    EXPECT_TRUE(regionNear(image, 20, 30 + int(size.height) - 1, int(size.width), 1, {0, 0, 0, 0}, 0,
                           "label_replacing_blend"));
}

// The text and shadow sprites are plain sprites whose texture rect is the
// ink grown by one clear pixel, set in the texture's box: content size and
// position stay those of the whole texture, and the quad lies where the ink
// lies in it. A blend that would clear the destination gets the whole
// texture again; text without ink gets an empty rect.
TEST_F(LabelTest, TheTextSpriteIsASpriteShowingTheInkInItsPlace) {
    struct Case {
        const char* text;
        bool shadow;
    } cases[] = {{"Vallorin", false}, {"全部视频", true}, {" ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* label = addLabel(c.text, 30, 20, 30);
        if (c.shadow) {
            label->enableShadow(Color4B(0, 0, 255, 255), Size(3, -2), 0);
        }
        frame();
        ASSERT_EQ(label->getChildrenCount(), c.shadow ? 2u : 1u);
        for (lark::Node* child : label->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            ASSERT_NE(sprite, nullptr) << child->description();
            lark::Texture2D* texture = sprite->getTexture();
            ASSERT_NE(texture, nullptr);
            const float wide = float(texture->getPixelWidth());
            const float high = float(texture->getPixelHeight());
            EXPECT_EQ(sprite->getContentSize(), Size(wide, high));
            EXPECT_EQ(sprite->getContentSize(), label->getContentSize());
            EXPECT_EQ(sprite->getPosition(), child == label->getChildren().at(0) ? Vec2::ZERO : Vec2(3, -2));

            const lark::Rect ink = texture->getInkRectInPixels();
            lark::Rect expected = lark::Rect::ZERO;
            if (ink.size.width > 0) {
                // Grown by a pixel on each side, within the texture.
                const float left = std::max(ink.getMinX() - 1, 0.0f);
                const float top = std::max(ink.getMinY() - 1, 0.0f);
                const float right = std::min(ink.getMaxX() + 1, wide);
                const float bottom = std::min(ink.getMaxY() + 1, high);
                expected = lark::Rect(left, top, right - left, bottom - top);
                EXPECT_LT(expected.size.width * expected.size.height, wide * high) << "nothing left out";
            }
            EXPECT_EQ(sprite->getTextureRect().origin, expected.origin);
            EXPECT_EQ(sprite->getTextureRect().size, expected.size);
            if (ink.size.width > 0) {
                // Bottom-left corner in node space (y up) and its texel (v down).
                const lark::TexturedQuad& quad = sprite->getQuad();
                EXPECT_EQ(quad.bl.vertices, lark::Vec3(expected.getMinX(), high - expected.getMaxY(), 0));
                EXPECT_EQ(quad.tr.vertices, lark::Vec3(expected.getMaxX(), high - expected.getMinY(), 0));
                EXPECT_FLOAT_EQ(quad.bl.texCoords.u, expected.getMinX() / wide);
                EXPECT_FLOAT_EQ(quad.bl.texCoords.v, expected.getMaxY() / high);
            }
        }

        // A blend that replaces the destination draws the clear pixels too.
        label->setBlendFunc({GL_ONE, GL_ZERO});
        frame();
        for (lark::Node* child : label->getChildren()) {
            auto* sprite = static_cast<Sprite*>(child);
            EXPECT_EQ(sprite->getTextureRect().size, sprite->getContentSize());
            EXPECT_EQ(sprite->getQuad().bl.vertices, lark::Vec3(0, 0, 0));
        }
        label->removeFromParent();
    }
}

TEST_F(LabelTest, OutlineStrokesAndDisableEffectKeepsTheFont) {
    Label* label = addLabel("Vallorin", 30);
    label->enableOutline(Color4B::RED, 0); // below 1: colour only
    EXPECT_EQ(label->getLabelEffect(), lark::LabelEffect::Normal);
    label->enableOutline(Color4B::RED, 3);
    const Size plain = Label::createWithSystemFont("Vallorin", "Arial", 30)->getContentSize();
    const Size outlined = label->getContentSize();
    EXPECT_TRUE(label->getFontDefinition().stroke.enabled);
    EXPECT_EQ(outlined, Size(plain.width + 6, plain.height + 6));

    label->disableEffect();
    EXPECT_EQ(label->getContentSize(), plain);
    EXPECT_FALSE(label->getFontDefinition().stroke.enabled);
    EXPECT_EQ(label->getSystemFontName(), "Arial");
    EXPECT_EQ(label->getSystemFontSize(), 30.0f);
}

// A whole text style given to the label is rendered as it is: its shadow
// becomes the label's own shadow, and the label's text colour no longer
// reaches it (nor makes every frame render it again).
TEST_F(LabelTest, AFixedFontDefinitionIsRenderedAsGiven) {
    Label* label = addLabel("全部", 30);
    TextStyle style;
    style.fontName = "Arial";
    style.fontSize = 40;
    style.fillColor = Color3B(0, 255, 0);
    style.shadow.enabled = true;
    style.shadow.offset = Size(3, -3);
    style.shadow.opacity = 0.5f;
    label->setFontDefinition(style);
    EXPECT_FALSE(label->getFontDefinition().shadow.enabled);
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_EQ(label->getShadowOffset(), Size(3, -3));

    label->setTextColor(Color4B::RED);
    label->setString("全部视频"); // the definition is used at the next rebuild
    frame();
    const uint32_t rendered = textSpriteId(label);
    ASSERT_NE(rendered, 0u);
    EXPECT_EQ(label->getFontDefinition().fontSize, 40);
    EXPECT_EQ(label->getFontDefinition().fillColor, Color3B(0, 255, 0));
    EXPECT_EQ(label->getChildrenCount(), 2u); // text and shadow
    frame();
    EXPECT_EQ(textSpriteId(label), rendered);
}

// Numbers of a style or a size that an int or a byte cannot hold keep to the
// nearest they can be, and a NaN to 0: a shadow's opacity from 0 to 1, a font
// size in whole pixels.
TEST_F(LabelTest, NumbersBeyondTheirRangeKeepToItsBounds) {
    struct OpacityCase {
        float opacity;
        uint8_t shown;
    };
    for (const OpacityCase& c :
         {OpacityCase{2.0f, 255}, OpacityCase{-1.0f, 0}, OpacityCase{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.opacity);
        Label* label = addLabel("全部", 30);
        TextStyle style;
        style.fontName = "Arial";
        style.fontSize = 30;
        style.shadow.enabled = true;
        style.shadow.offset = Size(3, -3);
        style.shadow.opacity = c.opacity;
        style.shadow.blur = 1e30f;
        label->setFontDefinition(style);
        frame();
        ASSERT_EQ(label->getChildrenCount(), 2u); // text and shadow
        for (lark::Node* child : label->getChildren()) {
            if (child->getPosition() == Vec2(3, -3)) {
                EXPECT_EQ(child->getOpacity(), c.shown);
            }
        }
        label->removeFromParent();
    }
    struct SizeCase {
        float size;
        int32_t pixels;
    };
    for (const SizeCase& c :
         {SizeCase{1e10f, INT32_MAX}, SizeCase{-1e10f, INT32_MIN}, SizeCase{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.size);
        Label* label = addLabel("全部", 30);
        label->setSystemFontSize(c.size);
        testing::internal::CaptureStdout();
        frame();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(label->getFontDefinition().fontSize, c.pixels);
        label->removeFromParent();
    }
}

// Glyph-atlas fonts that cannot be had: each setter answers false, logs, and
// puts the label back to the system-font defaults with its text kept.
TEST_F(LabelTest, GlyphAtlasFontsFailCleanly) {
    const std::function<bool(Label*)> setters[] = {
        [](Label* l) { return l->setTTFConfig(lark::TTFConfig("fonts/Marker Felt.ttf", 24)); },
        [](Label* l) { return l->setBMFontFilePath("fonts/title.fnt"); },
        [](Label* l) { return l->setCharMapFile("digits.png", 16, 24, '0'); },
        [](Label* l) { return l->setCharMapTexture(nullptr, 16, 24, '0'); },
        [](Label* l) { return l->setCharMapPlist("digits.plist"); },
    };
    for (const auto& set : setters) {
        Label* label = addLabel("全部", 30);
        label->setTextColor(Color4B::RED);
        frame();
        const uint32_t before = textSpriteId(label);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(set(label));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Label: no font atlas"), std::string::npos);
        EXPECT_EQ(label->getLabelSource(), LabelSource::SystemFont);
        EXPECT_EQ(label->getSystemFontName(), "Helvetica");
        EXPECT_EQ(label->getSystemFontSize(), 12.0f);
        EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
        EXPECT_EQ(label->getString(), "全部");
        EXPECT_EQ(label->getLetter(0), nullptr);
        frame();
        EXPECT_NE(textSpriteId(label), 0u);
        EXPECT_NE(textSpriteId(label), before);
        EXPECT_EQ(label->getFontDefinition().fontName, "Helvetica");
        label->removeFromParent();
    }
}

} // namespace
