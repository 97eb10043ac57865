// Probes of the toolkit's own steps around the calls it makes: a node's
// entry calls every child's entry first, and a child may take its parent
// off the stage there. A layer whose own onEnter goes on after its base's
// then sets up for a stage it is no longer on.
//
// Driven as a user drives the application: touches and keys through SDL's
// events into the platform view, frames through the director.

#include "map/MapViewInfo.h"
#include "map/XMapPointView.h"
#include "map/XMapView.h"
#include "screens/MainLayer.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"
#include "toolkit/XScrollView.h"

#include "ParentMover.h"
#include "ToolkitFixture.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/RetainGuard.h"
#include "scene/Layer.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <vector>

namespace {

using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::UserInput;

// A child that, the first time it enters, takes `target` off its parent
// (without cleanup when asked: its holder keeps it to show again).
lark::Node* leaverOf(lark::Node* target, bool cleanup) {
    return vallorin::test::ParentMover::create(target, nullptr, vallorin::test::ParentMove::OffOnEntry,
                                               cleanup);
}

class ToolkitCallOutProbe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        rig.harness().frame();
    }

    ViewRig rig{ViewRigOptions::phone()};
    UserInput user{rig};
    lark::Scene* scene = nullptr;
};

// A screen that counts its back keys.
class BackCounter : public XLayer {
public:
    static BackCounter* create() {
        return lark::makeRef<BackCounter>([](BackCounter* layer) {
            layer->setKeyboardOff(false);
            return layer->init();
        });
    }
    void onKeyBack() override { ++backKeys; }
    int backKeys = 0;
};

TEST_F(ToolkitCallOutProbe, LayerLeftDuringItsEntryHearsOneBackKeyOnceShownAgain) {
    BackCounter* layer = BackCounter::create();
    const lark::RetainGuard keep(layer);
    layer->addChild(leaverOf(layer, false));
    scene->addChild(layer);
    ASSERT_EQ(layer->getParent(), nullptr);
    ASSERT_FALSE(layer->isRunning());

    // Shown again, as its holder may.
    scene->addChild(layer);
    ASSERT_TRUE(layer->isRunning());
    rig.harness().frame();
    user.back();
    rig.harness().frame();
    EXPECT_EQ(layer->backKeys, 1) << "one back key reached the layer's onKeyBack more than once";
}

TEST_F(ToolkitCallOutProbe, DialogLeftDuringItsEntryCoversNothing) {
    int answers = 0;
    XMessageBox* box = XMessageBox::create("?", "yes", "no", [&answers](bool) { ++answers; });
    ASSERT_NE(box, nullptr);
    const lark::RetainGuard keep(box);
    lark::Node* below = lark::Layer::create();
    scene->addChild(below);
    box->addChild(leaverOf(box, false));
    scene->addChild(box, XPushDialog::kDialogZOrder);
    ASSERT_EQ(box->getParent(), nullptr);
    ASSERT_FALSE(box->isRunning());
    rig.harness().frame();
    EXPECT_FALSE(XPushDialog::coversNode(below))
        << "a dialog taken off the stage as it entered still covers the screen";
}

TEST_F(ToolkitCallOutProbe, EditBoxLeftDuringItsEntryHearsNoTouchOnceGone) {
    XEditBox* box = XEditBox::create("name", "", "", "Arial", lark::Color4B(0, 0, 0, 255), 28);
    ASSERT_NE(box, nullptr);
    box->retain();
    box->setPosition(320, 568);
    box->addChild(leaverOf(box, true));
    scene->addChild(box);
    ASSERT_EQ(box->getParent(), nullptr);
    ASSERT_FALSE(box->isRunning());
    // Its holder lets go of the box, which was never on the stage after all.
    box->release();
    rig.harness().frame();
    // A tap anywhere: nothing of the box may hear it.
    user.tap(100, 100);
    EXPECT_FALSE(rig.view()->isKeyboardShown());
}

// The native map stands for the layer while it is on the stage: one taken
// off as it entered has none, and its pin selections reach nobody once it
// is gone.
TEST_F(ToolkitCallOutProbe, MapLeftDuringItsEntryLeavesNoNativeMapNorListener) {
    const size_t mapsBefore = getMapViewInfoList().size();
    const size_t overlaysBefore = rig.view()->getOverlays().size();
    XMapView* map = XMapView::create({});
    ASSERT_NE(map, nullptr);
    map->retain();
    int selections = 0;
    map->setSelectCallback([&selections](int) { ++selections; });
    map->addChild(leaverOf(map, true));
    scene->addChild(map);
    ASSERT_EQ(map->getParent(), nullptr);
    ASSERT_FALSE(map->isRunning());
    EXPECT_EQ(getMapViewInfoList().size(), mapsBefore)
        << "a native map is registered for a map off the stage";
    EXPECT_EQ(rig.view()->getOverlays().size(), overlaysBefore)
        << "a native map is shown for a map off the stage";
    map->release();
    rig.harness().frame();
    // A pin selected on whatever native map is left.
    int camera = 7;
    lark::EventCustom selected(XMapPointView::kSelectEvent);
    selected.setUserData(&camera);
    rig.director()->getEventDispatcher()->dispatchEvent(&selected);
    EXPECT_EQ(selections, 0);
}

TEST_F(ToolkitCallOutProbe, IntroLeftDuringItsEntryHearsNoTouchOnceGone) {
    MainLayer* intro = MainLayer::create();
    ASSERT_NE(intro, nullptr);
    intro->retain();
    intro->addChild(leaverOf(intro, true));
    scene->addChild(intro);
    ASSERT_EQ(intro->getParent(), nullptr);
    ASSERT_FALSE(intro->isRunning());
    intro->release();
    rig.harness().frame();
    user.tap(100, 100);
    EXPECT_EQ(rig.director()->getRunningScene(), scene);
}

// A box whose result shows it again (takes it off and puts it back on the
// screen, a new attachment) stays shown: the answer takes off only the box
// its result left where it was.
TEST_F(ToolkitCallOutProbe, MessageBoxShownAgainByItsResultStaysShown) {
    std::vector<bool> answers;
    XMessageBox* box = nullptr;
    box = XMessageBox::create("?", "yes", "no", [&](bool value) {
        answers.push_back(value);
        box->removeFromParentAndCleanup(false);
        scene->addChild(box, XPushDialog::kDialogZOrder);
    });
    ASSERT_NE(box, nullptr);
    const lark::RetainGuard keep(box);
    scene->addChild(box, XPushDialog::kDialogZOrder);
    rig.harness().frame();
    box->onCancel(box->getCancelItem(), XTouchType::ReleasedInside);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(box->getParent(), scene) << "the box its result showed again was taken off";
}

// A list that grows as it is moved, once armed (one that loads more rows
// when it is scrolled): the move's own setter changes its size, which the
// scroll view hears inside its own move.
class GrowingContainer : public XLayer {
public:
    static GrowingContainer* create() { return lark::makeRef<GrowingContainer>(); }
    using XLayer::setPosition;
    void setPosition(float x, float y) override {
        if (armed) {
            armed = false;
            setContentSize(lark::Size(getContentSize().width, getContentSize().height + 100));
        }
        XLayer::setPosition(x, y);
    }
    bool armed = false;
};

class ScrollOwnMoveProbe : public vallorin::test::SceneFixture, public testing::WithParamInterface<bool> {};

// A move of the view's own (back to the top) cancels no press: a row held
// down through it still clicks when released, also when the list grows
// while it is moved.
TEST_P(ScrollOwnMoveProbe, KeepsTheRowPressedThroughIt) {
    XScrollView* view = XScrollView::create();
    view->setContentSize(lark::Size(640, 400));
    view->setPosition(0, 300);
    GrowingContainer* container = GrowingContainer::create();
    container->setContentSize(lark::Size(640, 1000));
    std::vector<int> phases;
    XMenuLayer* row =
        XMenuLayer::create(lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), 640, 60), nullptr,
                           nullptr, [&phases](XMenuNode*, XTouchType type) { phases.push_back(int(type)); });
    row->setPosition(320, 970);
    container->getMenu()->addChild(row);
    view->setContainer(container);
    scene->addChild(view);
    harness.frame();

    press(320, 670);
    ASSERT_EQ(phases, (std::vector<int>{0}));
    container->armed = GetParam();
    view->scrollToTop();
    const float rowY = row->getParent()->convertToWorldSpace(row->getPosition()).y;
    release(320, rowY);
    EXPECT_EQ(phases, (std::vector<int>{0, 2})) << "the view's own move cancelled the press";
}

INSTANTIATE_TEST_SUITE_P(ListGrowingAsItMoves, ScrollOwnMoveProbe, testing::Bool());

} // namespace
