/*
 * Tests how XLayer and its title-bar subclass XBaseLayer behave, through a scene fixture that runs
 * frames and feeds touches and back keys. The areas covered are the layer's own menu and sizes,
 * size-change events, back-key delivery, building the UI once, the background, and the title bar
 * with its back arrow. Activity and press cancelling are tested as they walk nested layers,
 * including when a layer or a menu leaves during the walk. Small subclasses override hooks to
 * count calls or to remove nodes at awkward moments. Each test builds its nodes, calls
 * harness.frame() so that entering and listeners take effect, and then checks the state.
 */
#include "toolkit/XLayer.h"
#include "toolkit/XBaseLayer.h"

#include "ToolkitFixture.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuSprite.h"

#include "core/EventCustom.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using vallorin::test::SceneFixture;

// A screen that counts its back keys and builds one child on its first entry.
class CountingScreen : public XLayer {
public:
    // The lambda runs as the initialiser inside lark::makeRef. The keyboard flag is set before
    // init() and is the inverse of wantsBackKey, so only a screen that asks for the back key has
    // its keyboard on.
    static CountingScreen* create(bool wantsBackKey) {
        return lark::makeRef<CountingScreen>([&](CountingScreen* screen) {
            screen->setKeyboardOff(!wantsBackKey);
            return screen->init();
        });
    }
    // The built flag is read before the base onEnter because the tests expect isUIBuilt() to be
    // true once the screen has entered. The child is added and counted only on an entry that began
    // unbuilt, so later entries add nothing.
    void onEnter() override {
        const bool built = isUIBuilt();
        XLayer::onEnter();
        if (!built) {
            addChild(lark::Layer::create());
            ++builds;
        }
    }
    // Counts each back key the layer is told of. The tests expect this only for a release, and
    // only while the layer is on stage with its keyboard on.
    void onKeyBack() override { ++backKeys; }

    // How many times the child was built; the tests expect 1 however often the screen enters.
    int builds = 0;
    int backKeys = 0;
};

class XLayerTest : public SceneFixture {};

// The fixture's window is 640 x 1136, so a fresh layer takes that size. Its menu is expected to be
// its own child at z 1024 with touch priority -1024, with the keyboard off and the UI not built
// until the layer enters.
TEST_F(XLayerTest, InitGivesTheWindowSizeAndTheOwnMenuOnTop) {
    XLayer* layer = XLayer::create();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), lark::Size(640, 1136));
    ASSERT_NE(layer->getMenu(), nullptr);
    EXPECT_EQ(layer->getMenu()->getParent(), layer);
    EXPECT_EQ(layer->getMenu()->getLocalZOrder(), 1024);
    EXPECT_EQ(layer->getMenu()->getPriority(), -1024);
    EXPECT_TRUE(layer->isKeyboardOff());
    EXPECT_FALSE(layer->isUIBuilt());

    // A size set later reaches the menu as well, so the menu's rectangle keeps matching the
    // layer's.
    layer->setContentSize(lark::Size(300, 200));
    EXPECT_EQ(layer->getMenu()->getContentSize(), lark::Size(300, 200));
}

TEST_F(XLayerTest, SizeChangesArePostedOnlyWithAViewSizeAndOnlyWhenReal) {
    std::vector<lark::Node*> posted;
    // The listener checks the size during the event, so the layer must store its new size before
    // it posts. Each layer posted is collected so the posts can be counted.
    auto* listener = harness.director()->getEventDispatcher()->addCustomListener(
        "ScrollViewSizeChange", [&posted](lark::EventCustom* event) {
            auto* layer = static_cast<XLayer*>(event->getUserData());
            EXPECT_EQ(layer->getContentSize(), lark::Size(640, 2000)) << "listeners see the new size";
            posted.push_back(layer);
        });

    XLayer* layer = XLayer::create();
    // Without a view size nothing is posted, however the content size changes.
    layer->setContentSize(lark::Size(640, 1500));
    EXPECT_TRUE(posted.empty()) << "no view size yet";

    layer->setViewSize(lark::Size(640, 900));
    // The first 640 x 2000 is a real change and posts once. The second equals the current size and
    // posts nothing, leaving exactly one entry.
    layer->setContentSize(lark::Size(640, 2000));
    layer->setContentSize(lark::Size(640, 2000));
    EXPECT_EQ(posted, std::vector<lark::Node*>{layer}) << "the same size again is no change";

    // The bounding box takes the view size, moved with the layer.
    layer->setPosition(10, 20);
    const lark::Rect box = layer->getBoundingBox();
    EXPECT_EQ(box.origin, lark::Vec2(10, 20));
    EXPECT_EQ(box.size, lark::Size(640, 900));
    // The listener captures posted by reference, so it must leave the shared dispatcher before
    // posted goes out of scope.
    harness.director()->getEventDispatcher()->removeEventListener(listener);
}

// Only the layer built with wantsBackKey true has its keyboard on. backKey(true) sends the press
// and backKey(false) the release.
TEST_F(XLayerTest, TheBackKeyReachesOnlyLayersThatAskForItAndOnlyOnRelease) {
    CountingScreen* quiet = CountingScreen::create(false);
    CountingScreen* listening = CountingScreen::create(true);
    scene->addChild(quiet);
    scene->addChild(listening);
    harness.frame();

    backKey(true);
    EXPECT_EQ(listening->backKeys, 0) << "a press does nothing";
    backKey(false);
    EXPECT_EQ(listening->backKeys, 1);
    EXPECT_EQ(quiet->backKeys, 0);

    // The retain keeps the screen alive while it is off the tree, since removal drops the scene's
    // hold. The release after re-adding hands it back to the scene alone.
    listening->retain();
    listening->removeFromParent();
    backKey(false);
    // Removal takes the layer off stage and its listener with it, so nothing counts this release.
    EXPECT_EQ(listening->backKeys, 1) << "off stage the listener is gone";
    scene->addChild(listening);
    listening->release();
    backKey(false);
    // Re-entry registers the listener again; a count of 2 rather than 3 shows there is exactly
    // one.
    EXPECT_EQ(listening->backKeys, 2) << "one listener again after re-entry";
}

// A plain XLayer with its keyboard switched on pops its scene on a back key. The director changes
// scenes at its next frame, hence a frame before each check.
TEST_F(XLayerTest, ABackKeyOnThePlainLayerPopsTheScene) {
    auto* second = lark::Scene::create();
    XLayer* layer = XLayer::create();
    layer->setKeyboardOff(false);
    second->addChild(layer);
    harness.director()->pushScene(second);
    harness.frame();
    ASSERT_EQ(harness.director()->getRunningScene(), second);
    backKey(false);
    harness.frame();
    EXPECT_EQ(harness.director()->getRunningScene(), scene);
}

// Pushing a scene over the screen and popping it makes the screen exit and enter again. The second
// entry finds the UI already built and adds nothing.
TEST_F(XLayerTest, AScreenBuildsOnceAcrossEntries) {
    CountingScreen* screen = CountingScreen::create(false);
    scene->addChild(screen);
    harness.frame();
    harness.director()->pushScene(lark::Scene::create());
    harness.frame();
    harness.director()->popScene();
    harness.frame();
    EXPECT_TRUE(screen->isUIBuilt());
    EXPECT_EQ(screen->builds, 1);
    EXPECT_EQ(screen->getChildrenCount(), 2u) << "its menu and the one child";
}

// The three XLayers nest as screen, panel and row, and the item sits in the innermost menu. A
// switch on the outer layer must therefore walk down two levels to reach it.
TEST_F(XLayerTest, ActivityReachesNestedLayersAndCancelReachesTheirPresses) {
    XLayer* screen = XLayer::create();
    XLayer* panel = XLayer::create();
    XLayer* row = XLayer::create();
    screen->addChild(panel);
    panel->addChild(row);
    scene->addChild(screen);
    std::vector<int> phases;
    auto* body = lark::Layer::create();
    body->setContentSize(lark::Size(100, 60));
    XMenuLayer* item = XMenuLayer::create(body, nullptr, nullptr, [&phases](XMenuNode*, XTouchType type) {
        phases.push_back(static_cast<int>(type));
    });
    item->setPosition(200, 200);
    row->getMenu()->addChild(item);
    harness.frame();

    // Switching the outer layer off disables every nested menu and leaves the item unselected, so
    // the tap reports nothing.
    screen->setActivity(false);
    for (XLayer* layer : {screen, panel, row}) {
        EXPECT_FALSE(layer->getMenu()->isEnabled());
    }
    EXPECT_FALSE(item->isSelected());
    tap(200, 200);
    EXPECT_TRUE(phases.empty());

    screen->setActivity(true);
    EXPECT_TRUE(row->getMenu()->isEnabled());
    EXPECT_FALSE(item->isSelected()) << "enabling selects nothing";
    tap(200, 200);
    // Phase 0 is the press and phase 2 the release inside the item.
    EXPECT_EQ(phases, (std::vector<int>{0, 2}));

    phases.clear();
    // cancelMenuPress on the outer layer reaches the row's menu while the finger is still down.
    // Only the press is reported, and the release adds nothing.
    press(200, 200);
    screen->cancelMenuPress();
    release(200, 200);
    EXPECT_EQ(phases, (std::vector<int>{0})) << "a press turned into a scroll reports nothing";
}

// A layer that leaves its parent as it is switched off.
class LeavingLayer : public XLayer {
public:
    // No initialiser lambda is passed, so makeRef uses its default initialisation.
    static LeavingLayer* create() { return lark::makeRef<LeavingLayer>(); }
    // The base switch runs first and only then does the layer leave, so it leaves in the middle of
    // its parent's walk over the children.
    void setActivity(bool enabled) override {
        XLayer::setActivity(enabled);
        if (!enabled) {
            removeFromParent();
        }
    }
};

// An item whose press, cancelled, runs a hook.
class CancelHookItem : public XMenuLayer {
public:
    static CancelHookItem* create(const XMenuNode::Callback& callback) {
        auto* face = lark::Layer::create();
        face->setContentSize(lark::Size(100, 60));
        // The item is constructed with std::nothrow and initialised inside makeRef. The lambda
        // captures face and callback by reference, which stay valid because the lambda runs within
        // this call.
        return lark::makeRef(new (std::nothrow) CancelHookItem(), [&](CancelHookItem* item) {
            return item->initWithLayers(face, nullptr, nullptr, callback);
        });
    }
    // The hook runs after the base has ended the press, so it can take the item's layer away once
    // the item's own cancel is done.
    void pressCancelled() override {
        XMenuLayer::pressCancelled();
        if (onCancelled) {
            onCancelled();
        }
    }
    std::function<void()> onCancelled;
};

// The first of two layers leaves as the screen is switched off, or as its
// press is cancelled: the second, after it in the list, is reached all the
// same.
TEST_F(XLayerTest, ActivityAndCancelReachEveryLayerWhenOneLeavesOnTheWay) {
    {
        XLayer* screen = XLayer::create();
        screen->addChild(LeavingLayer::create());
        XLayer* after = XLayer::create();
        screen->addChild(after);
        scene->addChild(screen);
        harness.frame(); // the screen alone holds its layers now
        // The leaving layer removes itself during this walk, yet the layer after it in the list
        // must still be switched off.
        screen->setActivity(false);
        EXPECT_FALSE(after->getMenu()->isEnabled());
        EXPECT_EQ(screen->getChildrenCount(), 2u) << "its menu and the layer after";
        // Takes the first screen off so the second block runs without it on the scene.
        screen->removeFromParent();
    }
    XLayer* screen = XLayer::create();
    XLayer* first = XLayer::create();
    XLayer* after = XLayer::create();
    screen->addChild(first);
    screen->addChild(after);
    std::vector<std::string> phases;
    CancelHookItem* leaving = CancelHookItem::create([&phases](XMenuNode*, XTouchType type) {
        phases.push_back("first " + std::to_string(static_cast<int>(type)));
    });
    // The first layer leaves as its item's press is cancelled, which happens in the middle of
    // cancelMenuPress on the screen. The pointer is captured by value.
    leaving->onCancelled = [first] { first->removeFromParent(); };
    leaving->setPosition(100, 200);
    first->getMenu()->addChild(leaving);
    XMenuLayer* kept = CancelHookItem::create([&phases](XMenuNode*, XTouchType type) {
        phases.push_back("after " + std::to_string(static_cast<int>(type)));
    });
    kept->setPosition(300, 200);
    after->getMenu()->addChild(kept);
    scene->addChild(screen);
    harness.frame();
    // A finger on each item.
    for (intptr_t finger : {0, 1}) {
        intptr_t id = finger;
        float x = finger == 0 ? 100 : 300;
        // The view takes y from the top of its frame, so the frame height minus 200 lands at scene
        // y 200, where both items sit. x is 100 for the first item and 300 for the second.
        float y = view->getFrameSize().height - 200;
        view->handleTouchesBegin(1, &id, &x, &y);
    }
    // Cancels both presses while both fingers are still down.
    screen->cancelMenuPress();
    for (intptr_t finger : {0, 1}) {
        intptr_t id = finger;
        float x = finger == 0 ? 100 : 300;
        float y = view->getFrameSize().height - 200;
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"first 0", "after 0"})) << "both presses were cancelled";
    EXPECT_EQ(screen->getChildrenCount(), 2u) << "its menu and the layer after";
}

// An item whose switch-off and cancel hooks run a hook.
class SwitchHookItem : public CancelHookItem {
public:
    // No callback is given; the item exists only to run onCancelled from its hooks.
    static SwitchHookItem* create() {
        auto* face = lark::Layer::create();
        face->setContentSize(lark::Size(100, 60));
        return lark::makeRef(new (std::nothrow) SwitchHookItem(), [&](SwitchHookItem* item) {
            return item->initWithLayers(face, nullptr, nullptr, nullptr);
        });
    }
    // Switching a menu off unselects its items, so this hook fires on a switch-off. Through the
    // inherited pressCancelled it also fires on a cancel. The base runs first.
    void setSelected(bool selected) override {
        CancelHookItem::setSelected(selected);
        if (!selected && onCancelled) {
            onCancelled();
        }
    }
};

// A layer held by the scene alone whose own item takes it away as the layer
// is switched off or its press cancelled: the walk over its layers goes on
// from a layer still whole.
TEST_F(XLayerTest, ALayerWhoseItemTakesItAwayAsItIsSwitchedOffOrCancelledStaysWholeMeanwhile) {
    // Each case either switches the layer off or cancels a press made first; the item's hook runs
    // on both paths.
    struct Case {
        const char* name;
        bool pressFirst;
        std::function<void(XLayer*)> call;
    };
    const Case cases[] = {
        {"switched off", false, [](XLayer* layer) { layer->setActivity(false); }},
        {"its press cancelled", true, [](XLayer* layer) { layer->cancelMenuPress(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XLayer* layer = XLayer::create();
        XLayer* inner = XLayer::create();
        layer->addChild(inner);
        SwitchHookItem* item = SwitchHookItem::create();
        item->setPosition(100, 200);
        layer->getMenu()->addChild(item);
        // The scene's child count before the layer is added, used to show at the end that the
        // layer has left.
        const size_t before = scene->getChildrenCount();
        scene->addChild(layer);
        harness.frame(); // the scene alone holds the layer now
        int hooks = 0;
        // Both hooks may run in one call, so only the first one removes the layer.
        item->onCancelled = [layer, &hooks] {
            if (++hooks == 1) {
                layer->removeFromParent();
            }
        };
        intptr_t id = 0;
        float x = 100, y = view->getFrameSize().height - 200;
        if (c.pressFirst) {
            view->handleTouchesBegin(1, &id, &x, &y);
        }
        // During this call the hook removes the layer from the scene, its only holder. The walk
        // that follows must still go on through a layer that is whole.
        c.call(layer);
        // At least one hook ran; which hooks run depends on the case.
        EXPECT_GE(hooks, 1);
        if (c.pressFirst) {
            // The finger lifted after the cancel belongs to a cancelled press.
            view->handleTouchesEnd(1, &id, &x, &y);
        }
        EXPECT_EQ(scene->getChildrenCount(), before) << "the layer left";
    }
}

// An item of the layer's own menu takes the menu away (its parent) as it is
// switched off: the layer goes on switching, cancelling and sizing without
// the menu it no longer has.
TEST_F(XLayerTest, ALayerWhoseOwnMenuAnItemTookAwayStaysUsable) {
    XLayer* layer = XLayer::create();
    SwitchHookItem* item = SwitchHookItem::create();
    item->setPosition(100, 200);
    layer->getMenu()->addChild(item);
    scene->addChild(layer);
    harness.frame(); // the layer alone holds its menu now
    // The item's parent is the layer's own menu. Removing it leaves the layer without a menu while
    // the switch-off is still running.
    item->onCancelled = [item] {
        if (lark::Node* menu = item->getParent()) {
            menu->removeFromParent();
        }
    };
    layer->setActivity(false);
    // Lets the frame's pool drain before the layer is used again without its menu.
    harness.frame();
    // Each of these calls would reach the menu if there were one; with the menu gone, the layer
    // must still take them.
    layer->setActivity(true);
    layer->cancelMenuPress();
    layer->setContentSize(lark::Size(320, 480));
    EXPECT_EQ(layer->getChildrenCount(), 0u) << "the menu is gone";
}

// The background is made on the first colour, at z -1024 below everything. A later colour reuses
// it and a size set in between reaches it, so the layer keeps two children: the menu and the
// background.
TEST_F(XLayerTest, TheBackgroundIsMadeOnceAndFollowsTheSize) {
    XLayer* layer = XLayer::create();
    layer->setBackgroundColor(lark::Color3B(239, 239, 239));
    lark::LayerColor* background = layer->getBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getLocalZOrder(), -1024);
    layer->setContentSize(lark::Size(320, 100));
    layer->setBackgroundColor(lark::Color3B(0, 129, 198));
    EXPECT_EQ(layer->getBackground(), background);
    EXPECT_EQ(layer->getChildrenCount(), 2u) << "the menu and one background";
    EXPECT_EQ(background->getColor(), lark::Color3B(0, 129, 198));
    EXPECT_EQ(background->getContentSize(), lark::Size(320, 100));
}

// The title-bar screen, over the application's own pictures.
class XBaseLayerTest : public SceneFixture {
public:
    // Points the bundle folder at the application's resources so the title bar's pictures load.
    // TearDown empties it again.
    void SetUp() override {
        SceneFixture::SetUp();
        static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance())
            ->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
    }
    void TearDown() override {
        static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance())->setBundleFolder("");
    }

    // Pushes a fresh scene holding a titled XBaseLayer and runs a frame, so the layer has entered
    // and its scene is running when it is returned.
    XBaseLayer* pushTitled(const std::string& title) {
        auto* second = lark::Scene::create();
        XBaseLayer* layer = XBaseLayer::create();
        layer->setTitle(title);
        second->addChild(layer);
        harness.director()->pushScene(second);
        harness.frame();
        return layer;
    }
};

TEST_F(XBaseLayerTest, TheFrameSitsWhereTheScreenExpectsIt) {
    XBaseLayer* layer = pushTitled("清河路口");
    lark::Node* bar = layer->getTitleBar();
    ASSERT_NE(bar, nullptr);
    // The bar spans the window's top 72 points: y 1136 - 72 = 1064, width 640, z 1023, one below
    // the menu's 1024.
    EXPECT_EQ(bar->getPosition(), lark::Vec2(0, 1136 - 72));
    EXPECT_EQ(bar->getContentSize(), lark::Size(640, 72));
    EXPECT_EQ(bar->getLocalZOrder(), 1023);
    ASSERT_EQ(bar->getChildrenCount(), 1u);
    auto* title = dynamic_cast<lark::Label*>(bar->getChildren().at(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "清河路口");
    // The title is centred in the bar: 640 / 2 = 320 across and 72 / 2 = 36 up.
    EXPECT_EQ(title->getPosition(), lark::Vec2(320, 36));

    XMenu* back = layer->getBackMenu();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getChildrenCount(), 1u);
    auto* arrow = dynamic_cast<XMenuSprite*>(back->getChildren().at(0));
    ASSERT_NE(arrow, nullptr);
    // The arrow is anchored at its left middle at y 1136 - 36 = 1100, the bar's middle line, and
    // its height fits within the bar.
    EXPECT_EQ(arrow->getAnchorPoint(), lark::Vec2(0, 0.5f));
    EXPECT_EQ(arrow->getPosition(), lark::Vec2(0, 1136 - 36));
    EXPECT_TRUE(arrow->getPicture()->isLoaded()) << "jiantou.png is one of the application's pictures";
    EXPECT_GT(arrow->getContentSize().width, 0);
    EXPECT_LE(arrow->getContentSize().height, 72);
}

// Each case pushes a fresh titled scene. A release on the arrow leaves the scene; a release after
// sliding off stays.
TEST_F(XBaseLayerTest, TheBackArrowLeavesOnReleaseAndNotOnSlidingOff) {
    struct Case {
        const char* name;
        bool slideOff;
    };
    for (const Case& c : {Case{"released on it", false}, Case{"slid off it", true}}) {
        SCOPED_TRACE(c.name);
        XBaseLayer* layer = pushTitled("返回");
        lark::Scene* shown = harness.director()->getRunningScene();
        lark::Node* arrow = layer->getBackMenu()->getChildren().at(0);
        const lark::Rect box = arrow->getBoundingBox();
        // The middle of the arrow's box, so the press lands on it whatever its size.
        const lark::Vec2 middle((box.getMinX() + box.getMaxX()) / 2, (box.getMinY() + box.getMaxY()) / 2);
        press(middle.x, middle.y);
        harness.frame();
        EXPECT_EQ(harness.director()->getRunningScene(), shown) << "a press alone stays";
        if (c.slideOff) {
            // y 500 is far below the bar and off the arrow.
            move(middle.x, 500);
            release(middle.x, 500);
        } else {
            release(middle.x, middle.y);
        }
        harness.frame();
        // Only a release on the arrow pops back to the fixture's scene.
        EXPECT_EQ(harness.director()->getRunningScene(), c.slideOff ? shown : scene);
    }
}

// The director changes screens at its next frame: until then the screen left keeps its
// back key and its back arrow, and a second back action in the same frame reaches it.
TEST_F(XBaseLayerTest, BackActionsHandledInOneFrameLeaveOneScreen) {
    struct Case {
        const char* name;
        std::vector<char> actions; // 'k': the back key, 'a': a tap on the back arrow
    };
    const Case cases[] = {
        {"two back keys", {'k', 'k'}},
        {"two taps on the arrow", {'a', 'a'}},
        {"a tap, then a key", {'a', 'k'}},
        {"a key, then a tap", {'k', 'a'}},
    };
    // A screen with a back arrow that listens for the back key, as the video screen is.
    const auto push = [this](const char* title) {
        auto* screen = lark::Scene::create();
        XBaseLayer* layer = XBaseLayer::create();
        layer->setTitle(title);
        layer->setKeyboardOff(false);
        screen->addChild(layer);
        harness.director()->pushScene(screen);
        harness.frame();
        return layer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two screens are pushed, so a second, wrong pop would reach the fixture's scene instead
        // of below.
        lark::Scene* below = push("下面")->getScene();
        XBaseLayer* top = push("上面");
        ASSERT_EQ(harness.director()->getRunningScene(), top->getScene());

        const lark::Rect box = top->getBackMenu()->getChildren().at(0)->getBoundingBox();
        // All actions run before a frame, so the director has not yet changed scenes when the
        // second action arrives.
        for (const char action : c.actions) {
            if (action == 'k') {
                backKey(true);
                backKey(false);
            } else {
                tap((box.getMinX() + box.getMaxX()) / 2, (box.getMinY() + box.getMaxY()) / 2);
            }
        }
        harness.frame();
        EXPECT_EQ(harness.director()->getRunningScene(), below) << "only the screen pressed on goes";
        // Pops whatever is left, back to the fixture's scene, so the next case starts from it.
        while (harness.director()->getRunningScene() != scene) {
            harness.director()->popScene();
            harness.frame();
        }
    }
}

} // namespace
