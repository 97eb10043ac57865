// Callbacks that free or change their caller: the toolkit's menus, dialogs,
// scroll view rows, edit box and the region picker call out to callbacks and
// delegates from their own handlers, and the callback removes, frees, hides,
// disables or replaces what called it. Driven as a user drives them: touches
// through the GL view's touch entry points (a second finger for a nested
// touch), text through SDL's text input, frames through the director.

#include "screens/SelectPlaceInfoView.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XEditBoxDelegate.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"
#include "toolkit/XScrollView.h"

#include "MainScreenDriver.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "platform/FileUtilsLinux.h"
#include "scene/IMEDelegate.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "support/Seeds.h"
#include "toolkit/XDrawNode.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The seeds of the randomized run and the one in progress, told when a
// sanitizer stops the program (it does so before any test could report it).
lark::test::Seeds seedsPlayed;
uint64_t seedInProgress = 0;

} // namespace

extern "C" __attribute__((visibility("default"), used)) void __asan_on_error() {
    if (seedInProgress) {
        std::fprintf(stderr, "ToolkitCallOuts: stopped in seed %llu; replay it with\n  %s\n",
                     static_cast<unsigned long long>(seedInProgress),
                     seedsPlayed.replayFromBatch(seedInProgress).c_str());
    }
}

namespace {

using lark::test::ViewRig;
using vallorin::test::nodesOf;
using vallorin::test::UserInput;
using vallorin::test::worldCentre;

lark::FileUtilsLinux* files() {
    return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
}

// The objects the tests make, alive between their construction and their
// destruction: what is left after a screen is torn down has leaked.
std::set<const lark::Ref*>& alive() {
    static std::set<const lark::Ref*> objects;
    return objects;
}

std::function<void(const lark::Ref*)>& onDestroyed() {
    static std::function<void(const lark::Ref*)> hook;
    return hook;
}

template <typename Base> class Tracked : public Base {
public:
    Tracked() { alive().insert(this); }
    ~Tracked() override {
        alive().erase(this);
        if (onDestroyed()) {
            onDestroyed()(this);
        }
    }
};

XLayer* makeLayer() {
    return lark::makeRef(new (std::nothrow) Tracked<XLayer>(), [](XLayer* layer) { return layer->init(); });
}

// A 100 x 100 (or w x h) button made of a plain coloured layer.
XMenuLayer* makeButton(const XMenuNode::Callback& callback, float width = 100, float height = 100) {
    lark::Node* face = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), width, height);
    return lark::makeRef(new (std::nothrow) Tracked<XMenuLayer>(), [&](XMenuLayer* item) {
        return item->initWithLayers(face, nullptr, nullptr, callback);
    });
}

XMenuSprite* makeImageButton(const XMenuNode::Callback& callback) {
    return lark::makeRef(new (std::nothrow) Tracked<XMenuSprite>(), [&](XMenuSprite* item) {
        return item->initWithImages("jiantou.png", "", "", callback);
    });
}

// Whether an item shows its pressed look: grown, dimmed or swapped while enabled.
bool looksPressed(XMenuNode* item) {
    if (auto* layer = dynamic_cast<XMenuLayer*>(item)) {
        if (layer->getNormalNode() && layer->getNormalNode()->getScale() != 1.0f) {
            return true;
        }
        if (layer->isEnabled() && layer->getSelectedNode() && layer->getSelectedNode()->isVisible()) {
            return true;
        }
    } else if (auto* sprite = dynamic_cast<XMenuSprite*>(item)) {
        if (sprite->getPicture() && sprite->getPicture()->getScale() != 1.0f) {
            return true;
        }
    }
    return item->isEnabled() && item->getTouchEffect() == XMenuNode::kEffectOverlay && item->getOverlay() &&
           item->getOverlay()->isVisible();
}

// The application's pictures on a platform view of 160 x 284 points showing
// the 640 x 1136 design, fingers put down through the GL view.
class Stage {
public:
    Stage() {
        files()->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
        rig.director()->runWithScene(lark::Scene::create());
        rig.harness().frame();
    }
    ~Stage() { files()->setBundleFolder(""); }

    lark::Scene* scene() const { return rig.director()->getRunningScene(); }
    void frame() { rig.harness().frame(); }

    void finger(void (lark::GLView::*entry)(int, intptr_t[], float[], float[]), intptr_t id,
                const lark::Vec2& at) {
        lark::GLView* view = rig.director()->getGLView();
        const lark::Rect& port = view->getViewportRect();
        const float height = rig.director()->getWinSize().height;
        float x = at.x * view->getScaleX() + port.origin.x;
        float y = (height - at.y) * view->getScaleY() + port.origin.y;
        (view->*entry)(1, &id, &x, &y);
    }
    void press(const lark::Vec2& at, intptr_t id = 0) { finger(&lark::GLView::handleTouchesBegin, id, at); }
    void move(const lark::Vec2& at, intptr_t id = 0) { finger(&lark::GLView::handleTouchesMove, id, at); }
    void release(const lark::Vec2& at, intptr_t id = 0) { finger(&lark::GLView::handleTouchesEnd, id, at); }
    void cancel(const lark::Vec2& at, intptr_t id = 0) { finger(&lark::GLView::handleTouchesCancel, id, at); }
    void tap(const lark::Vec2& at, intptr_t id = 0) {
        press(at, id);
        release(at, id);
    }

    ViewRig rig;
    UserInput user{rig};
};

// ---------------------------------------------------------------------------
// The cases, one a row: each failed on the code before the call-out rule.

// A screen with two buttons, "a" centred at (150, 150) and "b" at (250, 150),
// whose reports are journaled as "a:0"; a hook keyed the same way runs inside
// the report, as the screen's own callback would.
struct Buttons {
    explicit Buttons(Stage& stage) : stage(stage) {
        screen = makeLayer();
        stage.scene()->addChild(screen);
        a = add("a", 150);
        b = add("b", 250);
        stage.frame();
    }
    XMenuLayer* add(const std::string& name, float x) {
        XMenuLayer* item = makeButton([this, name](XMenuNode*, XTouchType type) {
            const std::string key = name + ":" + std::to_string(static_cast<int>(type));
            journal.push_back(key);
            if (const auto hook = hooks.find(key); hook != hooks.end()) {
                hook->second();
            }
        });
        item->setPosition(x, 150);
        screen->getMenu()->addChild(item);
        return item;
    }
    void slideFromAToB() {
        stage.press({150, 150});
        stage.move({250, 150});
        stage.release({250, 150});
    }

    Stage& stage;
    XLayer* screen = nullptr;
    XMenuLayer* a = nullptr;
    XMenuLayer* b = nullptr;
    std::vector<std::string> journal;
    std::map<std::string, std::function<void()>> hooks;
};

// A region picker with three rows on the screen, its callbacks given by the case.
struct Picker {
    explicit Picker(Stage& stage) : stage(stage) {
        picker = SelectPlaceInfoView::create();
        picker->setIgnoreAnchorPointForPosition(false);
        picker->setContentSize(lark::Size(254, 500));
        picker->setAnchorPoint(lark::Vec2(0, 1));
        picker->setPosition(10, 900);
        stage.scene()->addChild(picker, 10);
        picker->setData({"全部", "东城区", "西城区"});
        stage.frame();
    }
    lark::Vec2 row(int tag) const {
        for (XMenuNode* item : nodesOf<XMenuNode>(picker)) {
            if (item->getTag() == tag) {
                return worldCentre(item);
            }
        }
        ADD_FAILURE() << "no row tagged " << tag;
        return {};
    }

    Stage& stage;
    SelectPlaceInfoView* picker = nullptr;
    std::vector<std::string> journal;
};

// An edit box on the screen, and a listener of the keyboard's notifications
// (as any text field is) that takes the box off the screen when it hears the
// keyboard show or hide, as a screen that makes room for the keyboard might.
struct TypingBox : lark::IMEDelegate, XEditBoxDelegate {
    explicit TypingBox(Stage& stage) : stage(stage) {
        box = lark::makeRef(new (std::nothrow) Tracked<XEditBox>(), [](XEditBox* made) {
            return made->init("输入路段名称", "search.png", "", "Arial", lark::Color4B(159, 160, 160, 255),
                              28);
        });
        box->setPosition(320, 520);
        box->setDelegate(this);
        stage.scene()->addChild(box);
        stage.frame();
    }
    void keyboardDidShow(lark::KeyboardNotificationInfo&) override { heard("keyboard shown", removeOnShow); }
    void keyboardDidHide(lark::KeyboardNotificationInfo&) override { heard("keyboard hidden", removeOnHide); }
    void heard(const std::string& what, bool remove) {
        journal.push_back(what);
        if (remove && box && box->getParent()) {
            box->removeFromParent();
            box = nullptr;
        }
    }
    void onTextChanged(XEditBox* changed) override { journal.push_back("text " + changed->getText()); }

    Stage& stage;
    XEditBox* box = nullptr;
    bool removeOnShow = false;
    bool removeOnHide = false;
    std::vector<std::string> journal;
};

struct Case {
    const char* id;
    std::function<std::vector<std::string>(Stage&)> run; // answers the journal
    std::vector<std::string> journal;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.id;
}

std::vector<Case> cases() {
    return {
        {"LeftReportClosesTheScreenUnderTheFinger",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:3"] = [&buttons] { buttons.screen->removeFromParent(); };
             buttons.slideFromAToB();
             stage.frame();
             EXPECT_TRUE(nodesOf<XMenuNode>(stage.scene()).empty()) << "the screen is gone";
             return buttons.journal;
         },
         {"a:0", "a:3"}},
        {"LeftReportRemovesTheNeighbourUnderTheFinger",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:3"] = [&buttons] { buttons.b->removeFromParent(); };
             buttons.slideFromAToB();
             return buttons.journal;
         },
         {"a:0", "a:3"}},
        {"LeftReportDisablesTheNeighbourUnderTheFinger",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:3"] = [&buttons] { buttons.b->setEnabled(false); };
             buttons.slideFromAToB();
             return buttons.journal;
         },
         {"a:0", "a:3"}},
        {"PressReportDisablesItsItem",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:0"] = [&buttons] { buttons.a->setEnabled(false); };
             stage.tap({150, 150});
             return buttons.journal;
         },
         {"a:0"}},
        {"PressReportHidesItsItem",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:0"] = [&buttons] { buttons.a->setVisible(false); };
             stage.tap({150, 150});
             return buttons.journal;
         },
         {"a:0", "a:3"}},
        {"PressReportHidesTheScreen",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:0"] = [&buttons] { buttons.screen->setVisible(false); };
             stage.tap({150, 150});
             return buttons.journal;
         },
         {"a:0", "a:3"}},
        {"PressReportSwitchesTheMenusOffAndTheFingerSlidesOn",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:0"] = [&buttons] { buttons.screen->setActivity(false); };
             buttons.slideFromAToB();
             return buttons.journal;
         },
         {"a:0"}},
        {"PressReportTapsTheNeighbourWithASecondFinger",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.hooks["a:0"] = [&stage] { stage.tap({250, 150}, 1); };
             stage.tap({150, 150});
             return buttons.journal;
         },
         {"a:0", "a:3", "b:0", "b:2"}},
        {"SecondFingerTakesOverWhileTheLeftReportPressesAThirdItem",
         [](Stage& stage) {
             Buttons buttons(stage);
             buttons.add("c", 350);
             stage.frame();
             buttons.hooks["a:3"] = [&stage] { stage.press({350, 150}, 2); };
             stage.press({150, 150}, 0);
             stage.press({250, 150}, 1);
             stage.release({250, 150}, 1);
             stage.release({350, 150}, 2);
             stage.release({150, 150}, 0);
             return buttons.journal;
         },
         {"a:0", "a:3", "c:0", "c:2"}},
        {"PickerChoiceReplacesItsOwnCallback",
         [](Stage& stage) {
             Picker picker(stage);
             const std::string region = "a choice that outlives its callback";
             SelectPlaceInfoView* view = picker.picker;
             view->selectCallback = [view, &picker, region](int tag) {
                 view->selectCallback = [](int) {};
                 picker.journal.push_back("chosen " + std::to_string(tag) + " " + region);
             };
             stage.tap(picker.row(1));
             return picker.journal;
         },
         {"chosen 1 a choice that outlives its callback"}},
        {"PickerCloseReplacesItsOwnCallback",
         [](Stage& stage) {
             Picker picker(stage);
             const std::string why = "closed by a touch outside";
             SelectPlaceInfoView* view = picker.picker;
             view->closeCallback = [view, &picker, why] {
                 view->closeCallback = nullptr;
                 picker.journal.push_back(why);
             };
             stage.tap({500, 1000});
             return picker.journal;
         },
         {"closed by a touch outside"}},
        {"PickerChoiceMovesThePickerOntoAnotherLayer",
         [](Stage& stage) {
             Picker picker(stage);
             SelectPlaceInfoView* view = picker.picker;
             XLayer* other = makeLayer();
             stage.scene()->addChild(other);
             view->selectCallback = [view, other, &picker](int tag) {
                 const lark::RetainGuard held(view);
                 view->removeFromParent();
                 other->addChild(view);
                 picker.journal.push_back("moved at " + std::to_string(tag));
             };
             stage.tap(picker.row(1));
             EXPECT_EQ(view->getParent(), other) << "it stays where its choice put it";
             return picker.journal;
         },
         {"moved at 1"}},
        {"MessageBoxAnswerMovesTheBoxOntoAnotherLayer",
         [](Stage& stage) {
             XLayer* other = makeLayer();
             stage.scene()->addChild(other);
             std::vector<std::string> journal;
             XMessageBox* box = nullptr;
             box = XMessageBox::create("请选择清晰度", "高清", "低清", [&box, other, &journal](bool answer) {
                 const lark::RetainGuard held(box);
                 box->removeFromParent();
                 other->addChild(box);
                 journal.push_back(answer ? "moved on yes" : "moved on no");
             });
             XPushDialog::create(box);
             stage.frame(); // on the scene now
             stage.tap(worldCentre(box->getConfirmItem()));
             EXPECT_EQ(box->getParent(), other) << "it stays where its answer put it";
             return journal;
         },
         {"moved on yes"}},
        {"KeyboardShownForTheEditBoxRemovesIt",
         [](Stage& stage) {
             TypingBox typing(stage);
             typing.removeOnShow = true;
             stage.tap({320, 520});
             stage.user.type("东城");
             EXPECT_FALSE(stage.rig.view()->isKeyboardShown()) << "a box gone lets go of the keyboard";
             return typing.journal;
         },
         {"keyboard shown", "keyboard hidden"}},
        {"KeyboardHiddenForTheEditBoxRemovesIt",
         [](Stage& stage) {
             TypingBox typing(stage);
             typing.removeOnHide = true;
             stage.tap({320, 520});
             stage.user.type("东城");
             stage.tap({320, 100});
             stage.user.type("路");
             return typing.journal;
         },
         {"keyboard shown", "text 东城", "keyboard hidden"}},
    };
}

class CallOutCase : public testing::TestWithParam<Case> {};

TEST_P(CallOutCase, EndsSoundly) {
    Stage stage;
    const std::vector<std::string> journal = GetParam().run(stage);
    EXPECT_EQ(journal, GetParam().journal);
    stage.frame();
    for (XMenuNode* item : nodesOf<XMenuNode>(stage.scene())) {
        EXPECT_FALSE(looksPressed(item)) << "an item left in its pressed look";
    }
    stage.scene()->removeAllChildren();
    stage.frame();
    EXPECT_TRUE(alive().empty()) << alive().size() << " objects outlived the screen";
}

INSTANTIATE_TEST_SUITE_P(Table, CallOutCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.id; });

// ---------------------------------------------------------------------------
// Randomized: screens of the toolkit's menus, a panel, a scroll view's rows,
// an edit box, sometimes a region picker and message boxes, whose callbacks
// do random things (and items' callbacks now and then throw once they
// have), under random touches and typing. Checked on every
// report and after every gesture: a removed item never reports, an item's
// phases follow a press (0, then 1s, then one 2 or 3), a tap gives at most
// one click, no item is left in its pressed look, a message box answers at
// most once, every exception an item's callback throws comes back to the
// gesture that sent the touch, and nothing outlives the screens (ASan sees
// every use after free). The seeds share one stage (director, GL view,
// caches), so a failing seed is replayed by the command printed with it,
// which plays the batch's seeds up to it (LARK_SEEDS=<first>:<count>).

enum class Act {
    Nothing,
    RemoveSelf,
    RemoveParent,
    RemoveSibling,
    DropScreen,
    ReplaceOwn,
    Disable,
    Hide,
    StopTouches,
    ReplaceScene,
    NestedTouch,
    Restore,
    OpenDialog,
};

// What an item's callback throws; the gesture that sent the touch catches it.
struct Thrown {};

// Runs `undo` when the scope is left by an exception.
template <class Undo> class OnThrow {
public:
    explicit OnThrow(Undo undo) : _undo(std::move(undo)), _exceptions(std::uncaught_exceptions()) {}
    ~OnThrow() {
        if (std::uncaught_exceptions() > _exceptions) {
            _undo();
        }
    }
    OnThrow(const OnThrow&) = delete;
    OnThrow& operator=(const OnThrow&) = delete;

private:
    Undo _undo;
    int _exceptions;
};

class Chaos;
const char* const kActNames[] = {"nothing",
                                 "remove itself",
                                 "remove its parent",
                                 "remove a sibling",
                                 "drop the screen",
                                 "replace its own callback",
                                 "disable",
                                 "hide",
                                 "stop taking touches",
                                 "replace the scene",
                                 "nested touch",
                                 "restore",
                                 "open a dialog"};

static_assert(std::size(kActNames) == static_cast<size_t>(Act::OpenDialog) + 1, "a name for every act");

// What the randomized run has done, over all its seeds: a run that reached
// none of some kind of call-out would pass without having tested it.
std::map<std::string, int>& seen() {
    static std::map<std::string, int> counts;
    return counts;
}

struct BoxDelegate : XEditBoxDelegate {
    BoxDelegate(Chaos* chaos, std::string tag) : chaos(chaos), tag(std::move(tag)) {}
    void onTextChanged(XEditBox* box) override;
    Chaos* chaos;
    std::string tag;
};

class Chaos {
public:
    Chaos(Stage& stage, unsigned seed) : _stage(stage), _rng(seed) {
        onDestroyed() = [this](const lark::Ref* object) { _armed.erase(object); };
    }
    ~Chaos() { onDestroyed() = nullptr; }

    void step() {
        if (screenOnStage() == nullptr) {
            buildScreen(_stage.scene());
            _stage.frame();
        }
        _clicks = 0;
        _nestedTaps = 0;
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {
            const lark::Vec2 at = target();
            send(&Stage::press, at);
            maybeFrame();
            send(&Stage::release, at);
            break;
        }
        case 3:
        case 4: {
            lark::Vec2 at = target();
            send(&Stage::press, at);
            for (int moves = 1 + pick(3); moves > 0; --moves) {
                maybeFrame();
                // A little way on the same item, or onto another target.
                at = pick(2) == 0 ? at + lark::Vec2(6, 4) : target();
                send(&Stage::move, at);
            }
            maybeFrame();
            if (pick(4) == 0) {
                send(&Stage::cancel, at);
            } else {
                send(&Stage::release, at);
            }
            break;
        }
        case 5:
        case 6: {
            // A drag across the list, which cancels the press it began as.
            lark::Vec2 at = target(true);
            send(&Stage::press, at);
            const float step = pick(2) == 0 ? 40.0f : -40.0f;
            for (int moves = 2 + pick(4); moves > 0; --moves) {
                at.y += step;
                send(&Stage::move, at);
                maybeFrame();
            }
            send(&Stage::release, at);
            break;
        }
        default:
            typeIntoTheBox();
            break;
        }
        _stage.frame();
        EXPECT_LE(_clicks, 1 + _nestedTaps) << "more clicks than taps";
        std::vector<XMenuNode*> items = nodesOf<XMenuNode>(_stage.scene());
        for (const lark::Ref* object : alive()) {
            if (auto* item = dynamic_cast<XMenuNode*>(const_cast<lark::Ref*>(object))) {
                items.push_back(item);
            }
        }
        for (XMenuNode* item : items) {
            EXPECT_FALSE(looksPressed(item)) << "an item left in its pressed look";
        }
    }

    // Nothing may outlive the screens once the scene is gone.
    void tearDown() {
        _quiet = true;
        lark::Director::getInstance()->replaceScene(lark::Scene::create());
        _stage.frame();
        _stage.frame(); // dialogs queued meanwhile land on the new scene
        _stage.scene()->removeAllChildren();
        _stage.frame();
        EXPECT_TRUE(alive().empty()) << alive().size() << " objects outlived their screens";
    }

    void onItem(XMenuNode* item, XTouchType type, const std::string& tag) {
        ++seen()["phase " + std::to_string(static_cast<int>(type))];
        EXPECT_TRUE(item->isRunning()) << tag << ": a removed item reported " << static_cast<int>(type);
        bool& armed = _armed[item];
        if (type == XTouchType::Pressed) {
            armed = true;
        } else {
            EXPECT_TRUE(armed) << tag << ": phase " << static_cast<int>(type) << " without a press";
            if (type != XTouchType::MovedInside) {
                armed = false;
            }
            if (type == XTouchType::ReleasedInside) {
                ++_clicks;
            }
        }
        if (_quiet) {
            return;
        }
        // Left by an exception (its own, or a nested tap's), a press or move
        // report ends its press: the menu reports nothing more of it.
        const OnThrow pressEnds([this, item, type] {
            if (type == XTouchType::Pressed || type == XTouchType::MovedInside) {
                _armed[item] = false;
            }
        });
        auto* menu = dynamic_cast<XMenu*>(item->getParent());
        auto* owner = menu ? dynamic_cast<XLayer*>(menu->getParent()) : nullptr;
        switch (const Act act = chooseAct()) {
        case Act::RemoveSelf:
            item->removeFromParent();
            break;
        case Act::RemoveParent:
            removeOwner(owner);
            break;
        case Act::RemoveSibling:
            if (menu) {
                std::vector<lark::Node*> others;
                for (lark::Node* child : menu->getChildren()) {
                    if (child != item && dynamic_cast<XMenuNode*>(child)) {
                        others.push_back(child);
                    }
                }
                if (!others.empty()) {
                    others[pick(int(others.size()))]->removeFromParent();
                }
            }
            break;
        case Act::ReplaceOwn:
            item->setCallback(itemCallback(tag + "'"));
            break;
        case Act::Disable:
            item->setEnabled(false);
            break;
        case Act::Hide:
            (pick(2) == 0 || !owner ? static_cast<lark::Node*>(item) : owner)->setVisible(false);
            break;
        case Act::StopTouches:
            if (menu && pick(2) == 0) {
                menu->setEnabled(false);
            } else if (owner) {
                owner->setActivity(false);
            }
            break;
        default:
            actOnScreen(act);
            break;
        }
        // The callback's own data, read after whatever it did (a callback
        // that replaced itself still runs).
        EXPECT_FALSE(tag.empty());
        // Now and then the callback throws once it has acted.
        if (pick(6) == 0) {
            ++_thrown;
            ++seen()["thrown"];
            throw Thrown{};
        }
    }

    void onAnswer(const lark::Ref* box, bool answer, const std::string& tag, int& answers) {
        EXPECT_EQ(++answers, 1) << tag << ": a message box answered twice";
        auto* dialog = alive().count(box) ? static_cast<XMessageBox*>(const_cast<lark::Ref*>(box)) : nullptr;
        EXPECT_NE(dialog, nullptr) << tag << ": answered after it was destroyed";
        // A box that goes unanswered answers as it leaves the stage for good
        // (or is let go of unshown), whole: the answer holds it, as a call
        // out is written, and does nothing more there.
        const bool leaving = dialog && !dialog->isRunning();
        ++seen()[leaving ? "answer of a box gone unanswered" : "answer"];
        const lark::RetainGuard held(dialog);
        if (_quiet || !dialog || leaving) {
            return;
        }
        switch (const Act act = chooseAct()) {
        case Act::RemoveSelf:
        case Act::RemoveParent:
            dialog->removeFromParent();
            break;
        case Act::ReplaceOwn:
            (pick(2) == 0 ? dialog->getConfirmItem() : dialog->getCancelItem())
                ->setCallback(itemCallback(tag + " button"));
            break;
        case Act::Disable:
        case Act::StopTouches:
            dialog->setActivity(false);
            break;
        case Act::Hide:
            dialog->setVisible(false);
            break;
        default:
            actOnScreen(act);
            break;
        }
        EXPECT_FALSE(tag.empty());
    }

    void onText(XEditBox* box, BoxDelegate* delegate) {
        ++seen()["text"];
        EXPECT_TRUE(box->isRunning()) << delegate->tag << ": a removed edit box reported its text";
        if (_quiet) {
            return;
        }
        switch (const Act act = chooseAct()) {
        case Act::RemoveSelf:
            box->removeFromParent();
            break;
        case Act::RemoveParent:
            if (box->getParent()) {
                box->getParent()->removeFromParent();
            }
            break;
        case Act::ReplaceOwn:
            box->setDelegate(newDelegate(delegate->tag + "'"));
            break;
        case Act::Disable:
            box->setInputMode(XEditBox::kInputNumeric);
            break;
        case Act::Hide:
            box->setVisible(false);
            break;
        default:
            actOnScreen(act);
            break;
        }
        EXPECT_FALSE(delegate->tag.empty());
    }

    void onPickerChoice(SelectPlaceInfoView* picker, const std::string& tag) {
        ++seen()["choice"];
        EXPECT_TRUE(picker->isRunning()) << tag << ": a removed picker reported a choice";
        if (_quiet) {
            return;
        }
        switch (const Act act = chooseAct()) {
        case Act::RemoveSelf:
            picker->removeFromParent();
            break;
        case Act::RemoveParent:
            if (picker->getParent()) {
                picker->getParent()->removeFromParent();
            }
            break;
        case Act::ReplaceOwn:
            picker->selectCallback = [this, picker, tag = tag + "'"](int) { onPickerChoice(picker, tag); };
            break;
        default:
            actOnScreen(act);
            break;
        }
        EXPECT_FALSE(tag.empty());
    }

    // Called while the picker leaves the scene graph: it takes back what
    // the screen switched off, or replaces itself, as a screen's would.
    void onPickerClosed(SelectPlaceInfoView* picker, const std::string& tag) {
        if (_quiet) {
            return;
        }
        switch (pick(4)) {
        case 0:
            picker->closeCallback = [this, picker, tag = tag + "'"] { onPickerClosed(picker, tag); };
            break;
        case 1:
            actOnScreen(Act::Restore);
            break;
        default:
            break;
        }
        EXPECT_FALSE(tag.empty());
    }

    XMenuNode::Callback itemCallback(const std::string& tag) {
        return [this, tag](XMenuNode* item, XTouchType type) { onItem(item, type, tag); };
    }

    // Every exception thrown reached the gesture that sent the touch.
    void checkThrown() const { EXPECT_EQ(_caught, _thrown) << "exceptions that did not come back"; }

private:
    // One phase of a finger through the stage. An exception that an item's
    // callback throws goes on up to the outermost gesture, which catches it
    // and lifts the fingers that the nested taps it left had down.
    using Phase = void (Stage::*)(const lark::Vec2&, intptr_t);
    void send(Phase phase, const lark::Vec2& at, intptr_t finger = 0) {
        if (phase == &Stage::press || phase == &Stage::move) {
            _down[finger] = at;
        } else {
            _down.erase(finger);
        }
        try {
            (_stage.*phase)(at, finger);
        } catch (const Thrown&) {
            if (_nesting > 0) {
                throw; // on through the callback that sent this touch
            }
            ++_caught;
            while (!_down.empty() && _down.rbegin()->first != 0) {
                const auto [left, where] = *_down.rbegin();
                _down.erase(left);
                try {
                    _stage.cancel(where, left);
                } catch (const Thrown&) {
                    ++_caught;
                }
            }
        }
    }

    // A nested tap, for its scope.
    class Nested {
    public:
        explicit Nested(int& nesting) : _nesting(nesting) { ++_nesting; }
        ~Nested() { --_nesting; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        int& _nesting;
    };

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(_rng); }

    Act chooseAct() {
        // Half of the reports do nothing, as most real ones do.
        const Act act =
            pick(2) == 0 ? Act::Nothing : static_cast<Act>(1 + pick(static_cast<int>(Act::OpenDialog)));
        ++seen()[kActNames[static_cast<int>(act)]];
        return act;
    }

    void maybeFrame() {
        if (pick(3) == 0) {
            _stage.frame();
        }
    }

    XLayer* screenOnStage() const {
        for (lark::Node* child : _stage.scene()->getChildren()) {
            if (auto* layer = dynamic_cast<XLayer*>(child); layer && !dynamic_cast<XPushDialog*>(child)) {
                return layer;
            }
        }
        return nullptr;
    }

    // The layer that owns a menu, or the scroll view or picker that shows it.
    void removeOwner(XLayer* owner) {
        lark::Node* shown = owner;
        for (lark::Node* node = owner; node; node = node->getParent()) {
            if (dynamic_cast<XScrollView*>(node) || dynamic_cast<SelectPlaceInfoView*>(node)) {
                shown = node;
            }
        }
        if (shown) {
            shown->removeFromParent();
        }
    }

    void actOnScreen(Act act) {
        lark::Director* director = lark::Director::getInstance();
        switch (act) {
        case Act::DropScreen: {
            const lark::Vector<lark::Node*> children = _stage.scene()->getChildren();
            for (lark::Node* child : children) {
                if (!dynamic_cast<XPushDialog*>(child)) {
                    child->removeFromParent();
                }
            }
            break;
        }
        case Act::ReplaceScene: {
            lark::Scene* scene = lark::Scene::create();
            buildScreen(scene);
            director->replaceScene(scene);
            break;
        }
        case Act::NestedTouch:
            if (_nesting < 2) {
                const Nested nested(_nesting);
                ++_nestedTaps;
                const intptr_t finger = 1 + _nesting;
                const lark::Vec2 at = target();
                send(&Stage::press, at, finger);
                if (pick(2) == 0) {
                    send(&Stage::move, target(), finger);
                }
                send(&Stage::release, at, finger);
            }
            break;
        case Act::Restore:
            for (XLayer* layer : nodesOf<XLayer>(_stage.scene())) {
                layer->setVisible(true);
                layer->setActivity(true);
            }
            for (XMenuNode* item : nodesOf<XMenuNode>(_stage.scene())) {
                item->setVisible(true);
                item->setEnabled(true);
            }
            break;
        case Act::OpenDialog:
            if (nodesOf<XPushDialog>(_stage.scene()).size() < 2) {
                openDialog();
            }
            break;
        default:
            break;
        }
    }

    // A point to touch: an item's centre, the edit box, or anywhere.
    lark::Vec2 target(bool inList = false) {
        std::vector<lark::Node*> targets;
        for (XMenuNode* item : nodesOf<XMenuNode>(_stage.scene())) {
            targets.push_back(item);
        }
        if (inList) {
            std::vector<lark::Node*> rows;
            for (XScrollView* list : nodesOf<XScrollView>(_stage.scene())) {
                for (XMenuNode* row : nodesOf<XMenuNode>(list)) {
                    rows.push_back(row);
                }
            }
            if (!rows.empty()) {
                targets = rows;
            }
        }
        for (XEditBox* box : nodesOf<XEditBox>(_stage.scene())) {
            targets.push_back(box);
        }
        // An open picker's rows are hard to reach by chance: it closes on
        // any touch outside it.
        const std::vector<SelectPlaceInfoView*> pickers = nodesOf<SelectPlaceInfoView>(_stage.scene());
        if (!inList && !pickers.empty() && pick(2) == 0) {
            const std::vector<XMenuNode*> rows = nodesOf<XMenuNode>(pickers.front());
            if (!rows.empty()) {
                return worldCentre(rows[pick(int(rows.size()))]);
            }
        }
        if (targets.empty() || pick(6) == 0) {
            return lark::Vec2(float(pick(640)), float(pick(1136)));
        }
        return worldCentre(targets[pick(int(targets.size()))]);
    }

    void typeIntoTheBox() {
        const std::vector<XEditBox*> boxes = nodesOf<XEditBox>(_stage.scene());
        if (boxes.empty()) {
            return;
        }
        const lark::Vec2 at = worldCentre(boxes.front());
        send(&Stage::press, at);
        send(&Stage::release, at);
        static const char* const kTexts[] = {"东城", "a", "12.5", "路"};
        for (int keys = 1 + pick(4); keys > 0; --keys) {
            switch (pick(5)) {
            case 0:
                _stage.user.backspace();
                break;
            case 1:
                _stage.user.key(SDLK_RETURN);
                break;
            default:
                _stage.user.type(kTexts[pick(4)]);
                break;
            }
            maybeFrame();
        }
    }

    BoxDelegate* newDelegate(const std::string& tag) {
        _delegates.push_back(std::make_unique<BoxDelegate>(this, tag));
        return _delegates.back().get();
    }

    void openDialog() {
        const int serial = ++_dialogs;
        const std::string tag = "dialog " + std::to_string(serial);
        auto answers = std::make_shared<int>(0);
        auto box = std::make_shared<const lark::Ref*>(nullptr);
        XMessageBox* made =
            lark::makeRef(new (std::nothrow) Tracked<XMessageBox>(), [&](XMessageBox* dialog) {
                return dialog->initWithMessage(
                    "请选择清晰度", "高清", "低清",
                    [this, box, answers, tag](bool answer) { onAnswer(*box, answer, tag, *answers); });
            });
        ASSERT_NE(made, nullptr);
        *box = made;
        XPushDialog::create(made);
    }

    // A screen: a menu of four buttons (two overlapping, one an image), a
    // panel with a menu of its own, a list of eight rows, an edit box, and
    // now and then a region picker and a message box over it.
    void buildScreen(lark::Scene* scene) {
        const int serial = ++_screens;
        const std::string name = "screen " + std::to_string(serial);
        XLayer* screen = makeLayer();
        scene->addChild(screen);

        const lark::Vec2 top[] = {{120, 1000}, {170, 1030}, {520, 1000}};
        for (int i = 0; i < 3; ++i) {
            XMenuLayer* item = makeButton(itemCallback(name + " top " + std::to_string(i)));
            item->setPosition(top[i]);
            item->setTouchEffect(i == 2 ? XMenuNode::kEffectOverlay : XMenuNode::kEffectScale);
            screen->getMenu()->addChild(item);
        }
        XMenuSprite* image = makeImageButton(itemCallback(name + " image"));
        image->setPosition(320, 880);
        screen->getMenu()->addChild(image);

        XLayer* panel = makeLayer();
        panel->setContentSize(lark::Size(640, 160));
        panel->setPosition(0, 620);
        screen->addChild(panel);
        for (int i = 0; i < 2; ++i) {
            XMenuLayer* item = makeButton(itemCallback(name + " panel " + std::to_string(i)));
            item->setPosition(160 + 320 * i, 80);
            panel->getMenu()->addChild(item);
        }

        XLayer* rows = makeLayer();
        rows->setContentSize(lark::Size(640, 63 * 8));
        for (int i = 0; i < 8; ++i) {
            XMenuLayer* row = makeButton(itemCallback(name + " row " + std::to_string(i)), 600, 60);
            row->setPosition(320, 63 * i + 30);
            rows->getMenu()->addChild(row);
        }
        XScrollView* list = XScrollView::create();
        list->setContentSize(lark::Size(640, 300));
        list->setPosition(0, 120);
        screen->addChild(list);
        list->setContainer(rows);

        XEditBox* box = lark::makeRef(new (std::nothrow) Tracked<XEditBox>(), [](XEditBox* made) {
            return made->init("输入路段名称", "search.png", "", "Arial", lark::Color4B(159, 160, 160, 255),
                              28);
        });
        box->setPosition(320, 520);
        box->setDelegate(newDelegate(name + " box"));
        screen->addChild(box);

        if (pick(3) == 0) {
            auto* picker = lark::makeRef(new (std::nothrow) Tracked<SelectPlaceInfoView>(),
                                         [](SelectPlaceInfoView* made) { return made->init(); });
            picker->selectCallback = [this, picker, tag = name + " picker"](int) {
                onPickerChoice(picker, tag);
            };
            picker->closeCallback = [this, picker, tag = name + " picker"] { onPickerClosed(picker, tag); };
            picker->setIgnoreAnchorPointForPosition(false);
            picker->setContentSize(lark::Size(254, 400));
            picker->setAnchorPoint(lark::Vec2(0, 1));
            picker->setPosition(380, 1100);
            screen->addChild(picker, 10);
            picker->setData({"全部", "东城区", "西城区", "南湖区"});
        }
        if (pick(4) == 0) {
            openDialog();
        }
    }

    Stage& _stage;
    std::mt19937 _rng;
    std::map<const lark::Ref*, bool> _armed;
    std::vector<std::unique_ptr<BoxDelegate>> _delegates;
    int _clicks = 0;
    int _nestedTaps = 0;
    int _nesting = 0;
    int _thrown = 0;
    int _caught = 0;
    std::map<intptr_t, lark::Vec2> _down; // the fingers down, and where
    int _screens = 0;
    int _dialogs = 0;
    bool _quiet = false;
};

void BoxDelegate::onTextChanged(XEditBox* box) {
    chaos->onText(box, this);
}

TEST(ToolkitCallOuts, RandomCallbacksUnderRandomTouchesLeaveNothingBroken) {
    seedsPlayed = lark::test::Seeds::toPlay(1, 40);
    ASSERT_TRUE(seedsPlayed.error.empty()) << seedsPlayed.error;
    Stage stage;
    for (uint64_t seed = seedsPlayed.first; seed != seedsPlayed.end(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + "; replay it with\n  " +
                     seedsPlayed.replayFromBatch(seed));
        seedInProgress = seed;
        {
            Chaos chaos(stage, static_cast<unsigned>(seed));
            for (int step = 0; step < 30 && !testing::Test::HasFatalFailure(); ++step) {
                chaos.step();
            }
            chaos.tearDown();
            chaos.checkThrown();
        }
        seedInProgress = 0;
        if (testing::Test::HasFailure()) {
            return; // the first broken seed is the one to replay
        }
    }
    if (seedsPlayed.count > 1) {
        std::vector<std::string> kinds(std::begin(kActNames), std::end(kActNames));
        kinds.insert(kinds.end(), {"phase 0", "phase 1", "phase 2", "phase 3", "text", "choice", "answer",
                                   "answer of a box gone unanswered", "thrown"});
        for (const std::string& kind : kinds) {
            EXPECT_GT(seen()[kind], 0) << "the run never reached: " << kind;
        }
    }
}

} // namespace
