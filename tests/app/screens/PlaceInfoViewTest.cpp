/*
 * Tests PlaceInfoView, a camera list whose rows are XMenuNodes that each hold a PlaceInfoLayer, on
 * a phone-sized ViewRig. The fixture puts a fresh view in a running scene and counts
 * ScrollViewSizeChange events whose user data is this view. opened() reads the console's debug
 * messages to learn which camera a tap opened. The tests check row layout, size posts, the
 * tap-versus-drag rule, and that only rows inside the view's window are made visible and built.
 * TearDown waits for video players to stop and ends the HTTP client.
 */
#include "screens/PlaceInfoView.h"

#include "screens/PlaceInfoLayer.h"
#include "toolkit/XMenuNode.h"

#include "FrameLoop.h"
#include "MainScreenDriver.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::nodesOf;
using vallorin::test::UserInput;
using vallorin::test::worldCentre;

// The path embeds the id, so an opened-camera message shows which record was used.
FileInfo camera(int id, const std::string& name, const std::string& region = "东城区") {
    FileInfo info;
    info.cameraId = id;
    info.name = name;
    info.region = region;
    info.path = "http://127.0.0.1:1/live/" + std::to_string(id) + ".ts";
    return info;
}

class PlaceInfoViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        lark::FileUtils::getInstance()->addSearchPath(std::string(LARK_SOURCE_DIR) + "/Resources");
        // Debug messages must be on for opened() to find the open camera lines.
        rig.director()->getConsole()->setSendDebugMessages(true);
        scene = lark::Scene::create();
        view = PlaceInfoView::create();
        scene->addChild(view);
        rig.director()->runWithScene(scene);
        rig.harness().frame();
        // The listener is added after the first frame, so posted counts only posts from the tests'
        // own calls.
        sizeEvents = rig.director()->getEventDispatcher()->addCustomListener(
            "ScrollViewSizeChange", [this](lark::EventCustom* event) {
                // Filtering by user data ignores size events from any other scroll view.
                if (event->getUserData() == view) {
                    ++posted;
                }
            });
    }
    void TearDown() override {
        rig.director()->getEventDispatcher()->removeEventListener(sizeEvents);
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
        vallorin::test::endHttpClient(rig.harness());
    }

    // An opened camera's video screen covers the list: back to the list.
    void leaveVideoScreen() {
        // The frame lets the pop take effect before the running scene is checked.
        rig.director()->popScene();
        rig.harness().frame();
        EXPECT_EQ(rig.director()->getRunningScene(), scene);
    }

    std::vector<std::string> opened() {
        std::vector<std::string> lines;
        // takeDebugMessages drains the console, so each call sees only messages since the previous
        // one. Trailing newlines are stripped before the prefix test (rfind at 0).
        for (std::string line : rig.director()->getConsole()->takeDebugMessages()) {
            while (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            if (line.rfind("open camera ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    ViewRig rig{ViewRigOptions::phone()};
    UserInput user{rig};
    lark::Scene* scene = nullptr;
    PlaceInfoView* view = nullptr;
    lark::EventListenerCustom* sizeEvents = nullptr;
    int posted = 0;
};

TEST_F(PlaceInfoViewTest, RowsStackUpwardsAndAReleasedRowOpensTheCameraItShows) {
    view->setPosition(0, 200);
    view->setData({camera(1, "人民路"), camera(2, "新华街"), camera(1, "学府路")});
    rig.harness().frame();
    EXPECT_EQ(posted, 1);
    // Rows are 63 points apart, so three rows give 189.
    EXPECT_EQ(view->getContentSize().height, 189);
    const std::vector<XMenuNode*>& rows = view->getRows();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // rows[i] shows record i from the bottom up, with its centre 30 above its bottom. For
        // example, rows[2] is centred at 200 + 126 + 30 = 356.
        EXPECT_FLOAT_EQ(worldCentre(rows[i]).y, 200 + 63 * i + 30) << i;
        EXPECT_TRUE(rows[i]->isVisible()) << i;
    }
    EXPECT_EQ(rows[2]->getTag(), 1);
    EXPECT_EQ(rows[1]->getTag(), 2);
    // The row shows its camera's name, the icons and the divider.
    PlaceInfoLayer* top = nodesOf<PlaceInfoLayer>(rows[2]).front();
    EXPECT_EQ(top->getContentSize().height, 60);
    std::vector<lark::Label*> labels = nodesOf<lark::Label>(top);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->getString(), "学府路");
    // The icons and the divider (the label draws its text with a sprite of its own).
    int pictures = 0;
    for (lark::Node* child : top->getChildren()) {
        pictures += dynamic_cast<lark::Sprite*>(child) != nullptr;
    }
    EXPECT_EQ(pictures, 3);

    // The top row has id 1 like the bottom one: its own record opens.
    vallorin::test::tapNode(user, rows[2]);
    // The expected line carries the third record's name and path, not the first record that shares
    // id 1.
    EXPECT_EQ(opened(), (std::vector<std::string>{"open camera 1 学府路 http://127.0.0.1:1/live/1.ts"}));
    leaveVideoScreen();
    vallorin::test::tapNode(user, rows[1]);
    EXPECT_EQ(opened(), (std::vector<std::string>{"open camera 2 新华街 http://127.0.0.1:1/live/2.ts"}));
    leaveVideoScreen();

    // Sliding off a row opens nothing.
    const lark::Vec2 at = worldCentre(rows[1]);
    user.press(at.x, at.y);
    rig.harness().frame();
    // The drag ends 300 points above the row and the release happens there, off the row.
    user.drag(at.x, at.y + 300);
    rig.harness().frame();
    user.release(at.x, at.y + 300);
    rig.harness().frame();
    EXPECT_TRUE(opened().empty());

    // Fewer cameras shrink the list; none still posts the size.
    view->setData({camera(5, "望江门")});
    EXPECT_EQ(view->getContentSize().height, 63);
    view->setData({});
    EXPECT_EQ(view->getContentSize().height, 0);
    EXPECT_TRUE(view->getRows().empty());
    // Each of the three setData calls posts once, the empty one included.
    EXPECT_EQ(posted, 3);
}

TEST_F(PlaceInfoViewTest, OnlyTheRowsInsideTheListWindowAreDrawn) {
    std::vector<FileInfo> cameras;
    for (int i = 0; i < 2000; ++i) {
        cameras.push_back(camera(i + 1, "路口" + std::to_string(i + 1)));
    }
    // A 500-point window at the bottom of the screen, scrolled to row 1000.
    view->setViewSize(lark::Size(640, 500));
    view->setData(cameras);
    auto shown = [this] {
        std::vector<int> rows;
        for (size_t i = 0; i < view->getRows().size(); ++i) {
            if (view->getRows()[i]->isVisible()) {
                rows.push_back(int(i));
            }
        }
        return rows;
    };
    struct Case {
        float offset;
        int first;
        int last;
    };
    // Rows i span [63 i, 63 i + 60]; the window is [-offset, -offset + 500].
    const Case cases[] = {{-63000, 1000, 1007},
                          {-63000 - 40, 1000, 1008},
                          {0, 0, 7},
                          {-(63 * 1999), 1999, 1999},
                          {-(63 * 1000) + 61, 999, 1006}};
    for (const Case& c : cases) {
        view->setPositionY(c.offset);
        rig.harness().frame();
        const std::vector<int> rows = shown();
        ASSERT_FALSE(rows.empty()) << c.offset;
        EXPECT_EQ(rows.front(), c.first) << c.offset;
        EXPECT_EQ(rows.back(), c.last) << c.offset;
        EXPECT_EQ(int(rows.size()), c.last - c.first + 1) << c.offset;
    }
    // A hidden row takes no touch.
    view->setPositionY(0);
    rig.harness().frame();
    // At offset 0 the window ends at 500, far below row 100's start at 6300.
    EXPECT_FALSE(view->getRows()[100]->isVisible());

    // Only the rows that were shown have made their pictures and text; a row
    // that scrolls into the window builds them for its first drawing.
    auto built = [this](int row) {
        PlaceInfoLayer* layer = nodesOf<PlaceInfoLayer>(view->getRows()[row]).front();
        EXPECT_EQ(layer->isRowBuilt(), !nodesOf<lark::Label>(layer).empty()) << row;
        return layer->isRowBuilt();
    };
    // These rows were shown in some case above: 0 and 7 at offset 0, 999 in the last case, 1000
    // and 1008 at -63000 and -63040, and 1999 alone at the end. The next list was never inside a
    // window.
    for (int row : {0, 7, 999, 1000, 1008, 1999}) {
        EXPECT_TRUE(built(row)) << row;
    }
    for (int row : {8, 100, 500, 998, 1009, 1998}) {
        EXPECT_FALSE(built(row)) << row;
    }
    // This offset puts row 500's span [31500, 31560] at the window's bottom.
    view->setPositionY(-63 * 500);
    rig.harness().frame();
    ASSERT_TRUE(built(500));
    std::vector<lark::Label*> labels = nodesOf<lark::Label>(view->getRows()[500]);
    ASSERT_EQ(labels.size(), 1u);
    // Names are numbered from 1, so row 500 shows the 501st name. A positive width shows that its
    // text was laid out.
    EXPECT_EQ(labels[0]->getString(), "路口501");
    EXPECT_GT(labels[0]->getContentSize().width, 0);
}

} // namespace
