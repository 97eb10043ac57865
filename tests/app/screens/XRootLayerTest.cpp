#include "screens/XRootLayer.h"

#include "app/ScreenSettings.h"
#include "map/MapView.h"
#include "map/MapViewInfo.h"
#include "map/XMapView.h"
#include "map/XMapViewIOS.h"
#include "screens/PlaceInfoLayer.h"
#include "screens/PlaceInfoView.h"
#include "screens/SelectPlaceInfoView.h"
#include "screens/XVideoLayer.h"
#include "state/XMain.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XScrollView.h"

#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "MainScreenDriver.h"
#include "MainScreenMap.h"
#include "ParentMover.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "state/ProcessExit.h"
#include "support/HeldCalls.h"
#include "support/Pixels.h"
#include "support/TempFolder.h"
#include "widgets/ScrollView.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace held = lark::test::held;
using lark::test::PixelImage;
using lark::test::TempFolder;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::DemoCityProcess;
using vallorin::test::nodesOf;
using vallorin::test::runChildTest;
using vallorin::test::runFramesUntil;
using vallorin::test::sharedDemoCity;
using vallorin::test::tapNode;
using vallorin::test::UserInput;
using vallorin::test::worldCentre;

// The screen the application's settings give (LARK_SCREEN_SIZE,
// LARK_SCREEN_SCALE; the phone above when they are not set), judged by the
// application's rule as the program's entry does.
ViewRigOptions screenOfSettings() {
    ScreenSettings::apply();
    const lark::LKScreen* screen = lark::LKScreen::mainScreen();
    ViewRigOptions options;
    options.width = screen->getBounds().size.width;
    options.height = screen->getBounds().size.height;
    options.scale = screen->getScale();
    return options;
}

std::string outputPath(const std::string& name) {
    std::filesystem::create_directories(LARK_TEST_OUTPUT_DIR);
    return std::string(LARK_TEST_OUTPUT_DIR) + "/" + name;
}

// The main screen as the intro leaves it: pushed on a running scene, on the
// headless platform view, talking to a demo city.
class MainScreen {
public:
    explicit MainScreen(ViewRig& rig) : rig(rig), user(rig) {
        lark::FileUtils::getInstance()->addSearchPath(std::string(LARK_SOURCE_DIR) + "/Resources");
        rig.director()->getConsole()->setSendDebugMessages(true);
        rig.director()->runWithScene(lark::Scene::create());
        rig.harness().frame();
        lark::Scene* scene = XRootLayer::createScene();
        root = nodesOf<XRootLayer>(scene).front();
        rig.director()->pushScene(scene);
        rig.harness().frame();
    }

    lark::Scene* running() const { return rig.director()->getRunningScene(); }

    // An opened camera's video screen covers the main screen: back to it.
    void leaveVideoScreen() {
        if (running() != root->getScene()) {
            rig.director()->popScene();
            frames(2);
        }
        EXPECT_EQ(running(), root->getScene());
    }

    std::vector<XMessageBox*> dialogs() const { return nodesOf<XMessageBox>(running()); }

    // The texts of every label under a node.
    static std::vector<std::string> texts(lark::Node* node) {
        std::vector<std::string> found;
        for (lark::Label* label : nodesOf<lark::Label>(node)) {
            found.push_back(label->getString());
        }
        return found;
    }

    static bool shows(lark::Node* node, const std::string& text) {
        const std::vector<std::string> all = texts(node);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // The dialog's buttons, left (the first) to right.
    static std::vector<XMenuNode*> buttons(XMessageBox* box) {
        std::vector<XMenuNode*> items = nodesOf<XMenuNode>(box);
        std::sort(items.begin(), items.end(),
                  [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).x < worldCentre(b).x; });
        return items;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            rig.harness().frame();
        }
    }

    bool waitForList() {
        return runFramesUntil(rig.harness(), [this] { return root->getPlaceView() != nullptr; });
    }

    // The names of the rows drawn now, top row first.
    std::vector<std::string> shownRows() const {
        std::vector<std::string> names;
        const std::vector<XMenuNode*>& rows = root->getPlaceView()->getRows();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if ((*row)->isVisible()) {
                names.push_back(nodesOf<PlaceInfoLayer>(*row).front()->getCamera().name);
            }
        }
        return names;
    }

    // The names of all rows, top row first.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        const std::vector<FileInfo>& cameras = root->getPlaceView()->getCameras();
        for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera) {
            names.push_back(camera->name);
        }
        return names;
    }

    std::vector<std::string> openedCameras() {
        for (std::string line : rig.director()->getConsole()->takeDebugMessages()) {
            while (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            if (line.rfind("open camera ", 0) == 0) {
                opened.push_back(line);
            }
        }
        return opened;
    }

    SelectPlaceInfoView* picker() const {
        std::vector<SelectPlaceInfoView*> found = nodesOf<SelectPlaceInfoView>(root);
        return found.empty() ? nullptr : found.front();
    }

    // Opens the picker and releases the row that shows the region.
    void chooseRegion(const std::string& region) {
        tapNode(user, root->getRegionSelector());
        frames(2);
        SelectPlaceInfoView* open = picker();
        ASSERT_NE(open, nullptr);
        for (XMenuNode* row : nodesOf<XMenuNode>(open)) {
            if (shows(row, region)) {
                tapNode(user, row);
                frames(2);
                return;
            }
        }
        FAIL() << "no row " << region;
    }

    // The native map of the screen's map layer, once it is made.
    MapView* mapView() const { return vallorin::test::mapViewOf(root); }
    XMapViewIOS* mapController() const { return vallorin::test::mapControllerOf(root); }

    bool waitForMap() {
        return runFramesUntil(rig.harness(), [this] { return mapView() && mapView()->getDrawCount() > 0; });
    }

    // Clicks the head of the which-th pin that stands well inside the map
    // (through the platform's touch entry, as a finger); its camera, or null.
    const FileInfo* clickPin(int which) {
        const std::vector<vallorin::test::PinOnMap> pins = vallorin::test::pinsWellInsideTheMap(root);
        if (which < 0 || size_t(which) >= pins.size()) {
            return nullptr;
        }
        const lark::Vec2 head = pins[size_t(which)].head;
        rig.view()->touchesBegan({{1, head}});
        rig.view()->touchesEnded({{1, head}});
        return pins[size_t(which)].camera;
    }

    void save(const std::string& name) {
        EXPECT_TRUE(rig.drawAndCapture().savePng(outputPath(name))) << name;
    }

    // Drags the list up by `points` with the mouse from the middle of its
    // view, in steps of ten points, lifts the finger and, when asked, waits
    // until the list's glide has ended.
    void dragListUp(float points, bool settle = true) {
        XScrollView* view = root->getListView();
        lark::Vec2 finger = worldCentre(view);
        user.press(finger.x, finger.y);
        frames(1);
        for (float moved = 0; moved < points; moved += 10) {
            finger.y += 10;
            user.drag(finger.x, finger.y);
            frames(1);
        }
        user.release(finger.x, finger.y);
        if (!settle) {
            return;
        }
        frames(1);
        float last = view->getScrollView()->getContentOffset().y;
        runFramesUntil(rig.harness(), [&] {
            const float now = view->getScrollView()->getContentOffset().y;
            const bool resting = now == last;
            last = now;
            return resting;
        });
        frames(2);
    }

    // The rows of the list under a point of the screen (design points),
    // seen or not.
    std::vector<const FileInfo*> rowsAt(const lark::Vec2& at) const {
        std::vector<const FileInfo*> found;
        for (XMenuNode* row : root->getPlaceView()->getRows()) {
            const lark::Size size = row->getContentSize();
            const lark::Vec2 low = row->convertToWorldSpace(lark::Vec2(0, 0));
            const lark::Vec2 high = row->convertToWorldSpace(lark::Vec2(size.width, size.height));
            if (lark::Rect(low.x, low.y, high.x - low.x, high.y - low.y).containsPoint(at)) {
                found.push_back(&nodesOf<PlaceInfoLayer>(row).front()->getCamera());
            }
        }
        return found;
    }

    // The name of the row the user sees at the top of the list's view;
    // "(cut)" before it when the view's edge cuts it.
    std::string topRowShown() const {
        XScrollView* view = root->getListView();
        const lark::Vec2 top = view->convertToWorldSpace(lark::Vec2(0, view->getContentSize().height));
        for (XMenuNode* row : root->getPlaceView()->getRows()) {
            const float low = row->convertToWorldSpace(lark::Vec2(0, 0)).y;
            const float high = row->convertToWorldSpace(lark::Vec2(0, row->getContentSize().height)).y;
            // The list's top row starts 3 points below its top edge.
            if (low < top.y - 4 && high >= top.y - 4) {
                const std::string& name = nodesOf<PlaceInfoLayer>(row).front()->getCamera().name;
                return high > top.y + 0.5f ? "(cut)" + name : name;
            }
        }
        return "(none)";
    }

    // A point of the screen (points, origin top left) in design coordinates,
    // where UserInput takes them.
    lark::Vec2 designPoint(const lark::Vec2& screen) const {
        const lark::GLView* view = rig.director()->getGLView();
        const lark::Size frame = view->getFrameSize();
        const lark::Size design = view->getDesignResolutionSize();
        const float scale = rig.view()->getContentScaleFactor();
        return lark::Vec2(screen.x * scale * design.width / frame.width,
                          design.height - screen.y * scale * design.height / frame.height);
    }

    // A point in design coordinates as a point of the screen (points,
    // origin top left), where the platform view takes touches.
    lark::Vec2 screenPoint(const lark::Vec2& design) const {
        const lark::GLView* view = rig.director()->getGLView();
        const lark::Size frame = view->getFrameSize();
        const lark::Size size = view->getDesignResolutionSize();
        const float scale = rig.view()->getContentScaleFactor();
        return lark::Vec2(design.x * frame.width / (scale * size.width),
                          (size.height - design.y) * frame.height / (scale * size.height));
    }

    // Taps the centre of a node with a finger, through the platform view's
    // touch entry (overlays first), at any screen size to the fraction of a point.
    void fingerTap(lark::Node* node) {
        const lark::Vec2 at = screenPoint(worldCentre(node));
        rig.view()->touchesBegan({{1, at}});
        frames(1);
        rig.view()->touchesEnded({{1, at}});
        frames(1);
    }

    // The quality question answered, the list and the map's pins shown.
    void settle() {
        frames(2);
        ASSERT_TRUE(waitForList());
        ASSERT_EQ(dialogs().size(), 1u);
        tapNode(user, buttons(dialogs().front()).front());
        frames(2);
        ASSERT_TRUE(dialogs().empty());
        ASSERT_TRUE(waitForMap());
        ASSERT_TRUE(runFramesUntil(rig.harness(), [this] { return !mapView()->isAnimating(); }));
        frames(30);
    }

    ViewRig& rig;
    UserInput user;
    XRootLayer* root = nullptr;
    std::vector<std::string> opened;
};

class XRootLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        ASSERT_TRUE(rig.valid());
    }
    void TearDown() override {
        // A camera opened last is on stage after the next frame: leave it
        // before its player and the HTTP worker are waited for.
        rig.harness().frame();
        while (rig.director()->getRunningScene() &&
               !nodesOf<XVideoLayer>(rig.director()->getRunningScene()).empty()) {
            rig.director()->popScene();
            rig.harness().frame();
        }
        EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
        vallorin::test::endHttpClient(rig.harness());
    }

    TempFolder writable;
    ViewRig rig{ViewRigOptions::phone()};
};

const std::vector<std::string> kAllTopFirst = {
    "青年大街", "山前大道", "北环高架", "望江门",       "湖滨南路",     "学府路",
    "建设路口", "新华街",   "长青桥北", "滨江路隧道口", "中山大道东段", "人民路与解放路口"};

TEST_F(XRootLayerTest, AUserChoosesQualityRegionsAndSearchesTheDemoCity) {
    MainScreen screen(rig);
    XRootLayer* root = screen.root;

    // The quality question comes on the next update, and holds the back key.
    screen.frames(2);
    ASSERT_EQ(screen.dialogs().size(), 1u);
    XMessageBox* quality = screen.dialogs().front();
    EXPECT_TRUE(MainScreen::shows(quality, "请选择清晰度"));
    EXPECT_TRUE(MainScreen::shows(quality, "高清"));
    EXPECT_TRUE(MainScreen::shows(quality, "低清"));
    EXPECT_TRUE(root->isDialogShowing());
    screen.user.back();
    screen.frames(2);
    EXPECT_EQ(screen.dialogs().size(), 1u) << "no exit question over the quality question";

    ASSERT_TRUE(screen.waitForList());
    screen.frames(2);
    EXPECT_EQ(screen.listed(), kAllTopFirst) << "every camera, the last one on top";
    ASSERT_FALSE(screen.shownRows().empty());
    EXPECT_EQ(screen.shownRows().front(), "青年大街");
    EXPECT_EQ(root->getRegions(), (std::vector<std::string>{"全部", "东城区", "西城区", "南湖区", "北山区"}));
    EXPECT_EQ(root->getRegionLabel()->getString(), "全部");
    EXPECT_EQ(nodesOf<XMapView>(root).size(), 1u);
    screen.save("main-screen-quality.png");

    // Rows do nothing until the quality is chosen.
    EXPECT_FALSE(root->getPlaceView()->getMenu()->isEnabled());
    tapNode(screen.user, root->getPlaceView()->getRows().back());
    screen.frames(2);
    EXPECT_TRUE(screen.openedCameras().empty());

    tapNode(screen.user, MainScreen::buttons(quality).front());
    screen.frames(2);
    EXPECT_TRUE(screen.dialogs().empty());
    EXPECT_FALSE(root->isDialogShowing());
    EXPECT_TRUE(root->isQualityAnswered());
    EXPECT_TRUE(root->getPlaceView()->getMenu()->isEnabled());
    EXPECT_EQ(XMain::getInstance()->getQuality(), XMain::kQualityHigh);
    screen.frames(30); // the map's pins have landed
    screen.save("main-screen.png");

    // A released row opens its camera.
    tapNode(screen.user, root->getPlaceView()->getRows().back());
    screen.frames(2);
    ASSERT_EQ(screen.openedCameras().size(), 1u);
    EXPECT_EQ(screen.opened.back().rfind("open camera 12 青年大街 http", 0), 0u) << screen.opened.back();
    screen.leaveVideoScreen();

    // The map: one pin per camera; a click on a pin opens its camera.
    ASSERT_TRUE(screen.waitForMap());
    EXPECT_EQ(screen.mapView()->getAnnotations().size(), 12u);
    const FileInfo* clicked = screen.clickPin(0);
    ASSERT_NE(clicked, nullptr) << "no pin on the map's screen";
    screen.frames(1);
    ASSERT_EQ(screen.openedCameras().size(), 2u);
    EXPECT_EQ(screen.opened.back().rfind(
                  "open camera " + std::to_string(clicked->cameraId) + " " + clicked->name, 0),
              0u)
        << screen.opened.back();
    screen.leaveVideoScreen();

    // The picker: "全部" then the regions in order of first appearance, top down.
    tapNode(screen.user, root->getRegionSelector());
    screen.frames(2);
    SelectPlaceInfoView* picker = screen.picker();
    ASSERT_NE(picker, nullptr);
    std::vector<XMenuNode*> rows = nodesOf<XMenuNode>(picker);
    std::sort(rows.begin(), rows.end(),
              [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).y > worldCentre(b).y; });
    std::vector<std::string> regionRows;
    for (XMenuNode* row : rows) {
        regionRows.push_back(MainScreen::texts(row).front());
    }
    EXPECT_EQ(regionRows, root->getRegions());
    screen.save("main-screen-picker.png");

    // A region filters the list and the label.
    for (XMenuNode* row : rows) {
        if (MainScreen::shows(row, "西城区")) {
            tapNode(screen.user, row); // the picker closes: its rows are gone
            break;
        }
    }
    screen.frames(2);
    EXPECT_EQ(screen.picker(), nullptr);
    EXPECT_EQ(root->getRegionLabel()->getString(), "西城区");
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"建设路口", "新华街", "长青桥北"}));
    EXPECT_EQ(screen.shownRows(), screen.listed());
    EXPECT_EQ(screen.openedCameras().size(), 2u) << "choosing a region opens nothing";

    // Typing part of a name searches within the region; clearing restores it.
    tapNode(screen.user, root->getSearchBox());
    screen.user.type("路");
    screen.frames(1);
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"建设路口"}));
    screen.user.type("口");
    screen.frames(1);
    screen.save("main-screen-search.png");
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"建设路口"}));
    screen.user.type("x");
    EXPECT_TRUE(screen.listed().empty());
    for (int i = 0; i < 3; ++i) {
        screen.user.backspace();
    }
    EXPECT_EQ(root->getSearchBox()->getText(), "");
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"建设路口", "新华街", "长青桥北"}));
    EXPECT_EQ(root->getRegionLabel()->getString(), "西城区");

    // A touch outside the picker closes it and reaches nothing behind it.
    tapNode(screen.user, root->getRegionSelector());
    screen.frames(2);
    ASSERT_NE(screen.picker(), nullptr);
    const lark::Vec2 rowBehind = worldCentre(root->getPlaceView()->getRows().back());
    screen.user.tap(560, rowBehind.y);
    screen.frames(2);
    EXPECT_EQ(screen.picker(), nullptr);
    EXPECT_EQ(screen.openedCameras().size(), 2u) << "the row behind the touch stays closed";
    EXPECT_EQ(root->getRegionLabel()->getString(), "西城区");

    // "全部" brings every camera back; a search then runs over all of them.
    screen.chooseRegion("全部");
    EXPECT_EQ(root->getRegionLabel()->getString(), "全部");
    EXPECT_EQ(screen.listed(), kAllTopFirst);
    tapNode(screen.user, root->getSearchBox());
    screen.user.type("路");
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"湖滨南路", "学府路", "建设路口", "滨江路隧道口",
                                                         "人民路与解放路口"}));
    screen.user.backspace();

    // The back key asks; "取消" keeps the screen and the key asks again.
    screen.user.back();
    screen.frames(2);
    ASSERT_EQ(screen.dialogs().size(), 1u);
    XMessageBox* exitBox = screen.dialogs().front();
    EXPECT_TRUE(MainScreen::shows(exitBox, "您是否确认退出？"));
    EXPECT_TRUE(MainScreen::shows(exitBox, "确定"));
    tapNode(screen.user, MainScreen::buttons(exitBox).back());
    screen.frames(2);
    EXPECT_TRUE(screen.dialogs().empty());
    EXPECT_FALSE(root->isDialogShowing());
    screen.user.back();
    screen.frames(2);
    EXPECT_EQ(screen.dialogs().size(), 1u);
}

// The search box listens ahead of the scene graph; a dialog still keeps it
// closed, so nothing typed filters the list behind the question.
TEST_F(XRootLayerTest, TheSearchBoxBehindADialogStaysClosed) {
    MainScreen screen(rig);
    XRootLayer* root = screen.root;
    ASSERT_TRUE(screen.waitForList());
    screen.frames(2);
    ASSERT_EQ(screen.dialogs().size(), 1u) << "the quality question";
    XMessageBox* quality = screen.dialogs().front();

    const auto typeBehind = [&](const char* dialog) {
        SCOPED_TRACE(dialog);
        const std::string before = root->getSearchBox()->getText();
        const std::vector<std::string> listed = screen.listed();
        tapNode(screen.user, root->getSearchBox());
        screen.user.type("路");
        screen.frames(1);
        EXPECT_FALSE(root->getSearchBox()->isFocused());
        EXPECT_EQ(root->getSearchBox()->getText(), before);
        EXPECT_EQ(screen.listed(), listed);
    };
    typeBehind("quality");
    tapNode(screen.user, MainScreen::buttons(quality).front());
    screen.frames(2);
    ASSERT_TRUE(screen.dialogs().empty());

    // Focused before the exit question: keys typed under it change nothing
    // and let the keyboard go.
    tapNode(screen.user, root->getSearchBox());
    screen.user.type("路");
    ASSERT_TRUE(root->getSearchBox()->isFocused());
    screen.user.back();
    screen.frames(2);
    ASSERT_EQ(screen.dialogs().size(), 1u) << "the exit question";
    screen.user.backspace();
    screen.user.type("口");
    EXPECT_FALSE(root->getSearchBox()->isFocused());
    EXPECT_EQ(root->getSearchBox()->getText(), "路");
    typeBehind("exit");

    // Answered, the box opens again.
    tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).back());
    screen.frames(2);
    ASSERT_TRUE(screen.dialogs().empty());
    tapNode(screen.user, root->getSearchBox());
    screen.user.type("口");
    EXPECT_TRUE(root->getSearchBox()->isFocused());
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"建设路口", "人民路与解放路口"}));
}

// A tap on the map, away from every pin, is a tap outside the search box:
// editing ends (no caret, typing filters nothing) and nothing opens. Real
// SDL mouse and text events.
TEST_F(XRootLayerTest, ATapOnTheMapEndsTheSearchBoxsEditing) {
    MainScreen screen(rig);
    XRootLayer* root = screen.root;
    ASSERT_NO_FATAL_FAILURE(screen.settle());
    XEditBox* box = root->getSearchBox();
    tapNode(screen.user, box);
    screen.user.type("路");
    screen.frames(1);
    ASSERT_TRUE(box->isFocused());
    const std::vector<std::string> found = {"湖滨南路", "学府路", "建设路口", "滨江路隧道口",
                                            "人民路与解放路口"};
    ASSERT_EQ(screen.listed(), found);

    // A point of the map at least 40 points from every pin and its head.
    const lark::Rect frame = screen.mapController()->getView()->getFrame();
    lark::Vec2 empty(-1, -1);
    for (float y = frame.origin.y + 20; y < frame.getMaxY() - 20 && empty.x < 0; y += 5) {
        for (float x = frame.origin.x + 20; x < frame.getMaxX() - 20 && empty.x < 0; x += 5) {
            bool clear = true;
            for (const FileInfo& camera : root->getCameras()) {
                const lark::Vec2 pin =
                    frame.origin + screen.mapView()->convertCoordinate({camera.latitude, camera.longitude});
                const lark::Vec2 head = pin - lark::Vec2(0, MapView::kPinHeight);
                clear = clear && (pin - lark::Vec2(x, y)).length() > 40 &&
                        (head - lark::Vec2(x, y)).length() > 40;
            }
            if (clear) {
                empty = lark::Vec2(x, y);
            }
        }
    }
    ASSERT_GE(empty.x, 0) << "no empty place on the map";
    const lark::Vec2 at = screen.designPoint(empty);
    screen.user.tap(at.x, at.y);
    screen.frames(2);
    EXPECT_FALSE(box->isFocused()) << "the map tap left the box editing";
    EXPECT_FALSE(box->getCaret()->isVisible());
    screen.user.type("口");
    screen.user.backspace();
    screen.frames(1);
    EXPECT_EQ(box->getText(), "路") << "typing still reaches the box";
    EXPECT_EQ(screen.listed(), found);
    EXPECT_TRUE(screen.openedCameras().empty()) << "the map tap opened a camera";
    screen.save("main-screen-map-tap.png");

    // The box opens again with a tap on it.
    tapNode(screen.user, box);
    screen.user.type("口");
    EXPECT_TRUE(box->isFocused());
    EXPECT_EQ(box->getText(), "路口");
}

// A pressed row grows; once the press becomes a drag of the list the row is
// back to its size while the finger is still down, another row under the
// finger is not pressed, and the release opens nothing. Real SDL mouse events.
TEST_F(XRootLayerTest, ADragEndsARowsPressedLook) {
    MainScreen screen(rig);
    XRootLayer* root = screen.root;
    ASSERT_NO_FATAL_FAILURE(screen.settle());
    lark::extension::ScrollView* list = root->getListView()->getScrollView();
    ASSERT_TRUE(list->isTouchEnabled()) << "the list must be taller than its view";
    const std::vector<XMenuNode*>& rows = root->getPlaceView()->getRows();
    auto* row = dynamic_cast<XMenuLayer*>(rows[rows.size() - 2]);
    ASSERT_NE(row, nullptr);
    const auto pressedRows = [&] {
        int pressed = 0;
        for (XMenuNode* each : rows) {
            pressed += static_cast<XMenuLayer*>(each)->getNormalNode()->getScale() != 1.0f;
        }
        return pressed;
    };

    lark::Vec2 finger = worldCentre(row);
    screen.user.press(finger.x, finger.y);
    screen.frames(1);
    EXPECT_FLOAT_EQ(row->getNormalNode()->getScale(), XMenuNode::kPressedScale) << "pressed look";
    const float offset = list->getContentOffset().y;
    for (int step = 0; step < 12; ++step) {
        finger.y += 12;
        screen.user.drag(finger.x, finger.y);
        screen.frames(1);
    }
    ASSERT_GT(list->getContentOffset().y, offset + 60) << "the list was not dragged";
    EXPECT_FLOAT_EQ(row->getNormalNode()->getScale(), 1.0f) << "the row looks pressed during the drag";
    EXPECT_EQ(pressedRows(), 0);
    screen.save("main-screen-row-drag.png");
    // Back down past the rows below: still no row is pressed.
    for (int step = 0; step < 24; ++step) {
        finger.y -= 12;
        screen.user.drag(finger.x, finger.y);
        screen.frames(1);
        EXPECT_EQ(pressedRows(), 0) << "step " << step;
    }
    screen.user.release(finger.x, finger.y);
    screen.frames(30);
    EXPECT_EQ(pressedRows(), 0);
    EXPECT_TRUE(screen.openedCameras().empty()) << "a drag opened a camera";

    // A tap still opens the row it is on.
    screen.frames(60);
    tapNode(screen.user, row);
    screen.frames(2);
    EXPECT_EQ(screen.openedCameras().size(), 1u);
}

// The placeholder, the typed text and the caret change only pixels of the
// search box's text area: inside its rounded left end and before the icon,
// however long the text grows.
TEST_F(XRootLayerTest, SearchTextStaysBetweenTheBoxsRoundedEndAndItsIcon) {
    MainScreen screen(rig);
    XRootLayer* root = screen.root;
    ASSERT_TRUE(screen.waitForList());
    screen.frames(2);
    ASSERT_EQ(screen.dialogs().size(), 1u);
    tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).front());
    screen.frames(2);
    ASSERT_TRUE(screen.dialogs().empty());

    XEditBox* box = root->getSearchBox();
    const lark::Size size = box->getContentSize();
    const lark::Vec2 origin = box->convertToWorldSpace(lark::Vec2(0, 0));
    std::vector<XMenuSprite*> icons;
    for (XMenuSprite* sprite : nodesOf<XMenuSprite>(root)) {
        const lark::Vec2 centre = worldCentre(sprite);
        if (centre.x > origin.x && centre.x < origin.x + size.width && sprite != root->getRegionSelector()) {
            icons.push_back(sprite);
        }
    }
    ASSERT_EQ(icons.size(), 1u) << "the magnifier inside the box";
    // The text area: clear of the rounded left end (its border comes within a
    // few points of the box's edge at the text's height), and before the icon.
    const float areaLeft = origin.x + size.height * 0.3f;
    const float areaRight = icons[0]->convertToWorldSpace(lark::Vec2(0, 0)).x;

    const auto capture = [&] {
        screen.frames(1);
        return rig.drawAndCapture();
    };
    // The columns (in design points) of the box's rows whose pixels differ.
    const float scale = rig.drawAndCapture().width / 640.0f;
    const auto changedColumns = [&](const PixelImage& a, const PixelImage& b) {
        std::vector<float> columns;
        for (int x = 0; x < a.width; ++x) {
            for (int y = int(origin.y * scale) + 1; y < int((origin.y + size.height) * scale) - 1; ++y) {
                if (!lark::test::colorNear(a.at(x, y), b.at(x, y), 24)) {
                    columns.push_back((x + 0.5f) / scale);
                    break;
                }
            }
        }
        return columns;
    };
    const auto expectInsideArea = [&](const PixelImage& a, const PixelImage& b, const std::string& name) {
        const std::vector<float> columns = changedColumns(a, b);
        ASSERT_FALSE(columns.empty()) << name << ": nothing drawn";
        const float slack = 1 / scale; // one pixel
        EXPECT_GE(columns.front(), areaLeft - slack) << name << ": drawn over the rounded left end";
        EXPECT_LE(columns.back(), areaRight + slack) << name << ": drawn under the icon";
        if (columns.front() < areaLeft - slack || columns.back() > areaRight + slack) {
            b.savePng(outputPath("search-box-" + name + ".png"));
        }
    };

    const PixelImage placeholder = capture();
    tapNode(screen.user, box);
    ASSERT_TRUE(box->isFocused());
    const PixelImage empty = capture();
    expectInsideArea(empty, placeholder, "placeholder");
    EXPECT_GE(box->getCaret()->convertToWorldSpace(lark::Vec2(0, 0)).x, areaLeft)
        << "the caret starts inside the box";

    screen.user.type("路");
    expectInsideArea(empty, capture(), "short-text");
    for (int i = 0; i < 3; ++i) {
        screen.user.type("中关村大街");
    }
    const PixelImage longText = capture();
    EXPECT_TRUE(longText.savePng(outputPath("main-screen-search-long.png")));
    expectInsideArea(empty, longText, "long-text");
    // The long text reaches near the area's right end: it scrolled rather than stopped.
    const std::vector<float> columns = changedColumns(empty, longText);
    ASSERT_FALSE(columns.empty());
    EXPECT_GT(columns.back(), areaRight - 2 * 28 - 6);
    EXPECT_LE(box->getCaret()->convertToWorldSpace(lark::Vec2(0, 0)).x +
                  box->getCaret()->getContentSize().width,
              areaRight);
}

// Typed on and on, the search shows the end of its text as it does for a
// text just past the box's width, and says no refusal on the way: before,
// past some 1,170 characters the text's picture was refused, the box showed
// only its caret, and each key said so.
TEST_F(XRootLayerTest, ALongSearchShowsItsEndAsAShortOneDoes) {
    MainScreen screen(rig);
    screen.settle();
    ASSERT_FALSE(HasFatalFailure());

    XEditBox* box = screen.root->getSearchBox();
    const lark::Vec2 origin = box->convertToWorldSpace(lark::Vec2(0, 0));
    const lark::Size size = box->getContentSize();
    tapNode(screen.user, box);
    ASSERT_TRUE(box->isFocused());
    lark::Console* console = rig.director()->getConsole();
    console->takeDebugMessages();

    // The box's rows as they are drawn, the caret (which blinks) left out.
    const auto boxPicture = [&] {
        screen.frames(1);
        box->getCaret()->setVisible(false);
        const PixelImage picture = rig.drawAndCapture();
        box->getCaret()->setVisible(true);
        return picture;
    };
    const float scale = boxPicture().width / 640.0f;
    const auto differing = [&](const PixelImage& a, const PixelImage& b) {
        int count = 0;
        for (int y = int(origin.y * scale) + 1; y < int((origin.y + size.height) * scale) - 1; ++y) {
            for (int x = int(origin.x * scale); x < int((origin.x + size.width) * scale); ++x) {
                count += lark::test::colorNear(a.at(x, y), b.at(x, y), 24) ? 0 : 1;
            }
        }
        return count;
    };

    const PixelImage empty = boxPicture();
    const std::string pattern = "中关村大街中关村大街"; // ten characters a key, as an input method gives them
    const std::string ending = "人民路与解放路口";
    for (int i = 0; i < 3; ++i) {
        screen.user.type(pattern);
    }
    screen.user.type(ending);
    const PixelImage overflowing = boxPicture();
    ASSERT_GT(differing(empty, overflowing), 100) << "the text is drawn";

    // The same end after 2,000 characters more.
    for (size_t i = 0; i < ending.size() / 3; ++i) {
        screen.user.backspace();
    }
    for (int i = 0; i < 200; ++i) {
        screen.user.type(pattern);
    }
    screen.user.type(ending);
    ASSERT_EQ(box->getText().size(), (2030 + ending.size() / 3) * 3);
    const PixelImage longText = boxPicture();
    const int changed = differing(overflowing, longText);
    EXPECT_EQ(changed, 0) << "the end of the long text is drawn as that of the short one";
    if (changed != 0) {
        EXPECT_TRUE(overflowing.savePng(outputPath("search-box-overflowing.png")));
        EXPECT_TRUE(longText.savePng(outputPath("search-box-2038-characters.png")));
    }
    int refusals = 0;
    for (const std::string& line : console->takeDebugMessages()) {
        refusals += line.find("larger than a texture can be") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(refusals, 1) << "a refusal is said once, not at every key";
}

// The region picker hangs from the selector's lower edge to the bottom of
// the visible screen, and its last row lies whole inside its list, on the
// 640 × 1136 design at scale 1 and on the 320-point window at scale 2.
class RegionPickerTest : public testing::TestWithParam<float> {
protected:
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        ViewRigOptions options = ViewRigOptions::phone();
        options.scale = GetParam();
        rig = std::make_unique<ViewRig>(options);
        ASSERT_TRUE(rig->valid());
    }
    void TearDown() override {
        if (rig) {
            rig->harness().frame();
            vallorin::test::endHttpClient(rig->harness());
        }
    }
    TempFolder writable;
    std::unique_ptr<ViewRig> rig;
};

// A node's rectangle in world (design) coordinates.
lark::Rect worldRect(lark::Node* node) {
    const lark::Size size = node->getContentSize();
    const lark::Vec2 a = node->convertToWorldSpace(lark::Vec2(0, 0));
    const lark::Vec2 b = node->convertToWorldSpace(lark::Vec2(size.width, size.height));
    return lark::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

TEST_P(RegionPickerTest, ThePickerReachesTheBottomAndItsLastRowIsWhole) {
    MainScreen screen(*rig);
    XRootLayer* root = screen.root;
    ASSERT_TRUE(screen.waitForList());
    screen.frames(2);
    // A finger on the platform view, at a node's centre (320-point window).
    const auto touch = [&](lark::Node* node) {
        const lark::Vec2 at = worldCentre(node);
        const lark::Vec2 points(at.x * 0.5f, (1136 - at.y) * 0.5f);
        rig->view()->touchesBegan({{1, points}});
        screen.frames(1);
        rig->view()->touchesEnded({{1, points}});
        screen.frames(2);
    };
    ASSERT_EQ(screen.dialogs().size(), 1u);
    touch(MainScreen::buttons(screen.dialogs().front()).front());
    ASSERT_TRUE(screen.dialogs().empty());
    touch(root->getRegionSelector());
    SelectPlaceInfoView* picker = screen.picker();
    ASSERT_NE(picker, nullptr);
    screen.save("main-screen-picker-" + std::to_string(int(GetParam())) + ".png");

    const float bottom = XMain::getInstance()->getStatusBarHeight();
    const lark::Rect selector = worldRect(root->getRegionSelector());
    const lark::Rect shown = worldRect(picker);
    EXPECT_NEAR(shown.origin.y + shown.size.height, selector.origin.y, 0.5f) << "hangs from the selector";
    EXPECT_NEAR(shown.origin.y, bottom, 1.0f) << "reaches the bottom of the visible screen";

    // The list inside the picker, scrolled to its end: the last region's row is whole.
    XScrollView* list = picker->getScrollView();
    ASSERT_NE(list, nullptr);
    const lark::Rect window = worldRect(list);
    EXPECT_GE(window.origin.y, bottom - 0.5f);
    if (list->getContainer()->getContentSize().height > list->getContentSize().height) {
        list->getScrollView()->setContentOffset(lark::Vec2(0, 0),
                                                false); // the container's bottom at the view's
        screen.frames(1);
    }
    std::vector<XMenuNode*> rows = nodesOf<XMenuNode>(picker);
    ASSERT_EQ(rows.size(), root->getRegions().size());
    std::sort(rows.begin(), rows.end(),
              [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).y < worldCentre(b).y; });
    const lark::Rect last = worldRect(rows.front());
    EXPECT_EQ(MainScreen::texts(rows.front()).front(), root->getRegions().back());
    EXPECT_GE(last.origin.y, window.origin.y - 0.5f) << "cut by the list's bottom";
    EXPECT_LE(last.origin.y + last.size.height, window.origin.y + window.size.height + 0.5f);
    EXPECT_GE(last.origin.y, bottom - 0.5f) << "below the visible screen";
}

INSTANTIATE_TEST_SUITE_P(Scales, RegionPickerTest, testing::Values(1.0f, 2.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return "Scale" + std::to_string(int(info.param));
                         });

// A list longer than any city's (a small reply of many empty cameras would
// take gigabytes as rows and pins) is taken up to kMostCameras, and the rest
// is said to be left out.
TEST(XRootLayerReply, AListLongerThanAnyCitysIsTakenInPartWithWhy) {
    std::string reply = "{\"rel\":[{\"name\":\"first\"}";
    const size_t listed = XRootLayer::kMostCameras + 5;
    for (size_t i = 1; i < listed; ++i) {
        reply += ",{}";
    }
    reply += "]}";
    std::vector<FileInfo> cameras;
    std::string why;
    ASSERT_TRUE(XRootLayer::parseCameraList(reply, cameras, why));
    ASSERT_EQ(cameras.size(), XRootLayer::kMostCameras);
    EXPECT_EQ(cameras.front().name, "first");
    EXPECT_EQ(why, "it holds " + std::to_string(listed) + " cameras, and only the first " +
                       std::to_string(XRootLayer::kMostCameras) + " are taken");
}

TEST(XRootLayerReply, CameraRecordsReadMemberByMember) {
    std::vector<FileInfo> cameras;
    ASSERT_TRUE(XRootLayer::parseCameraList(
        "{\"rel\":[{\"cameraid\":\"12\",\"name\":\"青年大街\",\"dpath\":\"http://h/live/12.ts\","
        "\"region\":\"北山区\",\"latitude\":\"31.2441\",\"longitude\":\"121.4877\"},{}]}",
        cameras));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].cameraId, 12);
    EXPECT_EQ(cameras[0].name, "青年大街");
    EXPECT_EQ(cameras[0].path, "http://h/live/12.ts");
    EXPECT_EQ(cameras[0].region, "北山区");
    EXPECT_FLOAT_EQ(cameras[0].latitude, 31.2441f);
    EXPECT_FLOAT_EQ(cameras[0].longitude, 121.4877f);
    EXPECT_EQ(cameras[1].cameraId, 0) << "a missing member keeps the default";
    EXPECT_EQ(cameras[1].name, "");

    struct Case {
        const char* id;
        int expectedId;
        const char* degrees;
        float expectedDegrees;
    };
    const Case cases[] = {
        {"  42", 42, " 31.5", 31.5f},
        {"+7", 7, "-0.25", -0.25f},
        {"-3x", -3, "31.5north", 31.5f},
        {"abc", 0, "east", 0.0f},
        {"", 0, "", 0.0f},
        {"99999999999", 2147483647, "1e3", 1000.0f},
        {"-99999999999", -2147483647 - 1, "  .5", 0.5f},
        {"1", 1, "nan", 0.0f},
        {"2", 2, "-inf", 0.0f},
        {"3", 3, "1e999", 0.0f},
    };
    for (const Case& c : cases) {
        const std::string reply = std::string("{\"rel\":[{\"cameraid\":\"") + c.id + "\",\"latitude\":\"" +
                                  c.degrees + "\",\"longitude\":\"" + c.degrees + "\"}]}";
        ASSERT_TRUE(XRootLayer::parseCameraList(reply, cameras)) << reply;
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0].cameraId, c.expectedId) << c.id;
        EXPECT_FLOAT_EQ(cameras[0].latitude, c.expectedDegrees) << c.degrees;
        EXPECT_FLOAT_EQ(cameras[0].longitude, c.expectedDegrees) << c.degrees;
    }

    // An id sent as a JSON number gives its value, truncated and clamped as a text's is.
    const std::pair<const char*, int> numbers[] = {
        {"7", 7},
        {"-7.9", -7},
        {"7e2", 700},
        {"99999999999", 2147483647},
        {"-1e300", -2147483647 - 1},
        {"18446744073709551615", 2147483647},
        {"true", 0},
        {"null", 0},
    };
    for (const auto& [id, expected] : numbers) {
        ASSERT_TRUE(
            XRootLayer::parseCameraList(std::string("{\"rel\":[{\"cameraid\":") + id + "}]}", cameras));
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0].cameraId, expected) << id;
    }

    for (const char* bad : {"", "[]", "<html/>", "{\"rel\":", "null"}) {
        EXPECT_FALSE(XRootLayer::parseCameraList(bad, cameras)) << bad;
        EXPECT_TRUE(cameras.empty());
    }
}

// The window given another size from outside, as an X client can where no
// window manager keeps it: the whole main screen is shown scaled to fit,
// the map over its place in the layout, and a click on a row or on a pin
// where the window shows it opens that camera. The screen's own size brings
// its picture back.
TEST_F(XRootLayerTest, AWindowResizedFromOutsideShowsTheWholeScreenAndTakesClicksOnIt) {
    MainScreen main(rig);
    main.settle();
    ASSERT_NE(main.mapView(), nullptr);
    const PixelImage screen = rig.drawAndCapture();
    ASSERT_EQ(screen.width, 320);

    struct Case {
        const char* name;
        int wide, high;
        // Where the screen is shown, in window pixels from the top left.
        lark::Rect shown;
    };
    const Case cases[] = {
        {"half the size", 160, 284, lark::Rect(0, 0, 160, 284)},
        {"larger, bars left and right", 512, 710, lark::Rect(56, 0, 400, 710)},
        {"the screen's own size", 320, 568, lark::Rect(0, 0, 320, 568)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.resizeWindow(c.wide, c.high);
        const PixelImage shown = rig.drawAndCapture();
        ASSERT_EQ(shown.width, c.wide);
        ASSERT_EQ(shown.height, c.high);
        EXPECT_TRUE(lark::test::scaledNearFromTop(shown, screen, int(c.shown.origin.x), int(c.shown.origin.y),
                                                  int(c.shown.size.width), int(c.shown.size.height), 4,
                                                  "main-screen-in-window-" + std::to_string(c.wide) + "x" +
                                                      std::to_string(c.high)));
    }

    // Clicks with the mouse at points of the screen (points, origin top
    // left) as the half-size window shows them.
    rig.resizeWindow(160, 284);
    const auto click = [&](const lark::Vec2& at) {
        main.user.clickWindowPixel(int(at.x / 2), int(at.y / 2));
    };
    XMenuNode* row = nullptr;
    for (XMenuNode* each : main.root->getPlaceView()->getRows()) {
        if (each->isVisible()) {
            row = each;
        }
    }
    ASSERT_NE(row, nullptr);
    const FileInfo& rowCamera = nodesOf<PlaceInfoLayer>(row).front()->getCamera();
    click(main.screenPoint(worldCentre(row)));
    ASSERT_EQ(main.openedCameras().size(), 1u);
    EXPECT_EQ(main.openedCameras().back().rfind("open camera " + std::to_string(rowCamera.cameraId) + " ", 0),
              0u)
        << main.openedCameras().back();
    main.leaveVideoScreen();

    // The head of the first pin well inside the map.
    const std::vector<vallorin::test::PinOnMap> pins = vallorin::test::pinsWellInsideTheMap(main.root);
    ASSERT_FALSE(pins.empty());
    const FileInfo* pinned = pins.front().camera;
    click(pins.front().head);
    ASSERT_EQ(main.openedCameras().size(), 2u);
    EXPECT_EQ(main.openedCameras().back().rfind("open camera " + std::to_string(pinned->cameraId) + " ", 0),
              0u)
        << main.openedCameras().back();
    main.leaveVideoScreen();
}

// A pin names its marker, one per camera in the list's order: cameras that
// share an id are each opened by their own pin.
TEST_F(XRootLayerTest, APinOpensTheCameraOfItsMarker) {
    rig.director()->getConsole()->setSendDebugMessages(true);
    rig.director()->runWithScene(lark::Scene::create());
    // Off stage: no request, only the cameras given.
    XRootLayer* root = XRootLayer::create();
    FileInfo first;
    first.cameraId = 7;
    first.name = "学府路";
    FileInfo other = first;
    other.cameraId = 8;
    other.name = "望江门";
    FileInfo second = first;
    second.name = "湖滨南路";
    root->setData({first, other, second});
    for (const int marker : {3, 1, 2, 0, 4, -1}) { // the last three name no marker: nothing
        root->onMarkerSelected(marker);
    }
    std::vector<std::string> lines;
    for (const std::string& line : rig.director()->getConsole()->takeDebugMessages()) {
        if (line.rfind("open camera ", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("open camera 7 湖滨南路", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("open camera 7 学府路", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("open camera 8 望江门", 0), 0u) << lines[2];

    // Regions are told apart byte for byte.
    std::vector<FileInfo> cameras(4, first);
    cameras[0].region = "East";
    cameras[1].region = "east";
    cameras[2].region = "East ";
    cameras[3].region = "East";
    XRootLayer* byBytes = XRootLayer::create();
    byBytes->setData(cameras);
    EXPECT_EQ(byBytes->getRegions(), (std::vector<std::string>{"全部", "East", "east", "East "}));
}

TEST_F(XRootLayerTest, CoveredAndUncoveredItKeepsItsChildrenAndAsksOnce) {
    const size_t asked = sharedDemoCity().requestsFor("/Index/cameralist.html").size();
    MainScreen screen(rig);
    screen.frames(2);
    // The quality question answered, a pin opens its camera's screen over this one.
    ASSERT_TRUE(screen.waitForList());
    ASSERT_TRUE(screen.waitForMap());
    ASSERT_EQ(screen.dialogs().size(), 1u);
    tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).front());
    screen.frames(2);
    const FileInfo* pin = screen.clickPin(1);
    ASSERT_NE(pin, nullptr);
    screen.frames(1);
    ASSERT_EQ(screen.openedCameras().size(), 1u);
    EXPECT_EQ(screen.opened.back().rfind("open camera " + std::to_string(pin->cameraId), 0), 0u);
    screen.leaveVideoScreen();
    const size_t children = screen.root->getChildrenCount();
    PlaceInfoView* list = screen.root->getPlaceView();

    // A screen pushed over it (as the video screen will be) and popped again.
    rig.director()->pushScene(lark::Scene::create());
    screen.frames(2);
    EXPECT_TRUE(nodesOf<XMapView>(rig.director()->getRunningScene()).empty());
    rig.director()->popScene();
    screen.frames(2);
    EXPECT_EQ(screen.root->getChildrenCount(), children);
    EXPECT_EQ(screen.root->getPlaceView(), list);
    EXPECT_EQ(screen.listed().size(), 12u);
    EXPECT_TRUE(screen.dialogs().empty()) << "the quality question comes once";
    EXPECT_EQ(sharedDemoCity().requestsFor("/Index/cameralist.html").size(), asked + 1);
    tapNode(screen.user, screen.root->getPlaceView()->getRows().back());
    screen.frames(1);
    EXPECT_EQ(screen.openedCameras().size(), 2u) << "its rows still open cameras";
}

// A child's entry may take the screen off the stage and put it back, an
// entry of the screen's own inside the first: it is built once all the same,
// with one request for the camera list.
TEST_F(XRootLayerTest, TakenOffAndPutBackByAChildsEntryItIsBuiltOnce) {
    lark::FileUtils::getInstance()->addSearchPath(std::string(LARK_SOURCE_DIR) + "/Resources");
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();
    XRootLayer* plain = XRootLayer::create();
    ASSERT_NE(plain, nullptr);
    scene->addChild(plain);
    const size_t children = plain->getChildrenCount();
    const std::vector<std::string> listened = plain->getListenedUrls();
    plain->removeFromParent();

    XRootLayer* root = XRootLayer::create();
    ASSERT_NE(root, nullptr);
    auto* bouncer =
        vallorin::test::ParentMover::create(root, scene, vallorin::test::ParentMove::OffAndBackOnEntry);
    root->addChild(bouncer);
    scene->addChild(root);
    ASSERT_TRUE(bouncer->hasMoved());
    ASSERT_TRUE(root->isRunning());
    EXPECT_EQ(root->getChildrenCount(), children + 1) << "built more than once";
    EXPECT_EQ(root->getListenedUrls(), listened) << "asked more than once";
}

// Pins and rows clicked within one frame, through the platform's touch entry:
// the first click opens its camera's video screen, the only one, and the
// clicks after it reach a screen being left.
TEST_F(XRootLayerTest, PinsClickedInTheFrameOfTheFirstOpenOneCamera) {
    MainScreen screen(rig);
    ASSERT_NO_FATAL_FAILURE(screen.settle());
    XMenuNode* topRow = screen.root->getPlaceView()->getRows().back();
    const FileInfo& rowCamera = nodesOf<PlaceInfoLayer>(topRow).front()->getCamera();
    const auto clickRow = [&]() -> const FileInfo* {
        const lark::Vec2 at = screen.screenPoint(worldCentre(topRow));
        rig.view()->touchesBegan({{1, at}});
        rig.view()->touchesEnded({{1, at}});
        return &rowCamera;
    };
    struct Case {
        const char* name;
        const char* clicks; // 'p' the next pin, 'r' the top row
    };
    const Case cases[] = {
        {"two pins", "pp"},
        {"three pins", "ppp"},
        {"a pin, then a row", "pr"},
        {"a row, then a pin", "rp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = screen.openedCameras().size();
        const FileInfo* first = nullptr;
        int pins = 0;
        for (const char* click = c.clicks; *click; ++click) {
            const FileInfo* camera = *click == 'p' ? screen.clickPin(pins++) : clickRow();
            ASSERT_NE(camera, nullptr) << "no pin " << pins - 1 << " on the map's screen";
            first = first ? first : camera;
        }
        screen.frames(1);
        const std::vector<std::string> opened = screen.openedCameras();
        EXPECT_EQ(opened.size(), before + 1) << "cameras opened";
        ASSERT_GT(opened.size(), before);
        EXPECT_EQ(
            opened[before].rfind("open camera " + std::to_string(first->cameraId) + " " + first->name, 0), 0u)
            << opened[before];
        const std::vector<XVideoLayer*> videos = nodesOf<XVideoLayer>(screen.running());
        ASSERT_EQ(videos.size(), 1u) << "no video screen runs";
        EXPECT_EQ(videos.front()->getCameraName(), first->name) << "the screen of another camera runs";
        // One back: the main screen again.
        rig.director()->popScene();
        screen.frames(2);
        EXPECT_EQ(screen.running(), screen.root->getScene()) << "another screen under the video screen";
        while (screen.running() != screen.root->getScene()) {
            rig.director()->popScene();
            screen.frames(2);
        }
        ASSERT_TRUE(screen.waitForMap());
        ASSERT_TRUE(runFramesUntil(rig.harness(), [&] { return !screen.mapView()->isAnimating(); }));
    }
}

// The picker's rows, top row first.
std::vector<XMenuNode*> pickerRowsTopFirst(SelectPlaceInfoView* picker) {
    std::vector<XMenuNode*> rows = nodesOf<XMenuNode>(picker);
    std::sort(rows.begin(), rows.end(),
              [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).y > worldCentre(b).y; });
    return rows;
}

// The region picker as a user meets it: the list arrived, the quality
// question answered, the selector touched. Prints the picker's rows top
// down as "picker: [first][second]..."; null when it did not open.
SelectPlaceInfoView* openPickerAndPrintIt(MainScreen& screen) {
    if (!screen.waitForList()) {
        ADD_FAILURE() << "no list";
        return nullptr;
    }
    screen.frames(2);
    if (screen.dialogs().size() != 1u) {
        ADD_FAILURE() << "no quality question";
        return nullptr;
    }
    tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).front());
    screen.frames(2);
    tapNode(screen.user, screen.root->getRegionSelector());
    screen.frames(2);
    SelectPlaceInfoView* picker = screen.picker();
    if (!picker) {
        ADD_FAILURE() << "the picker did not open";
        return nullptr;
    }
    std::string line = "picker: ";
    for (XMenuNode* row : pickerRowsTopFirst(picker)) {
        const std::vector<std::string> texts = MainScreen::texts(row);
        line += "[" + (texts.empty() ? std::string("?") : texts.front()) + "]";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return picker;
}

// A listener of the kind the picker's scroll view keeps (a custom one for
// its node), added to a node that a region chosen in the picker takes off
// the stage, and held here as well: once the choice's touch has ended and
// the frame's pool is drained, only this hold should be left.
lark::EventListenerCustom* watchListenerOf(lark::Node* node) {
    auto* listener = lark::EventListenerCustom::create(XLayer::kSizeChangeEvent, [](lark::EventCustom*) {});
    lark::Director::getInstance()->getEventDispatcher()->addListenerForNode(listener, node);
    listener->retain();
    return listener;
}

// The words of a child's job description, split at blanks.
std::vector<std::string> jobWords(const char* name) {
    std::vector<std::string> words;
    std::istringstream in(std::getenv(name) ? std::getenv(name) : "");
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// What the list tests below ask of a child (VALLORIN_LIST_JOB):
// "search-tap": "<region> <drags> <points> <middle|lower>": the region chosen,
// the list dragged up that many times by that many points, then a tap on the
// search box, in its middle or a quarter of its height above its lower edge.
// Prints what lay under the tap and what the tap did.
// "new-lists": "<region> <drags> <region> ..." in threes (from, drags, to):
// the first region chosen, its list dragged up by 200 points that many
// times (with "g" after the number, the second region is chosen while the
// last drag's glide goes on), the second chosen; prints the top row due and
// the one shown.
void runListJob(MainScreen& screen, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(screen.settle());
    const std::vector<std::string> words = jobWords("VALLORIN_LIST_JOB");
    const char* shot = std::getenv("VALLORIN_MAIN_SCREEN_SHOT");
    if (what == "search-tap") {
        ASSERT_EQ(words.size(), 4u);
        screen.chooseRegion(words[0]);
        for (int drag = 0; drag < std::stoi(words[1]); ++drag) {
            screen.dragListUp(std::stof(words[2]));
        }
        XEditBox* box = screen.root->getSearchBox();
        const lark::Vec2 low = box->convertToWorldSpace(lark::Vec2(0, 0));
        const float height = box->getContentSize().height * box->getScaleY();
        const lark::Vec2 at(worldCentre(box).x,
                            words[3] == "lower" ? low.y + height / 4 : low.y + height / 2);
        std::string under;
        for (const FileInfo* camera : screen.rowsAt(at)) {
            under += " " + camera->name;
        }
        std::printf("rows under the tap:%s\n", under.c_str());
        screen.openedCameras();
        screen.user.tap(at.x, at.y);
        screen.frames(2);
        if (shot && *shot) {
            screen.save(shot);
        }
        std::printf("opened cameras: %zu\n", screen.openedCameras().size());
        std::printf("search box focused: %s\n", box->isFocused() ? "yes" : "no");
    } else {
        ASSERT_EQ(words.size() % 3, 0u);
        for (size_t i = 0; i < words.size(); i += 3) {
            screen.chooseRegion(words[i]);
            // "<n>g": the region is chosen while the last drag's glide goes on.
            const int drags = std::stoi(words[i + 1]);
            for (int drag = 0; drag < drags; ++drag) {
                screen.dragListUp(200, drag + 1 < drags || words[i + 1].back() != 'g');
            }
            const std::string oldTop = screen.listed().front();
            const std::string oldShown = screen.topRowShown();
            screen.chooseRegion(words[i + 2]);
            screen.frames(30); // where it stays
            if (shot && *shot && i == 0) {
                screen.save(shot);
            }
            std::printf("%s (top %s, shown %s) to %s: due %s, shown %s\n", words[i].c_str(), oldTop.c_str(),
                        oldShown.c_str(), words[i + 2].c_str(), screen.listed().front().c_str(),
                        screen.topRowShown().c_str());
        }
    }
    std::fflush(stdout);
}

// Run only as a child of the tests below, which say what it is to do.
TEST(MainScreenChild, Run) {
    const char* job = std::getenv("VALLORIN_MAIN_SCREEN_CHILD");
    if (!job) {
        GTEST_SKIP() << "run by the tests that start it";
    }
    TempFolder writable;
    setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
    ViewRig rig(screenOfSettings());
    ASSERT_TRUE(rig.valid());
    MainScreen screen(rig);
    const std::string what = job;
    if (held::loaded()) {
        // The camera list's name lookup hangs until the process is gone.
        ASSERT_TRUE(held::waitForLookups(1));
    }
    if (what == "replaced") {
        // The screen goes with its scene; the frames after go on while the lookup waits.
        const unsigned before = rig.director()->getTotalFrames();
        rig.director()->replaceScene(lark::Scene::create());
        screen.frames(3);
        std::printf("replaced: %u frames drawn while %d lookup waits\n",
                    rig.director()->getTotalFrames() - before, held::lookupsWaiting());
        std::fflush(stdout);
        return;
    }
    if (what == "sigterm") {
        // As the program's main does: the platform's run loop until it ends, then the exit.
        kill(getpid(), SIGTERM);
        lark::LKRunLoop::main()->run();
        std::printf("the run loop ended while %d lookup waits\n", held::lookupsWaiting());
        std::fflush(stdout);
        ProcessExit::leave(0);
    }
    if (what == "exit") {
        screen.frames(2);
        ASSERT_EQ(screen.dialogs().size(), 1u);
        tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).back()); // "低清"
        screen.frames(2);
        screen.user.back();
        screen.frames(2);
        ASSERT_EQ(screen.dialogs().size(), 1u);
        std::printf("exit question: %s\n",
                    MainScreen::shows(screen.dialogs().front(), "您是否确认退出？") ? "yes" : "no");
        std::fflush(stdout);
        tapNode(screen.user, MainScreen::buttons(screen.dialogs().front()).front()); // "确定"
        screen.frames(5);
        std::printf("still running\n");
        std::exit(3);
    }
    if (what == "pins") {
        // Where the map opened, and which cameras stand as pins on its screen.
        ASSERT_TRUE(screen.waitForList());
        ASSERT_TRUE(screen.waitForMap());
        ASSERT_TRUE(runFramesUntil(rig.harness(), [&] { return !screen.mapView()->isAnimating(); }));
        const MapRegion region = screen.mapView()->getRegion();
        std::printf("centre %.4f,%.4f\n", region.center.latitude, region.center.longitude);
        const lark::test::PixelImage picture = rig.drawAndCapture();
        const char* shot = std::getenv("VALLORIN_MAIN_SCREEN_SHOT");
        if (shot && *shot) {
            picture.savePng(outputPath(shot));
        }
        const lark::Rect frame = screen.mapController()->getView()->getFrame();
        const float scale = rig.view()->getContentScaleFactor();
        int shown = 0;
        for (const FileInfo& camera : screen.root->getCameras()) {
            const lark::Vec2 head = frame.origin +
                                    screen.mapView()->convertCoordinate({camera.latitude, camera.longitude}) -
                                    lark::Vec2(0, MapView::kPinHeight);
            if (!frame.containsPoint(head)) {
                continue;
            }
            // The pins' purple, under the definition question's dimming.
            const lark::test::Rgba ink =
                picture.at(int(head.x * scale), picture.height - 1 - int(head.y * scale));
            shown += lark::test::colorNear(ink, lark::test::Rgba{86, 41, 105, 255}, 12) ? 1 : 0;
        }
        std::printf("pins on the map: %d of %zu\n", shown, screen.root->getCameras().size());
        std::fflush(stdout);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    if (what == "sizes") {
        // The screen the settings gave, once its list and map are drawn: a
        // finger answers the quality question, the back key asks whether to leave.
        ASSERT_TRUE(screen.waitForList());
        ASSERT_TRUE(screen.waitForMap());
        screen.frames(3);
        const lark::Size size = rig.view()->getBounds().size;
        std::printf("screen %gx%g at scale %g\n", size.width, size.height,
                    rig.view()->getContentScaleFactor());
        const std::vector<XMessageBox*> asked = screen.dialogs();
        ASSERT_EQ(asked.size(), 1u);
        screen.fingerTap(MainScreen::buttons(asked.front()).back()); // "低清"
        screen.frames(2);
        std::printf("quality question answered: %s\n", screen.dialogs().empty() ? "yes" : "no");
        screen.user.back();
        screen.frames(2);
        const std::vector<XMessageBox*> now = screen.dialogs();
        const bool exitAsked = now.size() == 1 && MainScreen::shows(now.front(), "您是否确认退出？");
        std::printf("exit question: %s\n", exitAsked ? "yes" : "no");
        const char* shot = std::getenv("VALLORIN_MAIN_SCREEN_SHOT");
        if (shot && *shot) {
            screen.save(shot);
        }
        std::fflush(stdout);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    if (what == "search-tap" || what == "new-lists") {
        runListJob(screen, what);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    if (what == "own-cameras") {
        // Each row, then each pin, clicked in turn once the question is
        // answered: the camera each one opens.
        ASSERT_TRUE(screen.waitForList());
        ASSERT_TRUE(screen.waitForMap());
        screen.frames(3);
        const std::vector<XMessageBox*> asked = screen.dialogs();
        ASSERT_EQ(asked.size(), 1u);
        screen.fingerTap(MainScreen::buttons(asked.front()).back()); // "低清"
        screen.frames(2);
        const auto report = [&screen](const std::string& clicked, size_t before) {
            screen.frames(2);
            const std::vector<std::string> opened = screen.openedCameras();
            std::printf("%s: %s\n", clicked.c_str(),
                        opened.size() > before ? opened.back().c_str() : "nothing");
            screen.leaveVideoScreen();
        };
        const std::vector<XMenuNode*> rows = screen.root->getPlaceView()->getRows();
        for (XMenuNode* row : rows) {
            const size_t before = screen.openedCameras().size();
            const std::string shown = nodesOf<PlaceInfoLayer>(row).front()->getCamera().name;
            screen.fingerTap(row);
            report("row " + shown, before);
        }
        const std::vector<FileInfo>& cameras = screen.root->getCameras();
        for (const FileInfo& camera : cameras) {
            // The map is made anew each time the screen comes back.
            ASSERT_TRUE(runFramesUntil(rig.harness(), [&] {
                return screen.mapView() && screen.mapView()->getDrawCount() > 0 &&
                       !screen.mapView()->isAnimating();
            }));
            const size_t before = screen.openedCameras().size();
            const std::vector<vallorin::test::PinOnMap> pins =
                vallorin::test::pinsWellInsideTheMap(screen.root);
            const auto pin = std::find_if(pins.begin(), pins.end(), [&](const vallorin::test::PinOnMap& p) {
                return p.camera == &camera;
            });
            ASSERT_NE(pin, pins.end()) << camera.name << "'s pin is not well inside the map";
            rig.view()->touchesBegan({{1, pin->head}});
            rig.view()->touchesEnded({{1, pin->head}});
            report("pin " + camera.name, before);
        }
        std::fflush(stdout);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    if (what == "picker") {
        openPickerAndPrintIt(screen);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    if (what == "choices") {
        // The "all regions" row chosen ten times, each time from a freshly
        // opened picker: the row's release rebuilds the whole list from
        // inside the touch's dispatch (XMenu's touch end, the row's
        // callback, the screen's region choice, the list's rebuild).
        ASSERT_NE(openPickerAndPrintIt(screen), nullptr);
        lark::EventDispatcher* dispatcher = rig.director()->getEventDispatcher();
        const size_t cameras = screen.root->getCameras().size();
        std::vector<uint64_t> steps;
        std::vector<lark::EventListenerCustom*> watched;
        for (int choice = 1; choice <= 10; ++choice) {
            SCOPED_TRACE("choice " + std::to_string(choice));
            if (!screen.picker()) {
                tapNode(screen.user, screen.root->getRegionSelector());
                screen.frames(2);
            }
            SelectPlaceInfoView* picker = screen.picker();
            ASSERT_NE(picker, nullptr);
            const std::vector<XMenuNode*> rows = pickerRowsTopFirst(picker);
            ASSERT_FALSE(rows.empty());
            ASSERT_TRUE(MainScreen::shows(rows.front(), XRootLayer::kAllRegions));
            watched.push_back(watchListenerOf(picker->getScrollView()));
            watched.push_back(watchListenerOf(screen.root->getPlaceView()->getRows().front()));
            const lark::Vec2 at = worldCentre(rows.front());
            screen.user.press(at.x, at.y);
            screen.frames(1);
            const uint64_t before = dispatcher->getNodeHookSteps();
            screen.user.release(at.x, at.y);
            steps.push_back(dispatcher->getNodeHookSteps() - before);
            screen.frames(2);
            EXPECT_EQ(screen.picker(), nullptr);
            EXPECT_EQ(screen.root->getRegionLabel()->getString(), XRootLayer::kAllRegions);
            EXPECT_EQ(screen.root->getPlaceView()->getRows().size(), cameras) << "the whole list, rebuilt";
            // The picker's and the old rows' listeners went with them.
            for (size_t i = watched.size() - 2; i < watched.size(); ++i) {
                EXPECT_FALSE(watched[i]->isRegistered()) << "watched listener " << i;
                EXPECT_EQ(watched[i]->getReferenceCount(), 1u)
                    << "watched listener " << i << " is still held";
            }
        }
        std::string line = "steps:";
        for (uint64_t count : steps) {
            line += " " + std::to_string(count);
        }
        std::printf("%s\n", line.c_str());
        // The tenth choice costs what the first did.
        EXPECT_LE(steps.back(), steps.front()) << line;
        for (lark::EventListenerCustom* listener : watched) {
            listener->release();
        }
        std::fflush(stdout);
        vallorin::test::endHttpClient(rig.harness());
        return;
    }
    // "reply": what the screen built from the camera-list reply.
    // Until the reply was handed over (or a generous time is up), then a few frames.
    runFramesUntil(rig.harness(), [&] { return screen.root->getListenedUrls().empty(); });
    screen.frames(5);
    std::printf("built: list=%d map=%d selector=%d search=%d cameras=%zu regions=%zu dialog=%d\n",
                screen.root->getPlaceView() != nullptr, int(nodesOf<XMapView>(screen.root).size()),
                screen.root->getRegionSelector() != nullptr, screen.root->getSearchBox() != nullptr,
                screen.root->getCameras().size(), screen.root->getRegions().size(),
                int(screen.dialogs().size()));
    if (screen.root->getPlaceView()) {
        std::printf("label=%s rows=%zu\n", screen.root->getRegionLabel()->getString().c_str(),
                    screen.root->getPlaceView()->getRows().size());
        for (const FileInfo& camera : screen.root->getCameras()) {
            std::printf("camera id=%d name=%s region=%s lat=%g lng=%g\n", camera.cameraId,
                        camera.name.c_str(), camera.region.c_str(), camera.latitude, camera.longitude);
        }
    }
    std::fflush(stdout);
    vallorin::test::endHttpClient(rig.harness());
}

// The environment of a child that does `job` with the camera list's name lookup hanging,
// or not.
std::vector<std::pair<std::string, std::string>> childEnvironment(const char* job, bool lookupHangs) {
    std::vector<std::pair<std::string, std::string>> env = {{"VALLORIN_MAIN_SCREEN_CHILD", job}};
    if (lookupHangs) {
        for (const auto& entry : held::environment()) {
            env.push_back(entry);
        }
        env.push_back({"VALLORIN_CAMERA_SERVER",
                       std::string("http://") + held::kHost + ":" + std::to_string(sharedDemoCity().port())});
    }
    return env;
}

// Leaving the process, confirmed or by SIGTERM, ends it at once with status 0, also
// while the camera list's name lookup never answers.
TEST(MainScreenExit, ConfirmedOrOnSigtermTheProcessEndsAtOnceWithStatusZero) {
    ASSERT_TRUE(sharedDemoCity().running());
    for (const bool lookupHangs : {false, true}) {
        for (const char* job : {"exit", "sigterm"}) {
            SCOPED_TRACE(std::string(job) + (lookupHangs ? ", the lookup hanging" : ""));
            const vallorin::test::ChildResult child =
                runChildTest("MainScreenChild.Run", childEnvironment(job, lookupHangs));
            EXPECT_TRUE(child.exited) << child.output;
            EXPECT_EQ(child.status, 0) << child.output;
            EXPECT_EQ(child.output.find("still running"), std::string::npos) << child.output;
            const std::string said =
                std::string(job) == "exit" ? "exit question: yes" : "the run loop ended while";
            EXPECT_NE(child.output.find(said), std::string::npos) << child.output;
        }
    }
}

// The screen replaced while its camera list's name lookup never answers: the frames go on.
TEST(MainScreenLeft, ReplacedDuringANameLookupItsNextFramesAreDrawn) {
    ASSERT_TRUE(sharedDemoCity().running());
    const vallorin::test::ChildResult child =
        runChildTest("MainScreenChild.Run", childEnvironment("replaced", true));
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_NE(child.output.find("replaced: 3 frames drawn while 1 lookup waits"), std::string::npos)
        << child.output;
}

TEST(MainScreenReplies, FailedOrOddCameraListsLeaveASoundScreen) {
    TempFolder bodies;
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(bodies / name) << body;
        return bodies / name;
    };
    struct Case {
        const char* name;
        std::vector<std::string> force; // demo city options; empty: nothing listens
        const char* built;              // the child's "built:" line, up to "dialog"
    };
    const std::string path = "/Index/cameralist.html:";
    const Case cases[] = {
        {"a 500",
         {"--force", path + "status=500"},
         "built: list=0 map=0 selector=0 search=0 cameras=0 regions=0"},
        {"a refused connection", {}, "built: list=0 map=0 selector=0 search=0 cameras=0 regions=0"},
        {"a body that is not JSON",
         {"--force", path + "body=" + write("html", "<html>busy</html>")},
         "built: list=0 map=0 selector=0 search=0 cameras=0 regions=0"},
        {"a root array",
         {"--force", path + "body=" + write("array", "[{\"rel\":[]}]")},
         "built: list=0 map=0 selector=0 search=0 cameras=0 regions=0"},
        {"an empty object",
         {"--force", path + "body=" + write("empty", "{}")},
         "built: list=1 map=1 selector=1 search=1 cameras=0 regions=1"},
        {"an empty rel",
         {"--force", path + "body=" + write("rel", "{\"rel\":[]}")},
         "built: list=1 map=1 selector=1 search=1 cameras=0 regions=1"},
        {"rel of the wrong kind",
         {"--force", path + "body=" + write("relkind", "{\"rel\":{\"a\":1}}")},
         "built: list=1 map=1 selector=1 search=1 cameras=0 regions=1"},
        {"members of the wrong kinds",
         {"--force",
          path + "body=" +
              write("kinds", "{\"rel\":[{\"cameraid\":7,\"name\":[\"x\"],\"dpath\":null,\"region\":{},"
                             "\"latitude\":31.2,\"longitude\":true},3,\"text\",null,"
                             "{\"cameraid\":\" -42abc\",\"name\":\"ok\",\"region\":\"东城区\","
                             "\"latitude\":\" 31.5north\",\"longitude\":\"east\"}]}")},
         "built: list=1 map=1 selector=1 search=1 cameras=5 regions=3"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DemoCityProcess> city;
        std::string server = "http://127.0.0.1:" + std::to_string(DemoCityProcess::closedPort());
        if (!c.force.empty()) {
            city = std::make_unique<DemoCityProcess>(c.force);
            ASSERT_TRUE(city->running()) << c.name;
            server = city->url();
        }
        const vallorin::test::ChildResult child =
            runChildTest("MainScreenChild.Run",
                         {{"VALLORIN_MAIN_SCREEN_CHILD", "reply"}, {"VALLORIN_CAMERA_SERVER", server}});
        EXPECT_TRUE(child.exited && child.status == 0) << c.name << "\n" << child.output;
        EXPECT_NE(child.output.find(c.built), std::string::npos) << c.name << "\n" << child.output;
        EXPECT_NE(child.output.find("dialog=1"), std::string::npos)
            << "the quality question still comes: " << c.name;
        if (std::string(c.built).find("list=1") != std::string::npos &&
            std::string(c.name) != "members of the wrong kinds") {
            EXPECT_NE(child.output.find("label=全部 rows=0"), std::string::npos) << c.name << "\n"
                                                                                 << child.output;
        }
        if (std::string(c.name) == "members of the wrong kinds") {
            // The id sent as a number reads as its text would.
            EXPECT_NE(child.output.find("camera id=7 name= region= lat=0 lng=0"), std::string::npos)
                << child.output;
            EXPECT_NE(child.output.find("camera id=-42 name=ok region=东城区 lat=31.5 lng=0"),
                      std::string::npos)
                << child.output;
            EXPECT_NE(child.output.find("label=全部 rows=5"), std::string::npos) << child.output;
        }
    }
}

// A camera list that cannot be read is said in one line that names its
// address and why, in the words of the layer that failed: the HTTP client's
// for a connection refused or an address it cannot use, the status the
// server answered, the JSON reader's (what and at which byte) for a reply
// cut short or that is no JSON object.
TEST(MainScreenReplies, ACameraListThatCannotBeReadIsSaidWithWhy) {
    ASSERT_TRUE(sharedDemoCity().running());
    TempFolder bodies;
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(bodies / name) << body;
        return bodies / name;
    };
    const std::string list = "/Index/cameralist.html";
    const std::string closed = "http://127.0.0.1:" + std::to_string(DemoCityProcess::closedPort());
    struct Case {
        const char* name;
        bool city;                      ///< a demo city is started, and `server` follows its address
        std::vector<std::string> force; ///< its options
        std::string server;
        std::string why; ///< how the line goes on after the address and ": "
    };
    const Case cases[] = {
        {"a refused connection", false, {}, closed, "Failed to connect to 127.0.0.1 port"},
        {"an address of no known scheme", false, {}, "htp://127.0.0.1", "Protocol \"htp\" not supported"},
        {"a port out of range",
         false,
         {},
         "http://127.0.0.1:99999",
         "URL using bad/illegal format or missing URL"},
        {"a 500", true, {"--force", list + ":status=500"}, "", "the server answered with status 500"},
        {"a 404", true, {}, "/nowhere", "the server answered with status 404"},
        {"a list cut short",
         true,
         {"--force", list + ":body=" + write("cut.json", "{\"rel\":[{\"cameraid\":\"1\",\"name\":\"路")},
         "",
         "the reply is not JSON: Missing a closing quotation mark in string (at byte 35)"},
        {"a page",
         true,
         {"--force", list + ":body=" + write("page.html", "<html>busy</html>")},
         "",
         "the reply is not JSON: Invalid value (at byte 0)"},
        {"an empty reply",
         true,
         {"--force", list + ":body=" + write("empty.json", "")},
         "",
         "the reply is not JSON: The document is empty (at byte 0)"},
        {"a root array",
         true,
         {"--force", list + ":body=" + write("array.json", "[{\"rel\":[]}]")},
         "",
         "the reply is JSON but not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DemoCityProcess> city;
        std::string server = c.server;
        if (c.city) {
            city = std::make_unique<DemoCityProcess>(c.force);
            ASSERT_TRUE(city->running());
            server = city->url() + c.server;
        }
        const vallorin::test::ChildResult child =
            runChildTest("MainScreenChild.Run",
                         {{"VALLORIN_MAIN_SCREEN_CHILD", "reply"}, {"VALLORIN_CAMERA_SERVER", server}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        const std::vector<std::string> lines =
            vallorin::test::linesWith(child.output, "XRootLayer: the camera list could not be read");
        ASSERT_EQ(lines.size(), 1u) << child.output;
        const std::string start =
            "XRootLayer: the camera list could not be read from " + server + list + ": ";
        EXPECT_EQ(lines[0].substr(0, start.size() + c.why.size()), start + c.why);
    }
}

// Cameras that share an id, or whose ids come as JSON numbers: each row and
// each pin, clicked by the user, opens the camera it shows, with the id read
// as its text would be.
TEST(MainScreenCameras, EachRowAndEachPinOpensTheCameraItShows) {
    TempFolder bodies;
    const std::string body = bodies / "cameras.json";
    struct Camera {
        const char* id; ///< as the reply gives it: a number, or a text in quotes
        const char* name;
        const char* latitude;
        const char* longitude;
        int readId;
    };
    const Camera cameras[] = {
        {"7", "甲路口", "31.2365", "121.4790", 7},
        {"8", "乙路口", "31.2365", "121.4850", 8},
        {"\"5\"", "丙路口", "31.2340", "121.4790", 5},
        {"\"5\"", "丁路口", "31.2340", "121.4850", 5},
    };
    std::string json = "{\"rel\":[";
    int stream = 0;
    for (const Camera& camera : cameras) {
        json += std::string(stream ? "," : "");
        ++stream;
        json += std::string("{\"cameraid\":") + camera.id + ",\"name\":\"" + camera.name +
                "\",\"dpath\":\"http://127.0.0.1:1/live/" + std::to_string(stream) +
                ".ts\",\"region\":\"东城区\",\"latitude\":\"" + camera.latitude + "\",\"longitude\":\"" +
                camera.longitude + "\"}";
    }
    std::ofstream(body) << json << "]}";
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());
    const vallorin::test::ChildResult child =
        runChildTest("MainScreenChild.Run",
                     {{"VALLORIN_MAIN_SCREEN_CHILD", "own-cameras"}, {"VALLORIN_CAMERA_SERVER", city.url()}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    stream = 0;
    for (const Camera& camera : cameras) {
        const std::string opens = std::string("open camera ") + std::to_string(camera.readId) + " " +
                                  camera.name + " http://127.0.0.1:1/live/" + std::to_string(++stream) +
                                  ".ts";
        for (const char* clicked : {"row ", "pin "}) {
            EXPECT_EQ(vallorin::test::linesWith(child.output, clicked + std::string(camera.name) + ": "),
                      std::vector<std::string>{clicked + std::string(camera.name) + ": " + opens})
                << child.output;
        }
    }
}

// A camera-list reply that is a JSON object of another shape is said in one
// line that names the address and what is wrong with it; the screen is built
// from what could be read. A list, even an empty one, is said nothing of.
TEST(MainScreenReplies, ACameraListOfAnotherShapeIsSaidWithWhatIsWrong) {
    TempFolder bodies;
    const std::string body = bodies / "cameras.json";
    std::ofstream(body) << "{}";
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());
    const std::string address = city.url("/Index/cameralist.html");
    struct Case {
        const char* reply;
        std::string line; ///< empty: no line
        const char* built;
    };
    const Case cases[] = {
        {"{}", "the camera list could not be read from " + address + ": the reply has no \"rel\" list",
         "cameras=0"},
        {R"({"rel":"oops"})",
         "the camera list could not be read from " + address + ": the reply's \"rel\" is a text, not a list",
         "cameras=0"},
        {R"({"rel":{"cameraid":"1"}})",
         "the camera list could not be read from " + address +
             ": the reply's \"rel\" is an object, not a list",
         "cameras=0"},
        {R"({"rel":[7,{"cameraid":"2","name":"东门"},"x",null]})",
         "the camera list was read in part from " + address +
             ": 3 of its 4 cameras are not JSON objects (the first is camera 1, a number)",
         "cameras=4"},
        {R"({"rel":[{"cameraid":"2","name":"东门"},[]]})",
         "the camera list was read in part from " + address +
             ": 1 of its 2 cameras is not a JSON object (the first is camera 2, a list)",
         "cameras=2"},
        {R"({"rel":[]})", "", "cameras=0"},
        {R"({"rel":[{"cameraid":"2","name":"东门"}]})", "", "cameras=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::ofstream(body, std::ios::trunc) << c.reply;
        const vallorin::test::ChildResult child =
            runChildTest("MainScreenChild.Run",
                         {{"VALLORIN_MAIN_SCREEN_CHILD", "reply"}, {"VALLORIN_CAMERA_SERVER", city.url()}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_EQ(vallorin::test::linesWith(child.output, "XRootLayer: "),
                  c.line.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"XRootLayer: " + c.line})
            << child.output;
        EXPECT_NE(child.output.find(std::string("built: list=1 map=1 selector=1 search=1 ") + c.built),
                  std::string::npos)
            << child.output;
    }
}

// A camera-list reply with one camera per entry, in order, each in the
// region given (null: the camera has no region member).
std::string replyWithRegions(const std::vector<const char*>& regions) {
    std::string json = "{\"rel\":[";
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        json += (i ? "," : "") + std::string("{\"cameraid\":\"") + id + "\",\"name\":\"路口" + id +
                "\",\"dpath\":\"http://127.0.0.1:1/live/" + id + ".ts\"," +
                (regions[i] ? "\"region\":\"" + std::string(regions[i]) + "\"," : std::string()) +
                "\"latitude\":\"31.2350\",\"longitude\":\"121.4820\"}";
    }
    return json + "]}";
}

// The picker's rows as the child printed them ("picker: [a][b]...").
std::string pickerLine(const std::string& output) {
    const size_t at = output.find("picker: ");
    if (at == std::string::npos) {
        return "";
    }
    return output.substr(at, output.find('\n', at) - at);
}

std::string pickerLineOf(const std::vector<std::string>& regions) {
    std::string line = "picker: ";
    for (const std::string& region : regions) {
        line += "[" + region + "]";
    }
    return line;
}

// The picker a user opens lists "全部" and then each region once, in the
// order the reply first names it, whatever the reply repeats or leaves out.
TEST(MainScreenRegions, ThePickerListsEachRegionOnceInTheOrderTheReplyFirstNamesIt) {
    TempFolder bodies;
    const std::string body = bodies / "cameras.json";
    // Each case rewrites it, and the city reads it for each request; it must be there from the start.
    std::ofstream(body) << replyWithRegions({});
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::vector<const char*> regions; // one camera each, in reply order
        std::vector<std::string> picker;  // top row first
    };
    const Case cases[] = {
        {"repeated regions",
         {"北山区", "东城区", "北山区", "西城区", "东城区", "北山区"},
         {"全部", "北山区", "东城区", "西城区"}},
        {"the all-regions text as a camera's region",
         {"东城区", "全部", "西城区", "全部"},
         {"全部", "东城区", "西城区"}},
        {"empty and missing regions", {"", "东城区", nullptr, "", "东城区"}, {"全部", "", "东城区"}},
        {"regions apart by a byte", {"East", "east", "East ", "East"}, {"全部", "East", "east", "East "}},
        {"one region", {"南湖区", "南湖区"}, {"全部", "南湖区"}},
        {"no camera", {}, {"全部"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(body, std::ios::trunc) << replyWithRegions(c.regions);
        const vallorin::test::ChildResult child =
            runChildTest("MainScreenChild.Run",
                         {{"VALLORIN_MAIN_SCREEN_CHILD", "picker"}, {"VALLORIN_CAMERA_SERVER", city.url()}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_EQ(pickerLine(child.output), pickerLineOf(c.picker)) << child.output;
    }
}

// Many cameras in many regions, the "all regions" row chosen ten times in a
// row through the picker: each choice rebuilds the whole list from inside
// the row's touch. The tenth choice costs the event dispatcher's node hooks
// and removals no more steps than the first, and the listeners of what each
// choice took off the stage (the picker, the old rows) are gone when its
// touch has ended (the child checks each choice).
TEST(MainScreenRegions, ChoosingInsideThePickersTouchCostsTheSameEachTimeAndLeavesNoListener) {
    constexpr int kRegions = 1000;
    constexpr int kCameras = 3000;
    // The regions first appear in a shuffled order; later cameras repeat them.
    const auto regionOf = [](int camera) {
        const int first = camera < kRegions ? camera : (camera * 31) % kRegions;
        return "第" + std::to_string((first * 7919) % kRegions + 1) + "区";
    };
    std::vector<std::string> names;
    std::vector<std::string> expected = {"全部"};
    for (int i = 0; i < kCameras; ++i) {
        names.push_back(regionOf(i));
        if (i < kRegions) {
            expected.push_back(names.back());
        }
    }
    std::vector<const char*> regions;
    for (const std::string& name : names) {
        regions.push_back(name.c_str());
    }
    TempFolder bodies;
    const std::string body = bodies / "cameras.json";
    std::ofstream(body) << replyWithRegions(regions);
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());
    const vallorin::test::ChildResult child = runChildTest(
        "MainScreenChild.Run",
        {{"VALLORIN_MAIN_SCREEN_CHILD", "choices"}, {"VALLORIN_CAMERA_SERVER", city.url()}}, 300);
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_EQ(pickerLine(child.output), pickerLineOf(expected));
    const size_t steps = child.output.find("steps:");
    ASSERT_NE(steps, std::string::npos) << child.output;
    std::printf("dispatcher steps per choice, %s\n",
                child.output.substr(steps, child.output.find('\n', steps) - steps).c_str());
}

// A camera server whose cameras lie around another city's centre: with that
// centre configured the map opens on them and shows every pin; without it
// the map opens on the demo city and shows none.
TEST(MainScreenCity, TheConfiguredCentreBringsAnotherCitysPinsOnTheMap) {
    TempFolder bodies;
    const double lat = 22.5431;
    const double lng = 114.0579;
    const double offsets[][2] = {
        {0.003, -0.003}, {0.002, 0.0025}, {0.0, 0.0}, {-0.001, -0.0035}, {-0.0025, 0.003}};
    std::string json = "{\"rel\":[";
    int id = 1;
    for (const auto& offset : offsets) {
        char camera[256];
        std::snprintf(
            camera, sizeof(camera),
            "%s{\"cameraid\":\"%d\",\"name\":\"南山%d号\",\"dpath\":\"http://127.0.0.1:1/live/%d.ts\","
            "\"region\":\"南山区\",\"latitude\":\"%.6f\",\"longitude\":\"%.6f\"}",
            id > 1 ? "," : "", id, id, id, lat + offset[0], lng + offset[1]);
        json += camera;
        ++id;
    }
    json += "]}";
    const std::string body = bodies / "cameras.json";
    std::ofstream(body) << json;
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());

    struct Case {
        const char* centre; // null: not set
        const char* expectedCentre;
        const char* expectedPins;
        const char* shot;
    };
    const Case cases[] = {
        {"22.5431,114.0579", "centre 22.5431,114.0579", "pins on the map: 5 of 5",
         "main-screen-other-city.png"},
        {nullptr, "centre 31.2350,121.4820", "pins on the map: 0 of 5", "main-screen-other-city-unset.png"},
        {"22.5431;114.0579", "centre 31.2350,121.4820", "pins on the map: 0 of 5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre ? c.centre : "unset");
        std::vector<std::pair<std::string, std::string>> env = {{"VALLORIN_MAIN_SCREEN_CHILD", "pins"},
                                                                {"VALLORIN_CAMERA_SERVER", city.url()},
                                                                {"VALLORIN_MAIN_SCREEN_SHOT", c.shot}};
        if (c.centre) {
            env.push_back({"VALLORIN_CITY_CENTRE", c.centre});
        }
        const vallorin::test::ChildResult child = runChildTest("MainScreenChild.Run", env);
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_NE(child.output.find(c.expectedCentre), std::string::npos) << child.output;
        EXPECT_NE(child.output.find(c.expectedPins), std::string::npos) << child.output;
        const bool logged = child.output.find("VALLORIN_CITY_CENTRE \"") != std::string::npos;
        EXPECT_EQ(logged, c.centre && std::string(c.centre).find(';') != std::string::npos) << child.output;
    }
}

// The screen settings as the main screen meets them: a size the screens
// cannot be laid out on (the phone turned on its side) is named in one line
// and the phone's own screen is used; the edges of what is accepted (the
// narrowest and squattest screen, the tallest in pixels at the highest
// scale) show the screen whole. On each, the list and its map are drawn
// without a GL error, a finger answers the quality question and the back
// key then asks whether to leave.
TEST(MainScreenSizes, EveryScreenTheSettingsGiveIsDrawnWithoutAGLErrorAndAnswersTheUser) {
    ASSERT_TRUE(sharedDemoCity().running());
    struct Case {
        const char* size;
        const char* scale;
        const char* screen;
        const char* logged; // the one line naming a screen setting, or null for none
        const char* shot;
    };
    const Case cases[] = {
        {"568x320", "1", "screen 320x568 at scale 1",
         "LARK_SCREEN_SIZE \"568x320\" is refused (it is wider than tall: the screens are laid out upright); "
         "using 320x568",
         "main-screen-landscape-refused.png"},
        {"320x480", "1", "screen 320x480 at scale 1", nullptr, "main-screen-320x480.png"},
        {"320x1024", "4", "screen 320x1024 at scale 4", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.scale);
        const vallorin::test::ChildResult child =
            runChildTest("MainScreenChild.Run", {{"VALLORIN_MAIN_SCREEN_CHILD", "sizes"},
                                                 {"LARK_SCREEN_SIZE", c.size},
                                                 {"LARK_SCREEN_SCALE", c.scale},
                                                 {"VALLORIN_MAIN_SCREEN_SHOT", c.shot}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_EQ(child.output.find("OpenGL error"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find(std::string(c.screen) + "\n"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("quality question answered: yes"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("exit question: yes"), std::string::npos) << child.output;
        EXPECT_EQ(vallorin::test::linesWith(child.output, "LARK_SCREEN_"),
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
            << child.output;
    }
}

// A camera list of `count` cameras "测试路口<five-digit id>", ids 1 to count,
// in `regions` regions "区<two digits>" (the id's remainder), far from the
// map's centre so that no pin is drawn.
std::string numberedCameras(int count, int regions) {
    std::string json = "{\"rel\":[";
    for (int id = 1; id <= count; ++id) {
        char camera[256];
        std::snprintf(camera, sizeof(camera),
                      "%s{\"cameraid\":\"%d\",\"name\":\"测试路口%05d\",\"dpath\":"
                      "\"http://127.0.0.1:1/live/%d.ts\",\"region\":\"区%02d\",\"latitude\":\"1.0\","
                      "\"longitude\":\"1.0\"}",
                      id > 1 ? "," : "", id, id, id, id % regions);
        json += camera;
    }
    return json + "]}";
}

// A list scrolled so that rows lie out of its view under the search box: a
// tap on the box goes to the box, which the user sees there, and opens none
// of the rows that are clipped away under it.
TEST(MainScreenLists, ATapOnTheSearchBoxReachesNoRowScrolledOutUnderIt) {
    struct Case {
        const char* name;
        int cameras;
        const char* job; // region, drags, points per drag, where on the box
        const char* shot;
    };
    const Case cases[] = {
        {"10,000 cameras, 区03, dragged up 6 x 200", 10000, "区03 6 200 middle", "search-tap-10000.png"},
        {"20 cameras, dragged up 150, the box's lower half", 20, "全部 1 150 lower", "search-tap-20.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder bodies;
        const std::string body = bodies / "cameras.json";
        std::ofstream(body) << numberedCameras(c.cameras, 10);
        DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
        ASSERT_TRUE(city.running());
        const vallorin::test::ChildResult child = runChildTest("MainScreenChild.Run",
                                                               {{"VALLORIN_MAIN_SCREEN_CHILD", "search-tap"},
                                                                {"VALLORIN_CAMERA_SERVER", city.url()},
                                                                {"VALLORIN_LIST_JOB", c.job},
                                                                {"VALLORIN_MAIN_SCREEN_SHOT", c.shot}},
                                                               300);
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_NE(child.output.find("rows under the tap: 测试路口"), std::string::npos)
            << "no row lies hidden under the box\n"
            << child.output;
        EXPECT_NE(child.output.find("opened cameras: 0\n"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("search box focused: yes"), std::string::npos) << child.output;
    }
}

// After one region's list was scrolled, the list of the region chosen next
// opens on its top row, whole, and stays there: 1,000 cameras in 5 regions,
// the new list as long as the old, shorter, longer and the same region
// again, chosen after the old list came to rest or while it still glides.
TEST(MainScreenLists, ANewRegionsListOpensOnItsTopRow) {
    TempFolder bodies;
    const std::string body = bodies / "cameras.json";
    std::ofstream(body) << numberedCameras(1000, 5);
    DemoCityProcess city({"--force", "/Index/cameralist.html:body=" + body});
    ASSERT_TRUE(city.running());
    const vallorin::test::ChildResult child =
        runChildTest("MainScreenChild.Run",
                     {{"VALLORIN_MAIN_SCREEN_CHILD", "new-lists"},
                      {"VALLORIN_CAMERA_SERVER", city.url()},
                      {"VALLORIN_LIST_JOB",
                       "区01 3 区02  区02 1g 区03  全部 6 区04  区04 2g 全部  区03 5 区03  区00 4g 区01"},
                      {"VALLORIN_MAIN_SCREEN_SHOT", "new-list.png"}},
                     300);
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    int rounds = 0;
    std::istringstream lines(child.output);
    for (std::string line; std::getline(lines, line);) {
        // "<from> (top <row>, shown <row>) to <region>: due <row>, shown <row>"
        const size_t top = line.find(" (top "), oldShown = line.find(", shown "), to = line.find(") to ");
        const size_t due = line.find(": due "), shown = line.rfind(", shown ");
        if (top == std::string::npos || to == std::string::npos || due == std::string::npos || shown <= due) {
            continue;
        }
        ++rounds;
        EXPECT_NE(line.substr(top + 6, oldShown - top - 6), line.substr(oldShown + 8, to - oldShown - 8))
            << "the old list was not scrolled: " << line;
        EXPECT_EQ(line.substr(due + 6, shown - due - 6), line.substr(shown + 8)) << line;
    }
    EXPECT_EQ(rounds, 6) << child.output;
}

} // namespace
