#include "toolkit/XEditBox.h"

#include "toolkit/XEditBoxDelegate.h"
#include "toolkit/XTextInputField.h"

#include "UserInput.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/Pixels.h"
#include "support/TempFolder.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using lark::test::TempFolder;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::UserInput;

// A plain picture of the given size, written as PNG into the folder.
std::string writePicture(const TempFolder& folder, const std::string& name, int width, int height) {
    std::vector<unsigned char> rgba(size_t(width) * height * 4, 200);
    lark::Image image;
    EXPECT_TRUE(image.initFromRawRGBA(rgba.data(), int64_t(rgba.size()), width, height, 8, false));
    const std::string path = folder / name;
    EXPECT_TRUE(image.writeToFile(path, false));
    return path;
}

struct Changes : XEditBoxDelegate {
    void onTextChanged(XEditBox* box) override { texts.push_back(box->getText()); }
    std::vector<std::string> texts;
};

// A 400 × 60 box centred at (320, 568) on a running scene.
class XEditBoxTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        normal = writePicture(pictures, "normal.png", 400, 60);
        focused = writePicture(pictures, "focused.png", 400, 60);
        box =
            XEditBox::create("输入路段名称", normal, focused, "Arial", lark::Color4B(159, 160, 160, 255), 28);
        box->setPosition(320, 568);
        box->setDelegate(&changes);
        scene = lark::Scene::create();
        scene->addChild(box);
        rig.director()->runWithScene(scene);
        rig.harness().frame();
    }

    std::string shown() const { return box->getTextField()->lark::Label::getString(); }

    ViewRig rig{ViewRigOptions::phone()};
    UserInput user{rig};
    TempFolder pictures;
    std::string normal;
    std::string focused;
    Changes changes;
    XEditBox* box = nullptr;
    lark::Scene* scene = nullptr;
};

TEST_F(XEditBoxTest, TapTypeChineseDeleteAndLeave) {
    EXPECT_EQ(box->getContentSize().width, 400);
    EXPECT_EQ(box->getContentSize().height, 60);
    EXPECT_FALSE(box->getCaret()->isVisible());
    EXPECT_EQ(shown(), "输入路段名称");

    // Typing before the box is focused reaches nothing.
    user.type("x");
    EXPECT_EQ(box->getText(), "");

    user.tap(320, 568);
    ASSERT_TRUE(box->isFocused());
    EXPECT_TRUE(rig.view()->isKeyboardShown());
    EXPECT_TRUE(box->getCaret()->isVisible());
    EXPECT_EQ(shown(), "") << "no placeholder while focused";
    EXPECT_EQ(box->getBackground()->getTexture(), lark::Sprite::create(focused)->getTexture());

    user.type("中关村");
    user.type("路1");
    EXPECT_EQ(box->getText(), "中关村路1");
    EXPECT_EQ(shown(), "中关村路1");
    EXPECT_EQ(changes.texts, (std::vector<std::string>{"中关村", "中关村路1"}));

    rig.harness().frame();
    const float textWidth = box->getTextField()->getContentSize().width;
    EXPECT_GT(textWidth, 100);
    EXPECT_FLOAT_EQ(box->getTextField()->getPositionX(), 0);
    EXPECT_FLOAT_EQ(box->getCaret()->getPositionX(), 3 + textWidth) << "the caret follows the text";

    user.backspace();
    user.backspace();
    EXPECT_EQ(box->getText(), "中关村");
    EXPECT_EQ(changes.texts.back(), "中关村");

    // A touch that starts elsewhere unfocuses; the text stays.
    user.tap(320, 200);
    EXPECT_FALSE(box->isFocused());
    EXPECT_FALSE(rig.view()->isKeyboardShown());
    EXPECT_FALSE(box->getCaret()->isVisible());
    EXPECT_EQ(box->getText(), "中关村");
    EXPECT_EQ(box->getBackground()->getTexture(), lark::Sprite::create(normal)->getTexture());
    user.type("x");
    EXPECT_EQ(box->getText(), "中关村");

    // Emptied while focused, the placeholder comes back once it loses focus.
    user.tap(320, 568);
    user.backspace();
    user.backspace();
    user.backspace();
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(shown(), "");
    const size_t reports = changes.texts.size();
    user.backspace();
    EXPECT_EQ(changes.texts.size(), reports) << "deleting from an empty box reports nothing";
    user.tap(10, 10);
    EXPECT_EQ(shown(), "输入路段名称");
}

TEST_F(XEditBoxTest, ACoveredBoxLetsGoOfTheKeyboard) {
    user.tap(320, 568);
    user.type("中");
    ASSERT_TRUE(rig.view()->isKeyboardShown());
    rig.director()->pushScene(lark::Scene::create());
    rig.harness().frame();
    EXPECT_FALSE(rig.view()->isKeyboardShown());
    EXPECT_FALSE(box->getCaret()->isVisible());
    user.type("x");
    EXPECT_EQ(box->getText(), "中") << "typing on the screen above reaches the box no more";
    rig.director()->popScene();
    rig.harness().frame();
    EXPECT_EQ(box->getText(), "中");
    user.tap(320, 568);
    user.type("国");
    EXPECT_EQ(box->getText(), "中国");
}

TEST_F(XEditBoxTest, ReturnEndsTypingWithoutEnteringALineFeed) {
    user.tap(320, 568);
    user.type("a");
    user.key(SDLK_RETURN);
    user.type("b");
    EXPECT_EQ(box->getText(), "a");
    EXPECT_FALSE(box->isFocused());
    EXPECT_FALSE(box->getCaret()->isVisible());
    EXPECT_FALSE(rig.view()->isKeyboardShown());
}

TEST_F(XEditBoxTest, NumericModeTakesDigitsAndPointsOnly) {
    box->setInputMode(XEditBox::kInputNumeric);
    user.tap(320, 568);
    struct Case {
        const char* typed;
        const char* textAfter;
    };
    const Case cases[] = {{"1", "1"},     {"2", "12"},    {".", "12."},  {"5", "12.5"},
                          {"7a", "12.5"}, {"中", "12.5"}, {"-", "12.5"}, {"08", "12.508"}};
    for (const Case& c : cases) {
        const size_t reports = changes.texts.size();
        user.type(c.typed);
        EXPECT_EQ(box->getText(), c.textAfter) << c.typed;
        EXPECT_EQ(changes.texts.size(), reports + 1) << "a refused insertion still reports: " << c.typed;
    }
    EXPECT_TRUE(XEditBox::isNumeric(""));
    EXPECT_FALSE(XEditBox::isNumeric("1 2"));

    box->setInputMode(7); // any other mode takes nothing
    user.type("9");
    EXPECT_EQ(box->getText(), "12.508");
}

TEST_F(XEditBoxTest, PasswordModeShowsAStarPerByteAndDeletesWholeCharacters) {
    box->setDisplayMode(XEditBox::kDisplayPassword);
    user.tap(320, 568);
    user.type("abc");
    EXPECT_EQ(shown(), "***");
    user.type("路");
    EXPECT_EQ(box->getText(), "abc路");
    EXPECT_EQ(shown(), "******");

    user.backspace();
    EXPECT_EQ(box->getText(), "abc") << "one backspace removes the whole three-byte character";
    EXPECT_EQ(shown(), "***");
    user.type("中文");
    user.backspace();
    user.backspace();
    user.backspace();
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_EQ(shown(), "**");
}

TEST_F(XEditBoxTest, LongTextScrollsLeftAndComesBack) {
    user.tap(320, 568);
    const std::string word = "中关村大街";
    for (int i = 0; i < 4; ++i) {
        user.type(word);
    }
    rig.harness().frame();
    lark::Label* field = box->getTextField();
    const float wL = field->getContentSize().width;
    ASSERT_GT(wL, 400 - 28);
    EXPECT_FLOAT_EQ(field->getPositionX(), 400 - 28 - wL) << "the end stays one font size short of the edge";
    EXPECT_FLOAT_EQ(box->getCaret()->getPositionX(), 3 + 400 - 28);
    EXPECT_LE(box->getCaret()->getPositionX(), 400) << "the caret stays inside";

    for (int i = 0; i < 15; ++i) {
        user.backspace();
    }
    EXPECT_EQ(box->getText(), word);
    EXPECT_FLOAT_EQ(field->getPositionX(), 0);
}

TEST_F(XEditBoxTest, TextIsDrawnOnlyInsideTheBox) {
    // White letters over the black window: a text that scrolled left must not
    // show beside the box. The box spans x 120..520 (design), 60..30 window points.
    box->getTextField()->setTextColor(lark::Color4B::WHITE);
    glClearColor(0, 0, 0, 1);
    user.tap(320, 568);
    for (int i = 0; i < 4; ++i) {
        user.type("中关村大街");
    }
    rig.harness().frame();
    ASSERT_LT(box->getTextField()->getPositionX(), 0) << "the text runs past the left edge";
    lark::test::PixelImage picture = rig.drawAndCapture();
    // Window pixels at scale 0.5: the box is x 60..260, y 269..299 (bottom up).
    int inkBeside = 0;
    int inkInside = 0;
    for (int y = 272; y < 297; ++y) {
        for (int x = 20; x < 58; ++x) {
            inkBeside += picture.at(x, y).r > 60 ? 1 : 0;
        }
        for (int x = 62; x < 250; ++x) {
            inkInside += picture.at(x, y).r > 250 && picture.at(x, y).b > 250 ? 1 : 0;
        }
    }
    if (inkBeside != 0) {
        picture.savePng(std::string(LARK_TEST_OUTPUT_DIR) + "/edit-box-clipping.png");
    }
    EXPECT_EQ(inkBeside, 0) << "text drawn left of the box";
    EXPECT_GT(inkInside, 0) << "the box and its text are drawn";
}

// Insets of 30 and 60 points: the placeholder, the caret and the text stay in
// x 150..460 of the design (the box spans 120..520), scrolled or not.
TEST_F(XEditBoxTest, InsetsKeepTheTextAndTheCaretInsideTheTextArea) {
    box->setTextInsets(30, 60);
    lark::Label* field = box->getTextField();
    EXPECT_FLOAT_EQ(field->getPositionX(), 30) << "the placeholder starts at the inset";
    user.tap(320, 568);
    ASSERT_TRUE(box->isFocused());
    EXPECT_FLOAT_EQ(box->getCaret()->getPositionX(), 30 + 3) << "the caret starts at the inset, not the edge";

    user.type("中关村");
    rig.harness().frame();
    EXPECT_FLOAT_EQ(field->getPositionX(), 30);
    EXPECT_FLOAT_EQ(box->getCaret()->getPositionX(), 30 + 3 + field->getContentSize().width);

    // Long: the end stays one font size short of the area's right end.
    for (int i = 0; i < 4; ++i) {
        user.type("中关村大街");
    }
    rig.harness().frame();
    const float wL = field->getContentSize().width;
    EXPECT_FLOAT_EQ(field->getPositionX() + wL, 400 - 60 - 28);
    EXPECT_LE(box->getCaret()->getPositionX() + box->getCaret()->getContentSize().width, 400 - 60);

    // White text over the grey box: drawn only inside x 150..460 (window
    // pixels 75..230 at scale 0.5; the box's rows 269..299, bottom up).
    field->setTextColor(lark::Color4B::WHITE);
    box->getCaret()->setVisible(false);
    const lark::test::PixelImage picture = rig.drawAndCapture();
    int outside = 0;
    int inside = 0;
    for (int y = 272; y < 297; ++y) {
        for (int x = 60; x < 260; ++x) {
            const lark::test::Rgba c = picture.at(x, y);
            if (c.r > 250 && c.g > 250 && c.b > 250) {
                (x < 75 || x >= 230 ? outside : inside) += 1;
            }
        }
    }
    if (outside != 0) {
        picture.savePng(std::string(LARK_TEST_OUTPUT_DIR) + "/edit-box-insets.png");
    }
    EXPECT_EQ(outside, 0) << "text drawn on the insets";
    EXPECT_GT(inside, 0);

    // Emptied, the text comes back to the inset.
    for (int i = 0; i < 23; ++i) {
        user.backspace();
    }
    EXPECT_EQ(box->getText(), "");
    EXPECT_FLOAT_EQ(field->getPositionX(), 30);
    EXPECT_FLOAT_EQ(box->getCaret()->getPositionX(), 33);
}

// What a key costs the field: the characters its label lays out and the
// pixels of the texture they are drawn into.
struct KeyWork {
    size_t characters = 0;
    int64_t pixels = 0;
};

KeyWork workOf(XTextInputField* field) {
    KeyWork work;
    for (char byte : field->lark::Label::getString()) {
        work.characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    for (lark::Node* child : field->getChildren()) {
        if (auto* sprite = dynamic_cast<lark::Sprite*>(child); sprite && sprite->getTexture()) {
            work.pixels +=
                int64_t(sprite->getTexture()->getPixelWidth()) * sprite->getTexture()->getPixelHeight();
        }
    }
    return work;
}

// A key typed into a text of 100 characters or of 2,000 lays out and draws
// the same: the end of the text that fills the text area from its left
// edge, no texture wider than the area and a character, whatever the length.
TEST_F(XEditBoxTest, AKeyLaysOutAndDrawsOnlyTheEndShownAtAnyLength) {
    box->setTextInsets(30, 60);
    const float area = 400 - 30 - 60;
    user.tap(320, 568);
    ASSERT_TRUE(box->isFocused());
    XTextInputField* field = box->getTextField();
    const std::string pattern = "中关村大街";
    size_t characters = 0;
    std::vector<KeyWork> works;
    for (size_t length : {100, 1000, 2000}) {
        for (; characters + 10 < length; characters += 10) {
            user.type(pattern + pattern); // ten characters a key, as an input method gives them
        }
        user.type("路");
        characters += 1;
        rig.harness().frame();
        ASSERT_EQ(box->getText().size(), characters * 3);
        const std::string shown = field->lark::Label::getString();
        EXPECT_EQ(box->getText().compare(box->getText().size() - shown.size(), shown.size(), shown), 0)
            << "the end of the text is shown";
        EXPECT_LE(field->getPositionX(), box->getLeftInset()) << "the area is filled from its left edge";
        EXPECT_FLOAT_EQ(field->getPositionX() + field->getContentSize().width, 400 - 60 - 28);
        works.push_back(workOf(field));
        EXPECT_LE(works.back().characters, 2 + size_t(area / 28)) << length;
        EXPECT_LE(field->getContentSize().width, area + 28) << length;
        EXPECT_GT(works.back().pixels, 0) << length;
    }
    for (const KeyWork& work : works) {
        EXPECT_EQ(work.characters, works.front().characters);
        EXPECT_EQ(work.pixels, works.front().pixels);
    }
    // Back to a short text: the whole of it, from the area's left edge.
    while (box->getText().size() > pattern.size()) {
        user.backspace();
    }
    EXPECT_EQ(box->getText(), "中关村大街");
    EXPECT_EQ(shown(), "中关村大街");
    EXPECT_FLOAT_EQ(field->getPositionX(), 30);
}

// A key's work is bounded by what the box can show, whatever the characters:
// in a text of 10 characters the field measures them all, once; in one of
// 1,000 or of 5,000 characters that have no width (U+200B and its kin,
// combining marks, control characters) or little, it measures and lays out
// the same ends, never more than one character a pixel across the box (the
// ends it tries grow to that many), and shows the end of the text.
TEST_F(XEditBoxTest, AKeysWorkIsBoundedByTheBoxWhateverTheCharacters) {
    struct Kind {
        const char* name;
        std::vector<std::string> characters; // the text repeats them in turn
    };
    const Kind kinds[] = {
        {"U+200B zero width space", {"\u200b"}},
        {"U+200D zero width joiner", {"\u200d"}},
        {"U+FEFF zero width no-break space", {"\ufeff"}},
        {"U+0301 combining marks alone", {"\u0301"}},
        {"U+0007 control characters", {"\x07"}},
        {"a mix without width", {"\u200b", "\u0301", "\x01", "\u2060"}},
        {"letters under zero-width characters and marks", {"a", "\u200b", "\u0301", "\u0308"}},
    };
    const size_t pixels = 400; // the box's text area at scale 1
    scene->removeChild(box);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<uint64_t> measured;
        std::vector<std::string> ends;
        for (const size_t length : {size_t(10), size_t(1000), size_t(5000)}) {
            SCOPED_TRACE(std::to_string(length) + " characters");
            XEditBox* typed =
                XEditBox::create("", normal, focused, "Arial", lark::Color4B(159, 160, 160, 255), 28);
            typed->setPosition(320, 568);
            scene->addChild(typed);
            rig.harness().frame();
            user.tap(320, 568);
            ASSERT_TRUE(typed->isFocused());
            std::string text;
            for (size_t i = 0; i + 1 < length; ++i) {
                text += kind.characters[i % kind.characters.size()];
            }
            typed->insertText(text); // as an input method may hand it over at once
            XTextInputField* field = typed->getTextField();
            const uint64_t before = field->getCharactersMeasured();
            const std::string key = kind.characters[(length - 1) % kind.characters.size()];
            user.type(key);
            ASSERT_EQ(typed->getText(), text + key);
            measured.push_back(field->getCharactersMeasured() - before);
            const std::string shown = field->lark::Label::getString();
            EXPECT_EQ(typed->getText().compare(typed->getText().size() - shown.size(), shown.size(), shown),
                      0)
                << "the end of the text is shown";
            ends.push_back(shown);
            rig.harness().frame();
            EXPECT_LE(workOf(field).characters, pixels);
            typed->removeFromParent();
        }
        EXPECT_EQ(measured[0], 10u) << "a short text is measured whole, once";
        EXPECT_EQ(measured[1], measured[2]) << "the work grows with the text";
        EXPECT_TRUE(ends[1] == ends[2]) << "another end is shown of a longer text";
        EXPECT_LE(measured[2], 3 * pixels);
    }
}

TEST(XEditBoxSize, ALowOrMissingBackgroundStillGivesA54HighBox) {
    ViewRig rig(ViewRigOptions::phone());
    ASSERT_TRUE(rig.valid());
    TempFolder pictures;
    const std::string low = writePicture(pictures, "low.png", 300, 20);
    XEditBox* lowBox = XEditBox::create("", low, "", "Arial", lark::Color4B::WHITE, 28);
    EXPECT_EQ(lowBox->getContentSize().width, 300);
    EXPECT_EQ(lowBox->getContentSize().height, 54);

    XEditBox* bare = XEditBox::create("", "", "", "Arial", lark::Color4B::WHITE, 28);
    EXPECT_EQ(bare->getContentSize().width, 0);
    EXPECT_EQ(bare->getContentSize().height, 54);

    XEditBox* missing = XEditBox::create("", "no-such-picture.png", "", "Arial", lark::Color4B::WHITE, 28);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getContentSize().height, 54);
}

} // namespace
