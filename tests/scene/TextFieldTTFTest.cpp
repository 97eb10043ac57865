/*
 * Tests a text field driven both directly and through the IME dispatcher, in a fixture that gives
 * the director a view recording keyboard open and close requests and adds a field with a
 * placeholder to the running scene. The Watcher delegate records every insert and backspace it is
 * asked about and answers from its flags, so each test can veto attach, detach, insert or delete.
 * shown() reads what the label draws (placeholder, text or bullets), while getString() reads the
 * typed text. The order of steps matters: a delegate is set before attaching and cleared before
 * the fixture's field outlives the local Watcher.
 */
#include "scene/TextFieldTTF.h"

#include "scene/IMEDispatcher.h"
#include "scene/LabelRig.h"
#include "scene/TextFieldDelegate.h"

#include <string>
#include <vector>

namespace {

using lark::Color3B;
using lark::Color4B;
using lark::IMEDispatcher;
using lark::Label;
using lark::TextFieldTTF;

// Expected once per byte of typed text under secure entry, so "中", three bytes, expects three of
// it.
const std::string kBullet = "\xE2\x80\xA2";

// A GL view that records the keyboard's state changes.
class KeyboardView : public lark::test::FakeGLView {
public:
    KeyboardView() : FakeGLView(nullptr, 320, 160) {}
    // Keeps every request in order, true for open and false for close; tests clear it when only
    // later requests count.
    void setIMEKeyboardState(bool open) override { states.push_back(open); }
    std::vector<bool> states;
};

// A delegate that records the questions and refuses what it is told to.
class Watcher : public lark::TextFieldDelegate {
public:
    // A true answer is a veto here: with refuseAttach set, attachWithIME returns false and the
    // keyboard is never asked to open.
    bool onTextFieldAttach(TextFieldTTF*) override { return refuseAttach; }
    bool onTextFieldDetach(TextFieldTTF*) override { return refuseDetach; }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) override {
        inserts.push_back(std::string(text, length));
        // A lone line feed is answered with takeLineFeed and any other text with refuseInsert;
        // dispatching "ab\ncd" asks about "ab" and then "\n".
        return std::string(text, length) == "\n" ? takeLineFeed : refuseInsert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF* field, const char* deleted, size_t length) override {
        // The characters handed are the last of the field's text (in a copy
        // of it, which a change of the text leaves alone).
        deletes.push_back(std::string(deleted, length));
        const std::string& text = field->getString();
        // Checks that the handed bytes are the tail of the field's current text: for "a全" and
        // three bytes, it compares from offset 1.
        insideText =
            text.size() >= length && text.compare(text.size() - length, length, deleted, length) == 0;
        return refuseDelete;
    }

    bool refuseAttach = false, refuseDetach = false, refuseInsert = false, refuseDelete = false;
    bool takeLineFeed = false;
    bool insideText = false;
    std::vector<std::string> inserts, deletes;
};

class TextFieldTTFTest : public lark::test::LabelRig {
protected:
    void SetUp() override {
        LabelRig::SetUp();
        _view = new KeyboardView();
        _director->setGLView(_view);
        // Released right after the director takes it, so _view stays valid only while the director
        // keeps the view.
        _view->release();
        _field = TextFieldTTF::create("输入路段名称", "Arial", 28);
        ASSERT_NE(_field, nullptr);
        _scene->addChild(_field);
    }

    // What the field shows: the label's own string and colour.
    std::string shown() const { return _field->Label::getString(); }
    Color4B shownColour() const { return _field->getTextColor(); }

    KeyboardView* _view = nullptr;
    TextFieldTTF* _field = nullptr;
};

TEST_F(TextFieldTTFTest, TypingAndBackspaceWorkOnWholeCharacters) {
    const Color4B placeholderColour(127, 127, 127, 255);
    EXPECT_EQ(shown(), "输入路段名称");
    EXPECT_EQ(shownColour(), placeholderColour);
    EXPECT_EQ(_field->getString(), "");

    _field->setTextColor(Color4B::RED); // the placeholder keeps its colour
    EXPECT_EQ(shownColour(), placeholderColour);

    _field->insertText("ab", 2);
    _field->insertText("中文", 6);
    _field->insertText("\xC3\xA9", 2); // é
    EXPECT_EQ(_field->getString(), "ab中文\xC3\xA9");
    EXPECT_EQ(shown(), "ab中文\xC3\xA9");
    EXPECT_EQ(shownColour(), Color4B::RED);
    // Characters, not bytes: 2 + 2 + 1 = 5, while the bytes are 2 + 6 + 2 = 10.
    EXPECT_EQ(_field->getCharCount(), 5);

    // Each backspace takes one whole character: first the two bytes of é, then each three-byte
    // character.
    const char* const afterEachBackspace[] = {"ab中文", "ab中", "ab", "a"};
    for (const char* expected : afterEachBackspace) {
        _field->deleteBackward();
        EXPECT_EQ(_field->getString(), expected);
        EXPECT_EQ(shown(), expected);
    }
    EXPECT_EQ(_field->getCharCount(), 1);

    // The last character goes: the placeholder shows again in its colour.
    _field->deleteBackward();
    EXPECT_EQ(_field->getString(), "");
    EXPECT_EQ(_field->getCharCount(), 0);
    EXPECT_EQ(shown(), "输入路段名称");
    EXPECT_EQ(shownColour(), placeholderColour);

    // Nothing to delete: nothing happens and the delegate is not asked.
    Watcher watcher;
    _field->setDelegate(&watcher);
    _field->deleteBackward();
    EXPECT_TRUE(watcher.deletes.empty());
    _field->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, SecureEntryShowsOneBulletPerByte) {
    struct Case {
        const char* typed;
        int bullets;
    } cases[] = {{"abc", 3}, {"中", 3}, {"a中", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Off first, so shown() equals the typed text before the bullets replace it.
        _field->setSecureTextEntry(false);
        _field->setString(c.typed);
        EXPECT_EQ(shown(), c.typed);
        _field->setSecureTextEntry(true);
        std::string bullets;
        for (int i = 0; i < c.bullets; ++i) {
            bullets += kBullet;
        }
        EXPECT_EQ(shown(), bullets);
        EXPECT_EQ(_field->getString(), c.typed);
        EXPECT_EQ(_field->getContentText(), c.typed);
    }
    // Bullets are drawn as text: the field has ink and a size.
    _director->mainLoop();
    EXPECT_GT(_field->getContentSize().width, 0);
}

TEST_F(TextFieldTTFTest, ALineFeedEndsTheInputUnlessTheDelegateTakesIt) {
    struct Case {
        const char* name;
        bool takeLineFeed;
        bool refuseInsert;
        const char* text;
        // Whether the field still takes text after the dispatch; asked is the sequence of inserts
        // the delegate saw.
        bool attachedAfter;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"line feed detaches", false, false, "ab", false, {"ab", "\n"}},
        {"delegate takes the line feed", true, false, "ab", true, {"ab", "\n"}},
        {"delegate refuses the text", false, true, "", true, {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _field->setString("");
        Watcher watcher;
        watcher.takeLineFeed = c.takeLineFeed;
        watcher.refuseInsert = c.refuseInsert;
        _field->setDelegate(&watcher);
        ASSERT_TRUE(_field->attachWithIME());
        // Cleared after attaching, so only a close caused by the line feed is counted.
        _view->states.clear();

        IMEDispatcher::getInstance()->dispatchInsertText("ab\ncd", 5);
        EXPECT_EQ(_field->getString(), c.text);
        EXPECT_EQ(watcher.inserts, c.asked);
        // Attached or not: only an attached field takes more text.
        _field->setDelegate(nullptr);
        // With no delegate nothing vetoes "z"; it lands only if the field is still attached.
        IMEDispatcher::getInstance()->dispatchInsertText("z", 1);
        EXPECT_EQ(_field->getString().find('z') != std::string::npos, c.attachedAfter);
        // A line feed that ends the input closes the keyboard exactly once.
        EXPECT_EQ(_view->states, c.attachedAfter ? std::vector<bool>{} : std::vector<bool>{false});
        _field->detachWithIME();
    }
}

TEST_F(TextFieldTTFTest, TheKeyboardFollowsAttachAndDetachAndTheDelegatesVetoes) {
    Watcher watcher;
    _field->setDelegate(&watcher);

    watcher.refuseAttach = true;
    EXPECT_FALSE(_field->attachWithIME());
    EXPECT_TRUE(_view->states.empty());

    watcher.refuseAttach = false;
    EXPECT_TRUE(_field->attachWithIME());
    EXPECT_EQ(_view->states, std::vector<bool>{true});

    watcher.refuseDetach = true;
    // A vetoed detach leaves the keyboard open, so no close request is recorded.
    EXPECT_FALSE(_field->detachWithIME());
    EXPECT_EQ(_view->states, std::vector<bool>{true});

    // Backspaces reach the delegate with the character inside the text; a
    // refusal keeps it.
    _field->setString("a全");
    watcher.refuseDelete = true;
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
    EXPECT_EQ(watcher.deletes, std::vector<std::string>{"全"});
    EXPECT_TRUE(watcher.insideText);
    EXPECT_EQ(_field->getString(), "a全");

    watcher.refuseDetach = false;
    EXPECT_TRUE(_field->detachWithIME());
    EXPECT_EQ(_view->states, (std::vector<bool>{true, false}));
    // Detaching twice records no second close; states stays at two entries.
    EXPECT_FALSE(_field->detachWithIME()); // not attached any more
    EXPECT_EQ(_view->states.size(), 2u);
    _field->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, PlaceholderAndItsColourShowOnlyWhileThereIsNoText) {
    _field->setPlaceholderColor3B(Color3B(10, 20, 30));
    // A colour given without alpha is shown with alpha 255.
    EXPECT_EQ(shownColour(), Color4B(10, 20, 30, 255));
    _field->setPlaceholder("搜索");
    EXPECT_EQ(shown(), "搜索");

    _field->setString("x");
    _field->setPlaceholderColor(Color4B(1, 2, 3, 4));
    _field->setPlaceholder("另一个");
    EXPECT_EQ(shown(), "x");
    // With text present the shown colour is the text colour, white here because this test never
    // sets one.
    EXPECT_EQ(shownColour(), Color4B::WHITE);
    EXPECT_EQ(_field->getPlaceholder(), "另一个");
    EXPECT_EQ(_field->getPlaceholderColor(), Color4B(1, 2, 3, 4));

    _field->setString("");
    EXPECT_EQ(shown(), "另一个");
    EXPECT_EQ(shownColour(), Color4B(1, 2, 3, 4));
}

// Bytes that are not UTF-8 are taken as typed; backspace never reaches
// before the start of the text, and the field draws without reading past it.
TEST_F(TextFieldTTFTest, BytesThatAreNotUtf8NeitherCrashNorOverrun) {
    struct Case {
        std::string typed;
        std::vector<std::string> afterEachBackspace;
    };
    // Each list gives the text after each backspace; for "a" and five 0x80 bytes the first leaves
    // "a\x80", and a backspace on empty text leaves "".
    const Case cases[] = {
        {"\x80\x80", {""}},
        {"a\xFF", {"a", ""}},
        {"a\x80\x80\x80\x80\x80", {"a\x80", "", ""}},
        {"\xE4\xB8", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.typed));
        _field->setString("");
        // Stdout is captured around the insert and a drawn frame, so the warning printed for
        // invalid text can be found.
        testing::internal::CaptureStdout();
        _field->insertText(c.typed.data(), c.typed.size());
        _director->mainLoop();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not valid UTF-8"), std::string::npos);
        EXPECT_EQ(_field->getString(), c.typed);
        for (const std::string& expected : c.afterEachBackspace) {
            _field->deleteBackward();
            EXPECT_EQ(_field->getString(), expected);
        }
        // A second frame draws the emptied field, which must show the placeholder again.
        _director->mainLoop();
        EXPECT_EQ(shown(), "输入路段名称");
    }
}

} // namespace
