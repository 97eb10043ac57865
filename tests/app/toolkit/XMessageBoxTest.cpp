/*
 * Tests message boxes shown as pushed dialogs over a screen with one button, driving them with
 * taps, presses and back keys through the scene fixture's harness. SetUp builds a Screen that
 * counts back keys and carries a button that records touch phases, and every box answer is
 * appended to answers. The show helper creates a box, checks that it joins the scene only after
 * the next frame, then returns it. The tests check that a box answers exactly once, with false
 * when it goes away unanswered, even when the callback throws or retains the dialog. They also
 * check that a box swallows taps meant for the screen below, leaves the back key to that screen,
 * and lays out against the panel picture or a fallback size.
 */
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"

#include "ToolkitFixture.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "platform/FileUtilsLinux.h"
#include "scene/Label.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The singleton is cast to the Linux implementation so tests can point its bundle folder at a
// resource directory.
lark::FileUtilsLinux* files() {
    return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
}

// Converts the middle of the node's local content rectangle to world space, so a tap there hits
// the node whatever its parents' offsets. For example, a 200 x 200 node maps local (100, 100).
lark::Vec2 centreOf(lark::Node* node) {
    const lark::Size& size = node->getContentSize();
    return node->convertToWorldSpace(lark::Vec2(size.width * 0.5f, size.height * 0.5f));
}

// A screen below the dialogs that counts its taps and back keys.
class Screen : public XLayer {
public:
    // makeRef constructs the screen and runs the lambda as its initialiser. The keyboard-off flag
    // is cleared before init so back key events reach onKeyBack.
    static Screen* create() {
        return lark::makeRef<Screen>([](Screen* screen) {
            screen->setKeyboardOff(false);
            return screen->init();
        });
    }
    void onKeyBack() override { ++backKeys; }
    int backKeys = 0;
};

// Message boxes over a screen with one button, with the application's pictures.
class XMessageBoxTest : public vallorin::test::SceneFixture {
public:
    // The bundle folder is set before any picture loads so the panel picture resolves. The button
    // face is 200 x 200 at (320, 700), so a tap at (320, 700) lands on it. The closing frame puts
    // the screen in place before any test taps.
    void SetUp() override {
        SceneFixture::SetUp();
        files()->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
        screen = Screen::create();
        auto* face = lark::Layer::create();
        face->setContentSize(lark::Size(200, 200));
        XMenuLayer* button = XMenuLayer::create(face, nullptr, nullptr, [this](XMenuNode*, XTouchType type) {
            screenPhases.push_back(static_cast<int>(type));
        });
        button->setPosition(320, 700);
        screen->getMenu()->addChild(button);
        scene->addChild(screen);
        harness.frame();
    }
    void TearDown() override {
        // Boxes still open answer while the answers can still be recorded.
        scene->removeAllChildren();
        files()->setBundleFolder("");
    }

    // The callback appends to answers, so each test reads the ordered sequence of answers every
    // box gave.
    XMessageBox* show(const std::string& message = "请选择清晰度") {
        XMessageBox* box =
            XMessageBox::create(message, "高清", "低清", [this](bool answer) { answers.push_back(answer); });
        EXPECT_NE(box, nullptr);
        EXPECT_EQ(XPushDialog::create(box), box);
        EXPECT_EQ(box->getParent(), nullptr) << "added at the next update";
        harness.frame();
        EXPECT_EQ(box->getParent(), scene);
        return box;
    }
    // Only direct children of the scene count, so a box removed from it reads as closed.
    bool onScene(XMessageBox* box) const { return scene->getChildren().contains(box); }

    Screen* screen = nullptr;
    std::vector<int> screenPhases;
    std::vector<bool> answers;
};

TEST_F(XMessageBoxTest, EachButtonAnswersOnceAndClosesTheBox) {
    struct Case {
        const char* name;
        bool confirm;
    };
    for (const Case& c : {Case{"confirm", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the expected vector holds only this case's one answer.
        answers.clear();
        XMessageBox* box = show();
        EXPECT_EQ(box->getLocalZOrder(), 1024);
        const lark::Vec2 at = centreOf(c.confirm ? box->getConfirmItem() : box->getCancelItem());
        // A tap is a press and a release at the item's centre: confirm answers true, cancel
        // answers false.
        tap(at.x, at.y);
        EXPECT_EQ(answers, std::vector<bool>{c.confirm});
        EXPECT_FALSE(onScene(box));
        harness.frame();
        EXPECT_EQ(answers.size(), 1u) << "its destruction reports nothing more";
    }
}

TEST_F(XMessageBoxTest, SlidingOffAButtonAnswersNothingAndKeepsTheBox) {
    XMessageBox* box = show();
    const lark::Vec2 at = centreOf(box->getConfirmItem());
    press(at.x, at.y);
    // Pressing scales the normal node to 1.1 as feedback. Sliding to y = 900, well off the item,
    // must restore 1.0 without answering.
    EXPECT_FLOAT_EQ(static_cast<XMenuLayer*>(box->getConfirmItem())->getNormalNode()->getScale(), 1.1f);
    move(at.x, 900);
    release(at.x, 900);
    harness.frame();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(onScene(box));
    EXPECT_FLOAT_EQ(static_cast<XMenuLayer*>(box->getConfirmItem())->getNormalNode()->getScale(), 1.0f);
}

TEST_F(XMessageBoxTest, WhileOpenTheScreenBelowGetsNoTapAndTheBackKeyLeavesTheBox) {
    tap(320, 700);
    // 0 and 2 are the press and release-inside phases recorded as ints.
    ASSERT_EQ(screenPhases, (std::vector<int>{0, 2})) << "the screen's button works without a box";
    screenPhases.clear();

    XMessageBox* box = show();
    tap(320, 700);
    EXPECT_TRUE(screenPhases.empty()) << "the box swallows the tap";
    // A down and an up make one back key, which the screen below counts even with the box open.
    backKey(true);
    backKey(false);
    harness.frame();
    EXPECT_TRUE(onScene(box)) << "the back key does not close a box";
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(screen->backKeys, 1) << "the screen below decides about its back key";
}

TEST_F(XMessageBoxTest, ABoxDestroyedUnansweredAnswersFalse) {
    XMessageBox* box = show();
    // Nothing else holds the box, so leaving the scene ends it and the false answer arrives
    // without a frame.
    box->removeFromParent();
    EXPECT_EQ(answers, std::vector<bool>{false});

    // Never shown at all: the pool's release is its end.
    XMessageBox::create("?", "是", "否", [this](bool answer) { answers.push_back(answer); });
    // This frame drains the pool that holds the never-shown box, and its release gives the false
    // answer.
    harness.frame();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

// A dialog of the toolkit's own kind: the plain base with its close callback.
class PlainDialog : public XPushDialog {
public:
    // onClose is captured by reference because makeRef runs the initialiser before create returns,
    // while the argument is still alive.
    static PlainDialog* create(std::function<void()> onClose) {
        return lark::makeRef<PlainDialog>(
            [&](PlainDialog* dialog) { return dialog->initWithCloseCallback(std::move(onClose)); });
    }
};

// Every way a dialog goes away unanswered, with a result that holds the
// dialog while it runs (as a call out is written) or one that throws: the
// answer is given once, while the dialog is whole, and a throw reaches
// whoever made it go.
TEST_F(XMessageBoxTest, AnUnansweredDialogAnswersOnceWhileWholeAndAThrowReachesTheCaller) {
    enum class Way { RemovedFromTheScene, SceneReplaced, NeverShown };
    enum class Kind { MessageBox, MessageBoxByItsInitialiser, PlainDialog };
    // HoldsTheDialog retains the dialog inside the callback, so the dialog must still be whole
    // when it answers.
    enum class Result { HoldsTheDialog, Throws };
    struct Case {
        const char* name;
        Kind kind;
        Way way;
        Result result;
    };
    const Case cases[] = {
        {"box removed, result holds it", Kind::MessageBox, Way::RemovedFromTheScene, Result::HoldsTheDialog},
        {"box removed, result throws", Kind::MessageBox, Way::RemovedFromTheScene, Result::Throws},
        {"box's scene replaced, result holds it", Kind::MessageBox, Way::SceneReplaced,
         Result::HoldsTheDialog},
        {"box never shown, result holds it", Kind::MessageBox, Way::NeverShown, Result::HoldsTheDialog},
        {"box never shown, result throws", Kind::MessageBox, Way::NeverShown, Result::Throws},
        {"box made by its initialiser, never shown, result holds it", Kind::MessageBoxByItsInitialiser,
         Way::NeverShown, Result::HoldsTheDialog},
        {"dialog removed, close holds it", Kind::PlainDialog, Way::RemovedFromTheScene,
         Result::HoldsTheDialog},
        {"dialog removed, close throws", Kind::PlainDialog, Way::RemovedFromTheScene, Result::Throws},
        {"dialog's scene replaced, close holds it", Kind::PlainDialog, Way::SceneReplaced,
         Result::HoldsTheDialog},
        {"dialog never shown, close throws", Kind::PlainDialog, Way::NeverShown, Result::Throws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        XPushDialog* dialog = nullptr;
        int calls = 0;
        // dialog is captured by reference so the guard sees the pointer assigned after creation.
        // The guard releases on scope exit, including when the callback throws.
        const auto answered = [&](bool answer) {
            ++calls;
            answers.push_back(answer);
            const lark::RetainGuard held(dialog);
            if (c.result == Result::Throws) {
                throw std::runtime_error("result");
            }
        };
        switch (c.kind) {
        case Kind::MessageBox:
            dialog = XMessageBox::create("?", "是", "否", answered);
            break;
        case Kind::MessageBoxByItsInitialiser:
            // As a subclass is made: its own allocation, then the initialiser.
            dialog = lark::makeRef(new (std::nothrow) XMessageBox(), [&](XMessageBox* box) {
                return box->initWithMessage("?", "是", "否", answered);
            });
            break;
        case Kind::PlainDialog:
            // The close callback takes no argument, so it is wrapped to answer false; answered is
            // copied into the closure.
            dialog = PlainDialog::create([answered] { answered(false); });
            break;
        }
        ASSERT_NE(dialog, nullptr);
        // A dialog that is never shown is left only in the autorelease pool, so the pending frame
        // ends it.
        if (c.way != Way::NeverShown) {
            XPushDialog::create(dialog);
            harness.frame();
            ASSERT_EQ(dialog->getParent(), scene);
        }

        bool thrown = false;
        try {
            switch (c.way) {
            case Way::RemovedFromTheScene:
                dialog->removeFromParent();
                break;
            case Way::SceneReplaced: {
                lark::Scene* next = lark::Scene::create();
                harness.director()->replaceScene(next);
                harness.frame();
                // The fixture follows the live scene so later frames and TearDown act on it rather
                // than on the replaced one.
                scene = next;
                break;
            }
            case Way::NeverShown:
                harness.frame();
                break;
            }
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        // The throw must come out of whichever call ended the dialog: removeFromParent, or the
        // frame that replaced the scene or drained the pool.
        EXPECT_EQ(thrown, c.result == Result::Throws);
        // Two more frames give any delayed second call a chance to show.
        harness.frame();
        harness.frame();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(answers, std::vector<bool>{false});
    }
}

TEST_F(XMessageBoxTest, AResultThatThrowsStillClosesTheBox) {
    XMessageBox* box = XMessageBox::create("?", "是", "否", [this](bool answer) {
        answers.push_back(answer);
        throw std::runtime_error("result");
    });
    XPushDialog::create(box);
    harness.frame();
    ASSERT_TRUE(onScene(box));
    // The guard keeps the pointer valid after the box leaves the scene, so the checks after
    // release can use it.
    const lark::RetainGuard held(box);
    const lark::Vec2 at = centreOf(box->getCancelItem());
    press(at.x, at.y);
    // The answer, and so the throw, happens on release, where the tap completes.
    EXPECT_THROW(release(at.x, at.y), std::runtime_error);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(onScene(box)) << "answered, the box is closed whatever its result did";
    harness.frame();
    EXPECT_EQ(answers, std::vector<bool>{false}) << "and it answers nothing more";
}

TEST_F(XMessageBoxTest, ABoxMadeInsideAnUpdateIsAddedAtTheEndOfThatUpdate) {
    XMessageBox* box = nullptr;
    // The callback runs once with no delay during an update, and the box is created there with no
    // result callback.
    screen->scheduleCallbackOnce(
        [&](float) {
            box = XMessageBox::create("退出？", "确定", "取消", nullptr);
            XPushDialog::create(box);
        },
        0, "later");
    // At most three frames are waited for the scheduled callback to run.
    for (int i = 0; i < 3 && !box; ++i) {
        harness.frame();
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(onScene(box));
    // A null dialog is rejected and returned as null.
    EXPECT_EQ(XPushDialog::create(nullptr), nullptr);
}

// The screen is 640 x 1136, and the panel is centred horizontally and centred vertically within
// the lower quarter of 284. A 500 x 200 picture, for example, would give x = 70 and y = 42.
TEST_F(XMessageBoxTest, ThePanelSitsInTheLowerQuarterWithTheTextsWhereTheyBelong) {
    XMessageBox* box = show("您是否确认退出？");
    XLayer* panel = box->getPanel();
    ASSERT_NE(panel, nullptr);
    auto* picture = lark::Sprite::create("kuangkuang.png");
    ASSERT_NE(picture, nullptr);
    const lark::Size size = picture->getContentSize();
    EXPECT_EQ(panel->getContentSize(), size);
    EXPECT_FLOAT_EQ(panel->getPositionX(), (640 - size.width) * 0.5f);
    EXPECT_FLOAT_EQ(panel->getPositionY(), float((1136 * 0.25 - size.height) * 0.5));

    const lark::Size item = box->getConfirmItem()->getContentSize();
    // Each item is half the panel in both dimensions. The confirm item sits on the left half, the
    // cancel item on the right, and both centres are raised 20.
    EXPECT_EQ(item, lark::Size(size.width * 0.5f, size.height * 0.5f));
    EXPECT_EQ(box->getConfirmItem()->getPosition(), lark::Vec2(item.width * 0.5f, item.height * 0.5f + 20));
    EXPECT_EQ(box->getCancelItem()->getPosition(),
              lark::Vec2(size.width * 0.5f + item.width * 0.5f, item.height * 0.5f + 20));

    // The message hangs 20 below the panel's top edge, centred.
    lark::Label* message = nullptr;
    for (lark::Node* child : panel->getChildren()) {
        for (lark::Node* grandchild : child->getChildren()) {
            // The ternary keeps the first Label found among the panel's grandchildren.
            message = message ? message : dynamic_cast<lark::Label*>(grandchild);
        }
    }
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "您是否确认退出？");
    EXPECT_FLOAT_EQ(message->getPositionX(), size.width * 0.5f);
    // Position plus half the content height is the label's top edge, expected 20 below the panel's
    // top.
    EXPECT_FLOAT_EQ(message->getPositionY() + message->getContentSize().height * 0.5f, size.height - 20);
}

TEST_F(XMessageBoxTest, AMissingPanelPictureIsLoggedAndTheBoxStillAnswers) {
    lark::test::TempFolder empty;
    // The empty folder leaves the panel picture unloadable, so the panel takes the fallback size
    // and has no Sprite child.
    files()->setBundleFolder(empty.path());
    XMessageBox* box = show();
    EXPECT_EQ(box->getPanel()->getContentSize(),
              lark::Size(XMessageBox::kFallbackPanelWidth, XMessageBox::kFallbackPanelHeight));
    for (lark::Node* child : box->getPanel()->getChildren()) {
        EXPECT_EQ(dynamic_cast<lark::Sprite*>(child), nullptr) << "no panel picture";
    }
    const lark::Vec2 at = centreOf(box->getCancelItem());
    tap(at.x, at.y);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

} // namespace
