/*
 * Checks the region picker as it hangs on a running scene. Each test starts from SetUp's picker,
 * which is 254 × 500 with its top-left corner at (10, 900), and draws a frame after every change
 * before it reads the layout. Chosen tags go into `chosen` and closings are counted in `closed`,
 * so a test can see what a tap did. `rows()` orders the rows by height on screen, so "top" means
 * the highest row whatever the children's order.
 */
#include "screens/SelectPlaceInfoView.h"

#include "toolkit/XMenuNode.h"
#include "toolkit/XScrollView.h"

#include "MainScreenDriver.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Director.h"
#include "core/FileUtils.h"
#include "scene/Label.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::nodesOf;
using vallorin::test::UserInput;
using vallorin::test::worldCentre;

// A 254 × 500 picker hanging from (10, 900) on a running scene.
class SelectPlaceInfoViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        lark::FileUtils::getInstance()->addSearchPath(std::string(LARK_SOURCE_DIR) + "/Resources");
        scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        rig.harness().frame();
        picker = SelectPlaceInfoView::create();
        picker->selectCallback = [this](int tag) { chosen.push_back(tag); };
        picker->closeCallback = [this] { ++closed; };
        // With the anchor honoured, anchor (0, 1) puts the top-left corner at (10, 900), so the
        // picker covers x 10–264 and y 400–900; every expected coordinate below rests on this.
        picker->setIgnoreAnchorPointForPosition(false);
        picker->setContentSize(lark::Size(254, 500));
        picker->setAnchorPoint(lark::Vec2(0, 1));
        picker->setPosition(10, 900);
        scene->addChild(picker, 10);
        rig.harness().frame();
    }

    // Closing is seen as the picker leaving the scene, not as a flag on it.
    bool open() const { return !nodesOf<SelectPlaceInfoView>(scene).empty(); }

    // The rows, top first.
    std::vector<XMenuNode*> rows() const {
        // World y grows upward, so sorting by descending centre y puts the top row first.
        std::vector<XMenuNode*> found = nodesOf<XMenuNode>(picker);
        std::sort(found.begin(), found.end(),
                  [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).y > worldCentre(b).y; });
        return found;
    }

    ViewRig rig{ViewRigOptions::phone()};
    UserInput user{rig};
    lark::Scene* scene = nullptr;
    SelectPlaceInfoView* picker = nullptr;
    std::vector<int> chosen;
    int closed = 0;
};

TEST_F(SelectPlaceInfoViewTest, RowsTopDownAreTaggedFromTheBottom) {
    picker->setData({"全部", "东城区", "西城区"});
    rig.harness().frame();
    const std::vector<XMenuNode*> top = rows();
    ASSERT_EQ(top.size(), 3u);
    const std::vector<std::string> names = {"全部", "东城区", "西城区"};
    // For i = 1: the centre y is 900 − 3 − 30 − 63 = 804 and the tag is 1; the top row's tag is 2
    // and the bottom row's is 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodesOf<lark::Label>(top[i]).front()->getString(), names[i]);
        EXPECT_EQ(top[i]->getTag(), 2 - i);
        // The holder is 63 n high: a 3-point gap lies above the top row.
        EXPECT_FLOAT_EQ(worldCentre(top[i]).y, 900 - 3 - 30 - 63 * i) << "the first region at the top";
        // 137 is the picker's left edge plus half of its 254-point width: each row is centred
        // across the picker.
        EXPECT_FLOAT_EQ(worldCentre(top[i]).x, 10 + 127);
    }

    // A second call replaces the rows.
    picker->setData({"全部", "南湖区"});
    rig.harness().frame();
    ASSERT_EQ(rows().size(), 2u);

    // Sliding off a row chooses nothing and keeps the picker.
    const lark::Vec2 at = worldCentre(rows()[1]);
    user.press(at.x, at.y);
    rig.harness().frame();
    user.drag(at.x + 400, at.y);
    rig.harness().frame();
    user.release(at.x + 400, at.y);
    rig.harness().frame();
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(open());

    // A touch on the picker's empty part keeps it open.
    user.tap(100, 500);
    EXPECT_TRUE(open());
    EXPECT_EQ(closed, 0);

    vallorin::test::tapNode(user, rows()[1]);
    EXPECT_EQ(chosen, std::vector<int>{0});
    EXPECT_FALSE(open());
    EXPECT_EQ(closed, 1);
}

TEST_F(SelectPlaceInfoViewTest, NoRegionsGiveAnEmptyPickerThatATouchOutsideCloses) {
    EXPECT_TRUE(picker->setData({}));
    rig.harness().frame();
    EXPECT_TRUE(rows().empty());
    ASSERT_NE(picker->getScrollView(), nullptr);
    // (500, 1000) is right of and above the picker's box, so the tap lands outside it.
    user.tap(500, 1000);
    EXPECT_FALSE(open());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
