/*
 * Tests XMenu and its items XMenuLayer and XMenuSprite by feeding touches through a scene fixture.
 * A Journal records every phase each item reports as "name:phase". The cases show 0 for a press, 1
 * for a move inside, 2 for a release inside, and 3 when the finger leaves the item or the platform
 * cancels. The XMenuTest fixture builds a layer, a menu and two 100 x 100 items, and its tests
 * cover hit testing, pressed looks, cancelling, items or layers removed mid-press, callbacks and
 * hooks that throw or reshape the menu, and clipping. Picture items run over PNGs written to a
 * temporary bundle folder, and a last group checks what each create returns.
 */
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuSprite.h"

#include "ToolkitFixture.h"
#include "toolkit/XDrawNode.h"

#include "core/AutoreleasePool.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/FileUtils.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "core/Touch.h"
#include "platform/FileUtilsLinux.h"
#include "rendering/TextureCache.h"
#include "scene/Layer.h"
#include "scene/LayerColor.h"
#include "widgets/Layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vallorin::test::SceneFixture;

// Every phase each item reported, as "name:phase".
struct Journal {
    // The returned callback holds this, so the journal must outlive every item given it; as a
    // fixture member it does.
    XMenuNode::Callback recordAs(const std::string& name) {
        return [this, name](XMenuNode*, XTouchType type) {
            entries.push_back(name + ":" + std::to_string(static_cast<int>(type)));
        };
    }
    // Swaps the entries out, so each check sees only what was reported since the last take.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::string> entries;
};

// The dim overlays of an item whose content is not a coloured layer itself.
int overlayCount(XMenuLayer* item) {
    int count = 0;
    for (lark::Node* child : item->getChildren()) {
        // Each bool adds 0 or 1. The normal node is excluded because a LayerColor body is itself a
        // coloured layer.
        count += child != item->getNormalNode() && dynamic_cast<lark::LayerColor*>(child) != nullptr;
    }
    return count;
}

// A menu in a layer on the scene with two 100 x 100 items side by side,
// "a" centred at (150, 150) and "b" at (250, 150), built from plain nodes.
class XMenuTest : public SceneFixture {
public:
    void SetUp() override {
        SceneFixture::SetUp();
        makeMenu();
    }

    // The layer, its menu and the two items, held by the tree alone.
    void makeMenu() {
        // The menu is made with touch priority -1024 and placed at z 1024, as XLayer's own menu
        // is.
        holder = lark::Layer::create();
        scene->addChild(holder);
        menu = XMenu::create(-1024);
        holder->addChild(menu, 1024);
        a = addItem("a", 150, 150);
        b = addItem("b", 250, 150);
        // The frame drains the pool, leaving the tree as the only holder of these nodes.
        harness.frame();
    }

    XMenuLayer* addItem(const std::string& name, float x, float y, lark::Node* into = nullptr) {
        // The body is a white 100 x 100 coloured layer, so a centre at (150, 150) makes the item
        // span 100..200 on both axes.
        lark::Node* body = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 100, 100);
        XMenuLayer* item = XMenuLayer::create(body, nullptr, nullptr, journal.recordAs(name));
        item->setPosition(x, y);
        (into ? into : menu)->addChild(item);
        return item;
    }

    lark::Layer* holder = nullptr;
    XMenu* menu = nullptr;
    XMenuLayer* a = nullptr;
    XMenuLayer* b = nullptr;
    Journal journal;
};

// Each case is a gesture and the phases it should report. All cases share one menu, so a case that
// left a press or a pressed look behind would spoil the next.
TEST_F(XMenuTest, PhasesOfAPress) {
    struct Case {
        const char* name;
        std::function<void(XMenuTest&)> gesture;
        std::vector<std::string> phases;
    };
    // At x 200 the items share an edge, and b, added later, takes the tap. A cancelPress while no
    // press is held must not eat the next tap.
    const std::vector<Case> cases = {
        {"released inside", [](XMenuTest& t) { t.tap(150, 150); }, {"a:0", "a:2"}},
        {"moved inside, released",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.move(160, 170);
             t.release(160, 170);
         },
         {"a:0", "a:1", "a:2"}},
        {"moved out, released outside",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.move(150, 400);
             t.release(150, 400);
         },
         {"a:0", "a:3"}},
        {"slid onto the neighbour and released there",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.move(250, 150);
             t.release(250, 150);
         },
         {"a:0", "a:3", "b:0", "b:2"}},
        {"cancelled by the platform",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.cancel(150, 150);
         },
         {"a:0", "a:3"}},
        {"edges belong to the item", [](XMenuTest& t) { t.tap(100, 100); }, {"a:0", "a:2"}},
        {"between the items the first hit wins", [](XMenuTest& t) { t.tap(200, 150); }, {"b:0", "b:2"}},
        {"nothing under the touch", [](XMenuTest& t) { t.tap(500, 500); }, {}},
        {"menu disabled during the press",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.menu->setEnabled(false);
             t.release(150, 150);
             t.menu->setEnabled(true);
         },
         {"a:0"}},
        {"press cancelled by a scroll",
         [](XMenuTest& t) {
             t.press(150, 150);
             // cancelPress ends the press as a scroll would: no phase 3, and no click on the
             // release.
             t.menu->cancelPress();
             EXPECT_FLOAT_EQ(t.a->getNormalNode()->getScale(), 1.0f) << "pressed look ends with the press";
             t.release(150, 150);
         },
         {"a:0"}},
        {"cancelled, then slid onto the neighbour and released there",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.menu->cancelPress();
             // After the cancel, sliding onto the neighbour must not start a press on it.
             t.move(250, 150);
             EXPECT_FLOAT_EQ(t.b->getNormalNode()->getScale(), 1.0f) << "the neighbour is not pressed";
             t.release(250, 150);
         },
         {"a:0"}},
        {"cancelled by a scroll and by the platform",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.menu->cancelPress();
             t.cancel(150, 150);
         },
         {"a:0"}},
        {"a cancel after the release does not eat the next press",
         [](XMenuTest& t) {
             t.tap(150, 150);
             t.menu->cancelPress();
             t.tap(250, 150);
         },
         {"a:0", "a:2", "b:0", "b:2"}},
    };
    // The cases run in order on the same items.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.gesture(*this);
        EXPECT_EQ(journal.take(), c.phases);
        // A scale of 1.0 shows the default pressed growth to 1.1 was undone.
        EXPECT_FLOAT_EQ(a->getNormalNode()->getScale(), 1.0f) << "look restored";
        EXPECT_FLOAT_EQ(b->getNormalNode()->getScale(), 1.0f) << "look restored";
    }
}

// What a listener that hears the touch's end before the menu does to the
// pressed item, and whether the release still reports phase 2: it does,
// unless the item was taken out of the menu, or the press cancelled
// (switching the menu off cancels its press as a scroll does).
TEST_F(XMenuTest, TheReleaseKeepsItsClickUnlessTheItemIsTakenAway) {
    struct Case {
        const char* name;
        std::function<void(XMenuTest&)> atEnded;
        std::vector<std::string> phases;
    };
    // The two outcomes the cases expect: a whole click, or the press alone.
    const std::vector<std::string> clicked{"a:0", "a:2"};
    const std::vector<std::string> notClicked{"a:0"};
    const std::vector<Case> cases = {
        {"does nothing", [](XMenuTest&) {}, clicked},
        {"disables it", [](XMenuTest& t) { t.a->setEnabled(false); }, clicked},
        {"hides it", [](XMenuTest& t) { t.a->setVisible(false); }, clicked},
        {"hides the layer of the menu", [](XMenuTest& t) { t.holder->setVisible(false); }, clicked},
        {"replaces its callback",
         [](XMenuTest& t) { t.a->setCallback(t.journal.recordAs("a'")); },
         {"a:0", "a':2"}},
        {"switches the menu off", [](XMenuTest& t) { t.menu->setEnabled(false); }, notClicked},
        {"removes it", [](XMenuTest& t) { t.a->removeFromParent(); }, notClicked},
        {"removes the layer of the menu", [](XMenuTest& t) { t.holder->removeFromParent(); }, notClicked},
    };
    std::function<void()> atEnded;
    // The listener claims each touch so that its touchEnded is called, and it runs whatever
    // atEnded holds at that moment.
    auto* first = lark::EventListenerTouchOneByOne::create();
    first->touchBegan = [](lark::Touch*, lark::Event*) { return true; };
    first->touchEnded = [&atEnded](lark::Touch*, lark::Event*) { atEnded(); };
    // Added once for all cases; each case swaps atEnded rather than the listener.
    harness.director()->getEventDispatcher()->addListenerWithFixedPriority(first, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guards hold a and holder for this iteration, so a case that removes them from the
        // tree does not free them before they are put back.
        lark::RetainGuard keepA(a);
        lark::RetainGuard keepHolder(holder);
        // c is captured by reference; it lives in cases, which outlives the loop.
        atEnded = [this, &c] { c.atEnded(*this); };
        tap(150, 150);
        EXPECT_EQ(journal.take(), c.phases);
        EXPECT_FLOAT_EQ(a->getNormalNode()->getScale(), 1.0f) << "look restored";

        // Put back as it was: the next tap on the item is a whole one.
        atEnded = [] {};
        // Puts back whatever a case removed or changed, after which a plain tap must click again.
        if (!holder->getParent()) {
            scene->addChild(holder);
        }
        if (!a->getParent()) {
            menu->addChild(a);
        }
        holder->setVisible(true);
        menu->setEnabled(true);
        a->setEnabled(true);
        a->setVisible(true);
        a->setCallback(journal.recordAs("a"));
        harness.frame();
        tap(150, 150);
        EXPECT_EQ(journal.take(), clicked);
    }
    // The listener calls atEnded by reference, so it leaves the dispatcher before atEnded goes out
    // of scope.
    harness.director()->getEventDispatcher()->removeEventListener(first);
}

// An item's callback that throws, in each phase: the exception reaches the
// caller of the menu's handler (the handlers are called straight here), the
// press ends there without a report, no item keeps its pressed look, and the
// next tap is a whole one.
TEST_F(XMenuTest, AnItemCallbackThatThrowsLeavesTheMenuSound) {
    struct Thrown {};
    struct Case {
        const char* name;
        std::string throwAt;                              // the report that throws, as the journal names it
        std::vector<std::pair<char, lark::Vec2>> gesture; // b(egan), m(oved), e(nded), c(ancelled)
        std::vector<std::string> phases;
    };
    const lark::Vec2 onA(150, 150);
    const lark::Vec2 onB(250, 150);
    const std::vector<Case> cases = {
        {"pressed", "a:0", {{'b', onA}, {'e', onA}}, {"a:0"}},
        {"moved inside", "a:1", {{'b', onA}, {'m', onA + lark::Vec2(5, 5)}, {'e', onA}}, {"a:0", "a:1"}},
        {"left for the neighbour", "a:3", {{'b', onA}, {'m', onB}, {'e', onB}}, {"a:0", "a:3"}},
        {"the neighbour pressed", "b:0", {{'b', onA}, {'m', onB}, {'e', onB}}, {"a:0", "a:3", "b:0"}},
        {"released", "a:2", {{'b', onA}, {'e', onA}}, {"a:0", "a:2"}},
        {"cancelled", "a:3", {{'b', onA}, {'c', onA}}, {"a:0", "a:3"}},
    };
    std::string throwAt;
    // Wraps the recording callback so that it throws right after recording the one report named by
    // throwAt.
    const auto throwing = [this, &throwAt](const std::string& name) -> XMenuNode::Callback {
        const XMenuNode::Callback record = journal.recordAs(name);
        return [record, name, &throwAt](XMenuNode* item, XTouchType type) {
            record(item, type);
            if (name + ":" + std::to_string(static_cast<int>(type)) == throwAt) {
                // Cleared before the throw, so the same report later in the case, or in the check
                // tap, does not throw again.
                throwAt.clear();
                throw Thrown{};
            }
        };
    };
    a->setCallback(throwing("a"));
    b->setCallback(throwing("b"));
    // One touch is reused for every phase and released at the end.
    auto* touch = new lark::Touch();
    const auto send = [&](char phase, const lark::Vec2& at) {
        // y is flipped from the top of the frame, as the view's touches are.
        touch->setTouchInfo(0, at.x, view->getFrameSize().height - at.y);
        switch (phase) {
        case 'b':
            // The handlers are called directly with no event, so the throw comes straight back
            // here rather than through the dispatcher.
            menu->onTouchBegan(touch, nullptr);
            break;
        case 'm':
            menu->onTouchMoved(touch, nullptr);
            break;
        case 'e':
            menu->onTouchEnded(touch, nullptr);
            break;
        default:
            menu->onTouchCancelled(touch, nullptr);
            break;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        throwAt = c.throwAt;
        const auto play = [&] {
            for (const auto& [phase, at] : c.gesture) {
                send(phase, at);
            }
        };
        // The throw ends the gesture where it happened, so the later steps of the gesture are
        // never sent.
        EXPECT_THROW(play(), Thrown);
        EXPECT_EQ(journal.take(), c.phases);
        EXPECT_FLOAT_EQ(a->getNormalNode()->getScale(), 1.0f) << "look restored";
        EXPECT_FLOAT_EQ(b->getNormalNode()->getScale(), 1.0f) << "look restored";
        // A fresh tap on a must report both phases, which shows no press was left held.
        send('b', onA);
        send('e', onA);
        EXPECT_EQ(journal.take(), (std::vector<std::string>{"a:0", "a:2"})) << "the next tap";
    }
    touch->release();
}

// An item added later wins, so "top", added after a at the same place, takes the tap until it is
// hidden or disabled.
TEST_F(XMenuTest, TheTopmostHittableItemWins) {
    XMenuLayer* top = addItem("top", 150, 150);
    harness.frame();
    tap(150, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"top:0", "top:2"}));

    top->setVisible(false);
    tap(150, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"a:0", "a:2"})) << "an invisible item is not hit";

    top->setVisible(true);
    top->setEnabled(false);
    tap(150, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"a:0", "a:2"})) << "a disabled item is not hit";

    // A plain node over the items is no menu item and never hit.
    auto* plain = lark::Layer::create();
    // The plain node is larger than both items and added last, yet the tap still reaches b below
    // it.
    plain->setContentSize(lark::Size(600, 600));
    menu->addChild(plain);
    tap(250, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"b:0", "b:2"}));
}

TEST_F(XMenuTest, AnInvisibleAncestorOrATouchOutsideLeavesTheTouchToOthers) {
    std::vector<std::string> behind;
    // A listener at fixed priority 1 records each touch it begins.
    auto* listener = lark::EventListenerTouchOneByOne::create();
    listener->touchBegan = [&behind](lark::Touch*, lark::Event*) {
        behind.push_back("began");
        return true;
    };
    harness.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    tap(150, 150);
    EXPECT_EQ(journal.take().size(), 2u);
    EXPECT_EQ(behind.size(), 1u) << "the menu does not swallow what it claims";

    holder->setVisible(false);
    tap(150, 150);
    EXPECT_TRUE(journal.take().empty()) << "inside an invisible parent";
    holder->setVisible(true);

    // The menu covers only its parent's rectangle.
    holder->setContentSize(lark::Size(120, 120));
    // (110, 110) lies inside both the 120 x 120 parent and item a. (250, 150) is on b but outside
    // the parent.
    tap(110, 110);
    EXPECT_EQ(journal.take().size(), 2u);
    tap(250, 150);
    EXPECT_TRUE(journal.take().empty()) << "outside the parent's rectangle";

    menu->setEnabled(false);
    // The parent gets its full size back, so only the disabled menu keeps this tap from a.
    holder->setContentSize(lark::Size(640, 1136));
    tap(150, 150);
    EXPECT_TRUE(journal.take().empty()) << "a disabled menu";
    harness.director()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(XMenuTest, DisablingTheMenuUnselectsItemsUntilTheyArePressedAgain) {
    menu->setEnabled(false);
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    menu->setEnabled(true);
    EXPECT_FALSE(a->isSelected()) << "enabling selects nothing";
    tap(150, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"a:0", "a:2"}));
}

TEST_F(XMenuTest, PressedLooksOfLayerItems) {
    // Effect 2 (the default) grows the content; effect 1 dims it.
    press(150, 150);
    EXPECT_FLOAT_EQ(a->getNormalNode()->getScale(), 1.1f);
    EXPECT_FALSE(a->getOverlay()->isVisible());
    release(150, 150);
    EXPECT_FLOAT_EQ(a->getNormalNode()->getScale(), 1.0f);

    // Effect 1 shows the overlay instead of growing, and sliding off hides it before the release.
    b->setTouchEffect(1);
    press(250, 150);
    EXPECT_TRUE(b->getOverlay()->isVisible());
    EXPECT_FLOAT_EQ(b->getNormalNode()->getScale(), 1.0f);
    move(250, 600);
    EXPECT_FALSE(b->getOverlay()->isVisible());
    release(250, 600);

    // With a selected node the two swap; a disabled node shows while disabled.
    auto* normal = lark::Layer::create();
    normal->setContentSize(lark::Size(80, 40));
    auto* pressed = lark::Layer::create();
    auto* off = lark::Layer::create();
    // The item takes its size from the normal node, 80 x 40, and shows only that node until
    // pressed.
    XMenuLayer* swap = XMenuLayer::create(normal, pressed, off, journal.recordAs("swap"));
    EXPECT_EQ(swap->getContentSize(), lark::Size(80, 40));
    swap->setPosition(400, 400);
    menu->addChild(swap);
    harness.frame();
    EXPECT_FALSE(pressed->isVisible());
    EXPECT_FALSE(off->isVisible());
    press(400, 400);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(pressed->isVisible());
    release(400, 400);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    // Disabling shows the off node in place of the normal one; enabling swaps them back.
    swap->setEnabled(false);
    EXPECT_TRUE(off->isVisible());
    EXPECT_FALSE(normal->isVisible());
    swap->setEnabled(true);
    EXPECT_FALSE(off->isVisible());
    EXPECT_TRUE(normal->isVisible());

    // Without other nodes, disabling dims the item.
    a->setEnabled(false);
    EXPECT_TRUE(a->getOverlay()->isVisible());
    a->setEnabled(true);
    EXPECT_FALSE(a->getOverlay()->isVisible());
}

// With effect 1 and the item disabled, the overlay shows. Three exits and entries must not add
// overlays.
TEST_F(XMenuTest, AnItemThatEntersAgainKeepsOneOverlay) {
    a->setTouchEffect(1);
    a->setEnabled(false);
    for (int round = 0; round < 3; ++round) {
        harness.director()->pushScene(lark::Scene::create());
        harness.frame();
        harness.director()->popScene();
        harness.frame();
    }
    EXPECT_EQ(overlayCount(a), 1);
    EXPECT_TRUE(a->getOverlay()->isVisible()) << "disabled with the dim look";
    EXPECT_EQ(a->getOverlay()->getContentSize(), lark::Size(100, 100));
    // The retain keeps b alive across the removal. Removing it without cleanup and adding it back
    // makes it enter again, with one overlay, hidden since b is enabled.
    b->retain();
    b->removeFromParentAndCleanup(false);
    menu->addChild(b);
    b->release();
    harness.frame();
    EXPECT_EQ(overlayCount(b), 1);
    EXPECT_FALSE(b->getOverlay()->isVisible());
}

// The frame drains the pool while the item is out of the menu, and the release that follows
// reports nothing more.
TEST_F(XMenuTest, AnItemRemovedDuringItsPressIsNotReached) {
    press(150, 150);
    a->removeFromParent();
    harness.frame();
    release(150, 150);
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"a:0"}));
}

// The menu's layer inside a clipping layout that shows x 0..220: item "b"
// (x 200..300) is cut by it, whichever way the layout clips.
TEST_F(XMenuTest, WhatAClippingLayoutCutsAwayTakesNoTouch) {
    // The layout is 220 wide and the full window height, and the holder moves into it.
    lark::ui::Layout* layout = lark::ui::Layout::create();
    layout->setContentSize(lark::Size(220, 1136));
    // The retain spans the move, so the holder survives between leaving the scene and joining the
    // layout.
    holder->retain();
    holder->removeFromParent();
    layout->addChild(holder);
    holder->release();
    scene->addChild(layout);

    struct Case {
        const char* name;
        std::function<void(XMenuTest&)> gesture;
        std::vector<std::string> phases;
    };
    const std::vector<Case> cases = {
        {"on the part shown", [](XMenuTest& t) { t.tap(210, 150); }, {"b:0", "b:2"}},
        {"on the part cut away", [](XMenuTest& t) { t.tap(250, 150); }, {}},
        {"slid from the part shown onto the part cut away",
         [](XMenuTest& t) {
             t.press(210, 150);
             t.move(250, 150);
             t.release(250, 150);
         },
         {"b:0", "b:3"}},
    };
    // Both clipping types are tried on the same layout. The frame after clipping is enabled lets
    // it take effect before the gestures.
    for (int32_t type : {lark::ui::Layout::STENCIL, lark::ui::Layout::SCISSOR}) {
        SCOPED_TRACE(type == lark::ui::Layout::STENCIL ? "stencil" : "scissor");
        layout->setClippingType(type);
        layout->setClippingEnabled(true);
        harness.frame();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.gesture(*this);
            EXPECT_EQ(journal.take(), c.phases);
        }
        // With clipping off, x 250 is on b again.
        layout->setClippingEnabled(false);
        tap(250, 150);
        EXPECT_EQ(journal.take(), (std::vector<std::string>{"b:0", "b:2"})) << "not clipping";
    }
}

// Image items over pictures of a bundle folder of the test's own.
class XMenuSpriteTest : public SceneFixture {
protected:
    // Writes three 60 x 40 single-colour pictures into the test's own folder. The bundle folder
    // points there until TearDown empties it.
    void SetUp() override {
        SceneFixture::SetUp();
        bundle.write("normal.png", vallorin::test::pngBytes(60, 40, 200, 0, 0));
        bundle.write("pressed.png", vallorin::test::pngBytes(60, 40, 0, 200, 0));
        bundle.write("off.png", vallorin::test::pngBytes(60, 40, 0, 0, 200));
        files()->setBundleFolder(bundle.path());
        holder = lark::Layer::create();
        scene->addChild(holder);
        menu = XMenu::create();
        holder->addChild(menu);
    }
    void TearDown() override { files()->setBundleFolder(""); }

    static lark::FileUtilsLinux* files() {
        return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    }
    // Loads through the texture cache, so a picture already loaded compares equal by pointer.
    lark::Texture2D* texture(const std::string& name) {
        return harness.director()->getTextureCache()->loadTexture(name);
    }

    lark::test::TempFolder bundle;
    lark::Layer* holder = nullptr;
    XMenu* menu = nullptr;
    Journal journal;
};

TEST_F(XMenuSpriteTest, PicturesFollowThePressAndTheEnabledState) {
    XMenuSprite* item = XMenuSprite::create("normal.png", "pressed.png", "off.png", journal.recordAs("s"));
    ASSERT_NE(item->getPicture(), nullptr);
    EXPECT_EQ(item->getContentSize(), lark::Size(60, 40));
    // The picture is centred in the item: 60 / 2 = 30 and 40 / 2 = 20.
    EXPECT_EQ(item->getPicture()->getPosition(), lark::Vec2(30, 20));
    item->setPosition(300, 300);
    menu->addChild(item);
    harness.frame();

    press(300, 300);
    EXPECT_EQ(item->getPicture()->getTexture(), texture("pressed.png"));
    EXPECT_FLOAT_EQ(item->getPicture()->getScale(), 1.0f) << "a pressed picture replaces the growth";
    release(300, 300);
    EXPECT_EQ(item->getPicture()->getTexture(), texture("normal.png"));
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"s:0", "s:2"}));

    item->setEnabled(false);
    // Disabled, the item shows off.png and takes no tap.
    EXPECT_EQ(item->getPicture()->getTexture(), texture("off.png"));
    tap(300, 300);
    EXPECT_TRUE(journal.take().empty());
    item->setEnabled(true);
    EXPECT_EQ(item->getPicture()->getTexture(), texture("normal.png"));
}

TEST_F(XMenuSpriteTest, WithoutAPressedPictureTheItemGrowsOrDims) {
    // The pressed and disabled names are empty, so the touch effects apply instead.
    XMenuSprite* grows = XMenuSprite::create("normal.png", "", "", journal.recordAs("g"));
    grows->setPosition(100, 100);
    menu->addChild(grows);
    XMenuSprite* dims = XMenuSprite::create("normal.png", "", "", journal.recordAs("d"));
    dims->setTouchEffect(1);
    dims->setPosition(300, 100);
    menu->addChild(dims);
    harness.frame();

    press(100, 100);
    EXPECT_FLOAT_EQ(grows->getPicture()->getScale(), 1.1f);
    release(100, 100);
    EXPECT_FLOAT_EQ(grows->getPicture()->getScale(), 1.0f);

    press(300, 100);
    EXPECT_TRUE(dims->getOverlay()->isVisible());
    EXPECT_FLOAT_EQ(dims->getPicture()->getScale(), 1.0f);
    release(300, 100);
    EXPECT_FALSE(dims->getOverlay()->isVisible());
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"g:0", "g:2", "d:0", "d:2"}));

    grows->setEnabled(false);
    EXPECT_TRUE(grows->getOverlay()->isVisible()) << "no disabled picture: dimmed";

    // A missing picture leaves an empty item that can still be placed.
    XMenuSprite* missing = XMenuSprite::create("nowhere.png", "", "", nullptr);
    // A file that is not there gives a zero size; an empty name leaves the picture unloaded.
    EXPECT_EQ(missing->getContentSize(), lark::Size::ZERO);
    XMenuSprite* none = XMenuSprite::create("", "", "", nullptr);
    EXPECT_FALSE(none->getPicture()->isLoaded());
}

} // namespace

// Each create answers what its initialiser answers: a whole object, or null
// with nothing left behind in the autorelease pool (an object autoreleased
// and then deleted would be reached again when the pool drains).
TEST_F(XMenuSpriteTest, CreatesAnswerWhatTheirInitialisersAnswer) {
    // Each case names a create, the size its node should have, and whether a node should be made
    // at all.
    struct Case {
        const char* name;
        std::function<lark::Node*()> make;
        lark::Size size; // of the made node; ignored where null is expected
        bool made;
    };
    // Retained so that the pool clears between cases do not free it, since the XMenuLayer cases
    // use it; it is released at the end.
    lark::Node* face = lark::LayerColor::create(lark::Color4B(0, 0, 0, 255), 80, 30);
    face->retain();
    const XMenuNode::Callback none = [](XMenuNode*, XTouchType) {};
    // XMenu is expected to take the window size.
    const std::vector<Case> cases = {
        {"XMenuLayer without a normal node",
         [&] { return XMenuLayer::create(nullptr, nullptr, nullptr, none); },
         {},
         false},
        {"XMenuLayer", [&] { return XMenuLayer::create(face, nullptr, nullptr, none); }, {80, 30}, true},
        {"XMenuSprite without pictures", [&] { return XMenuSprite::create("", "", "", none); }, {0, 0}, true},
        {"XMenuSprite", [&] { return XMenuSprite::create("normal.png", "", "", none); }, {60, 40}, true},
        {"empty XDrawNode", [] { return XDrawNode::create(); }, {0, 0}, true},
        {"XDrawNode of a file", [] { return XDrawNode::create("normal.png", false); }, {60, 40}, true},
        {"XMenu", [] { return XMenu::create(-7); }, lark::Director::getInstance()->getWinSize(), true},
    };
    for (const Case& c : cases) {
        lark::Node* node = c.make();
        EXPECT_EQ(node != nullptr, c.made) << c.name;
        // The size is checked only for a node that should have been made and was.
        if (node && c.made) {
            EXPECT_EQ(node->getContentSize(), c.size) << c.name;
        }
        // Drains the pool after each case. Had a failed create left behind an autoreleased object
        // that was then deleted, this clear would reach it.
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // The priority given to create is kept.
    XMenu* made = XMenu::create(-7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPriority(), -7);
    face->release();
}

namespace {

// An item whose selection hook changes the menu as the menu is switched
// off: it removes itself, two siblings or the menu's layer.
class HookedItem : public XMenuLayer {
public:
    // The hook and told are set before initWithLayers. told points at a set the test owns, which
    // must outlive the item's selection calls.
    static HookedItem* create(std::function<void(HookedItem*)> hook, std::set<const XMenuNode*>* told) {
        lark::Node* body = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 40, 40);
        return lark::makeRef(new (std::nothrow) HookedItem(), [&](HookedItem* item) {
            item->_hook = std::move(hook);
            item->_told = told;
            return item->initWithLayers(body, nullptr, nullptr, nullptr);
        });
    }
    // Each call records the item, and a second insertion for the same item fails the test.
    void setSelected(bool selected) override {
        XMenuLayer::setSelected(selected);
        EXPECT_TRUE(_told->insert(this).second) << "told twice";
        if (_hook) {
            // The hook is moved out and cleared before it runs, so it runs once even if it leads
            // to another setSelected call.
            const auto hook = std::move(_hook);
            _hook = nullptr;
            hook(this);
        }
    }

private:
    std::function<void(HookedItem*)> _hook;
    std::set<const XMenuNode*>* _told = nullptr;
};

// menuGoes is true only when the menu's layer is removed, which takes the menu away with it.
TEST_F(XMenuTest, ItemHooksThatChangeTheMenuAsItIsSwitchedOffLeaveItWhole) {
    struct Case {
        const char* name;
        std::function<void(XMenuTest&, HookedItem*)> hook;
        bool menuGoes;
    };
    const Case cases[] = {
        {"removes itself", [](XMenuTest&, HookedItem* item) { item->removeFromParent(); }, false},
        {"removes two siblings",
         [](XMenuTest& t, HookedItem*) {
             t.a->removeFromParent();
             t.b->removeFromParent();
         },
         false},
        {"removes the menu's layer", [](XMenuTest& t, HookedItem*) { t.holder->removeFromParent(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<const XMenuNode*> told;
        // The hook captures c and this.
        HookedItem* hooked = HookedItem::create([&c, this](HookedItem* item) { c.hook(*this, item); }, &told);
        menu->addChild(hooked); // the last child: told first
        harness.frame();
        EXPECT_NO_THROW(menu->setEnabled(false));
        // Only HookedItem inserts into told, so a size of 1 means the hooked item was told exactly
        // once.
        EXPECT_EQ(told.size(), 1u);
        if (!c.menuGoes) { // else gone with its layer as the switch ended
            // Every item still in the menu after the switch must be unselected, even if the hook
            // removed siblings meanwhile.
            for (lark::Node* child : menu->getChildren()) {
                EXPECT_FALSE(static_cast<XMenuNode*>(child)->isSelected())
                    << "an item still in the menu was passed over";
            }
            // The old layer leaves so that makeMenu's fresh one is the only menu on the scene.
            holder->removeFromParent();
        }
        makeMenu(); // a fresh one for the next case
    }
}

// An item whose press report throws, and whose look's end throws too: the
// menu ends the press on its way out without calling the item from a scope
// guard (a throw there would end the program), and the item's throw reaches
// the finger.
class ThrowingItem : public XMenuLayer {
public:
    static ThrowingItem* create() {
        lark::Node* body = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 100, 100);
        return lark::makeRef(new (std::nothrow) ThrowingItem(), [&](ThrowingItem* item) {
            return item->initWithLayers(body, nullptr, nullptr, nullptr);
        });
    }
    // Both selection hooks throw while throwOnPress is set; pressCancelled counts and throws every
    // time.
    void selected() override {
        XMenuLayer::selected();
        if (throwOnPress) {
            throw std::runtime_error("pressed");
        }
    }
    void unselected() override {
        XMenuLayer::unselected();
        if (throwOnPress) {
            throw std::runtime_error("left");
        }
    }
    void pressCancelled() override {
        XMenuLayer::pressCancelled();
        ++cancels;
        throw std::runtime_error("cancelled");
    }
    bool throwOnPress = true;
    int cancels = 0;
};

TEST_F(XMenuTest, AnItemThatThrowsAsItIsPressedAndAsItsLookEndsLeavesTheMenuUsable) {
    struct Case {
        const char* name;
        std::function<void(XMenuTest&)> gesture;
    };
    // The item sits at (150, 450), away from a and b; the second case presses a and slides onto
    // the item.
    const Case cases[] = {
        {"pressed", [](XMenuTest& t) { t.press(150, 450); }},
        {"slid onto",
         [](XMenuTest& t) {
             t.press(150, 150);
             t.move(150, 450);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThrowingItem* item = ThrowingItem::create();
        item->setPosition(150, 450);
        menu->addChild(item);
        harness.frame();
        // The gesture must throw, and the test expects the message from pressCancelled, called
        // once, to be what reaches it.
        try {
            c.gesture(*this);
            ADD_FAILURE() << "the item's throw did not reach the finger";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "cancelled") << "the look's end ran as the press ended";
        }
        EXPECT_EQ(item->cancels, 1);
        EXPECT_FLOAT_EQ(item->getNormalNode()->getScale(), 1.0f) << "its pressed look ended";
        // Lifts the finger the thrown gesture left down.
        release(150, 450);
        // The menu takes the next press.
        item->throwOnPress = false;
        // Selection no longer throws from here on. take() empties the journal of the gesture's
        // reports before the check tap.
        journal.take();
        tap(250, 150);
        EXPECT_EQ(journal.take(), (std::vector<std::string>{"b:0", "b:2"}));
        // The item is removed, with a frame, so the next case's item is the only one at (150,
        // 450).
        item->removeFromParent();
        harness.frame();
    }
}

} // namespace
