// The application's layers around their life calls: a node's entry calls
// every child's entry first, and its exit every child's exit, and a child
// may move its parent there. Its entry may take the layer off the stage
// (and put it back: an entry of the layer's own inside the first), its exit
// may put the layer back. Whatever the child does, the layer ends set up
// once while it is on the stage, and nothing of it is left once it is gone.
//
// Driven as a user drives the application: touches and keys through SDL's
// events into the platform view, frames through the director.

#include "map/MapViewInfo.h"
#include "map/XMapPointView.h"
#include "map/XMapView.h"
#include "screens/MainLayer.h"
#include "screens/SelectPlaceInfoView.h"
#include "screens/WayfenAdLayer.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XLayer.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"
#include "toolkit/XScrollView.h"

#include "ParentMover.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::UserInput;

using Move = vallorin::test::ParentMove;

const char* nameOf(Move move) {
    switch (move) {
    case Move::OffOnEntry:
        return "taken off by a child's entry";
    case Move::OffAndBackOnEntry:
        return "taken off and put back by a child's entry";
    case Move::BackOnExit:
        return "put back by a child's exit";
    }
    return "";
}

// A screen that counts its back keys where the test reads them.
class BackCounter : public XLayer {
public:
    static BackCounter* create(int* count) {
        return lark::makeRef<BackCounter>([count](BackCounter* layer) {
            layer->_count = count;
            layer->setKeyboardOff(false);
            return layer->init();
        });
    }
    void onKeyBack() override { ++*_count; }

private:
    int* _count = nullptr;
};

class LayerLifeCall : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        rig.harness().frame();
    }

    void swipe(float fromX, float toX, float y) {
        user.press(fromX, y);
        rig.pump();
        rig.harness().frame();
        user.drag((fromX + toX) / 2, y);
        rig.pump();
        user.drag(toX, y);
        rig.pump();
        user.release(toX, y);
        rig.pump();
        rig.harness().frame();
    }

    // One of the application's layers: how it is made, how the test sees
    // that it is set up once on the stage, and that nothing of it is left
    // once it is gone.
    struct Subject {
        std::string name;
        std::function<lark::Node*()> make;
        std::function<void(lark::Node*)> setUpOnce;
        std::function<void()> nothingLeft;
        int zOrder = 0;
    };

    // Shows the layer with a child that moves it, shows it again when the
    // move left it off the stage, takes it off and shows it again once more,
    // then takes it off for good and lets go of it. It is looked at after
    // each step.
    void play(const Subject& subject, Move move) {
        SCOPED_TRACE(subject.name + ", " + nameOf(move));
        lark::Node* target = subject.make();
        ASSERT_NE(target, nullptr);
        target->retain();
        target->addChild(vallorin::test::ParentMover::create(target, scene, move));
        scene->addChild(target, subject.zOrder);
        if (move == Move::BackOnExit) {
            target->removeFromParentAndCleanup(false);
            ASSERT_EQ(target->getParent(), scene);
        }
        if (!target->getParent()) {
            // Off the stage, nothing of it answers, as once it is gone.
            subject.nothingLeft();
            scene->addChild(target, subject.zOrder);
        }
        ASSERT_TRUE(target->isRunning());
        rig.harness().frame();
        subject.setUpOnce(target);

        target->removeFromParentAndCleanup(false);
        scene->addChild(target, subject.zOrder);
        rig.harness().frame();
        subject.setUpOnce(target);

        target->removeFromParentAndCleanup(true);
        target->release();
        rig.harness().frame();
        subject.nothingLeft();
    }

    // A layer that builds its children on its first entry has as many as
    // one shown plainly.
    Subject builtOnce(const std::string& name, std::function<lark::Node*()> make) {
        lark::Node* plain = make();
        scene->addChild(plain);
        const size_t children = plain->getChildrenCount();
        plain->removeFromParent();
        return {name, make,
                [children](lark::Node* target) {
                    // The mover is a child of its own.
                    EXPECT_EQ(target->getChildrenCount(), children + 1) << "built more than once";
                },
                [] {}};
    }

    ViewRig rig{ViewRigOptions::phone()};
    UserInput user{rig};
    lark::Scene* scene = nullptr;
};

const Move kMoves[] = {Move::OffOnEntry, Move::OffAndBackOnEntry, Move::BackOnExit};

TEST_F(LayerLifeCall, ALayerMovedByAChildIsSetUpOnceOnTheStageAndLeavesNothingWhenGone) {
    int backKeys = 0;
    const Subject backKey{"a layer hearing the back key",
                          [&backKeys] { return BackCounter::create(&backKeys); },
                          [&](lark::Node*) {
                              const int before = backKeys;
                              user.back();
                              rig.harness().frame();
                              EXPECT_EQ(backKeys, before + 1) << "one back key heard other than once";
                          },
                          [&] {
                              const int before = backKeys;
                              user.back();
                              rig.harness().frame();
                              EXPECT_EQ(backKeys, before);
                          }};

    const Subject editBox{"an edit box",
                          [] {
                              XEditBox* box =
                                  XEditBox::create("name", "", "", "Arial", lark::Color4B(0, 0, 0, 255), 28);
                              if (box) {
                                  box->setContentSize(lark::Size(400, 60));
                                  box->setPosition(320, 568);
                              }
                              return box;
                          },
                          [&](lark::Node* target) {
                              auto* box = static_cast<XEditBox*>(target);
                              user.tap(320, 568);
                              EXPECT_TRUE(box->isFocused()) << "a tap on the box did not focus it";
                              user.tap(20, 20);
                              EXPECT_FALSE(box->isFocused());
                          },
                          [&] {
                              user.tap(320, 568);
                              EXPECT_FALSE(rig.view()->isKeyboardShown());
                          }};

    const size_t mapsBefore = getMapViewInfoList().size();
    int selections = 0;
    const auto selectPin = [&] {
        int camera = 7;
        lark::EventCustom selected(XMapPointView::kSelectEvent);
        selected.setUserData(&camera);
        rig.director()->getEventDispatcher()->dispatchEvent(&selected);
    };
    const Subject map{"a map",
                      [&selections] {
                          XMapView* view = XMapView::create({});
                          if (view) {
                              view->setSelectCallback([&selections](int) { ++selections; });
                          }
                          return view;
                      },
                      [&](lark::Node*) {
                          EXPECT_EQ(getMapViewInfoList().size(), mapsBefore + 1) << "native maps made";
                          const int before = selections;
                          selectPin();
                          EXPECT_EQ(selections, before + 1) << "one pin selection heard other than once";
                      },
                      [&] {
                          EXPECT_EQ(getMapViewInfoList().size(), mapsBefore);
                          const int before = selections;
                          selectPin();
                          EXPECT_EQ(selections, before);
                      }};

    const Subject intro{"the intro", [] { return MainLayer::create(); },
                        [&](lark::Node* target) {
                            auto* layer = static_cast<MainLayer*>(target);
                            const int slide = layer->getCurrentSlide();
                            ASSERT_LT(slide, MainLayer::kSlideCount - 1);
                            swipe(500, 100, 568);
                            EXPECT_EQ(layer->getCurrentSlide(), slide + 1)
                                << "one swipe moved other than once";
                            swipe(100, 500, 568);
                            EXPECT_EQ(layer->getCurrentSlide(), slide);
                        },
                        [&] {
                            swipe(500, 100, 568);
                            EXPECT_EQ(rig.director()->getRunningScene(), scene);
                        }};

    lark::Node* below = lark::Layer::create();
    scene->addChild(below);
    const Subject dialog{
        "a message box", [] { return XMessageBox::create("?", "yes", "no", [](bool) {}); },
        [below](lark::Node*) {
            EXPECT_TRUE(XPushDialog::coversNode(below)) << "a dialog on the stage covers nothing";
        },
        [below] { EXPECT_FALSE(XPushDialog::coversNode(below)); }, XPushDialog::kDialogZOrder};

    for (const Subject* subject : {&backKey, &editBox, &map, &intro, &dialog}) {
        for (Move move : kMoves) {
            play(*subject, move);
        }
    }
}

TEST_F(LayerLifeCall, ALayerMovedByAChildBuildsItsChildrenOnce) {
    const std::vector<Subject> subjects = {
        builtOnce("a scroll view", [] { return XScrollView::create(); }),
        builtOnce("a titled page", [] { return XBaseLayer::create(); }),
        builtOnce("an advertisement's page", [] { return WayfenAdLayer::create(AdInfo()); }),
    };
    for (const Subject& subject : subjects) {
        for (Move move : kMoves) {
            play(subject, move);
        }
    }
}

// The region picker's close callback tells its creator that it left the
// scene graph: never while it is on the stage.
TEST_F(LayerLifeCall, ARegionPickerPutBackByAChildIsNotClosed) {
    int closes = 0;
    int closesOnStage = 0;
    const Subject picker{"a region picker",
                         [&] {
                             SelectPlaceInfoView* view = SelectPlaceInfoView::create();
                             if (view) {
                                 view->setData({"东城区", "西城区"});
                                 view->closeCallback = [&closes, &closesOnStage, view] {
                                     ++closes;
                                     closesOnStage += view->isRunning() ? 1 : 0;
                                 };
                             }
                             return view;
                         },
                         [&](lark::Node*) { EXPECT_EQ(closesOnStage, 0) << "closed while on the stage"; },
                         [&] { EXPECT_EQ(closesOnStage, 0); }};
    for (Move move : kMoves) {
        const int before = closes;
        play(picker, move);
        // Each time it left the stage: taken off to be shown again, and for
        // good; and once more when a child's entry took it off.
        EXPECT_EQ(closes - before, move == Move::BackOnExit ? 2 : 3) << nameOf(move);
    }
}

} // namespace
