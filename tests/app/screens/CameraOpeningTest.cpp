// From the main screen to a camera's video and back, as a user goes,
// against the demo city: the definition answer decides the stream's suffix.
#include "VideoScreenRig.h"

#include "MainScreenDriver.h"
#include "MainScreenMap.h"
#include "UserInput.h"
#include "map/MapView.h"
#include "screens/PlaceInfoView.h"
#include "screens/XRootLayer.h"
#include "state/XMain.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMessageBox.h"

#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using vallorin::test::nodesOf;
using vallorin::test::sharedDemoCity;
using vallorin::test::tapNode;
using vallorin::test::UserInput;
using vallorin::test::worldCentre;

class CameraOpeningTest : public vallorin::test::VideoScreenRig {
public:
    void SetUp() override {
        VideoScreenRig::SetUp();
        input = std::make_unique<UserInput>(*rig);
        lark::Scene* scene = XRootLayer::createScene();
        ASSERT_NE(scene, nullptr);
        root = layerOf<XRootLayer>(scene);
        rig->director()->pushScene(scene);
        frames(3);
        ASSERT_TRUE(runUntil([this] { return root->getPlaceView() != nullptr; }));
        frames(2);
    }

    // The quality question's buttons, left ("高清") to right ("低清").
    std::vector<XMenuNode*> qualityButtons() {
        std::vector<XMenuNode*> items;
        for (XMessageBox* box : nodesOf<XMessageBox>(rig->director()->getRunningScene())) {
            for (XMenuNode* item : nodesOf<XMenuNode>(box)) {
                items.push_back(item);
            }
        }
        std::sort(items.begin(), items.end(),
                  [](XMenuNode* a, XMenuNode* b) { return worldCentre(a).x < worldCentre(b).x; });
        return items;
    }

    // The video screen on stage, or null.
    XVideoLayer* videoScreen() { return layerOf<XVideoLayer>(rig->director()->getRunningScene()); }

    // The stream request the demo city logged for the camera, once libVLC asked.
    std::string streamRequest(int cameraId) {
        const std::string path = "/live/" + std::to_string(cameraId) + ".ts";
        if (!sharedDemoCity().waitForRequests(path, 1)) {
            return "";
        }
        return sharedDemoCity().requestsFor(path).back();
    }

    bool streamEnded(int cameraId) {
        return runUntil([&] {
            const std::vector<std::string> lines = sharedDemoCity().logLines();
            return std::find(lines.begin(), lines.end(),
                             "stream ended /live/" + std::to_string(cameraId) + ".ts") != lines.end();
        });
    }

    // Clicks the first pin whose head is on the map's screen; its camera, or null.
    const FileInfo* clickPin() {
        MapView* map = vallorin::test::mapViewOf(root);
        if (!map || !runUntil([&] { return map->getDrawCount() > 0; })) {
            return nullptr;
        }
        const std::vector<vallorin::test::PinOnMap> pins = vallorin::test::pinsWellInsideTheMap(root);
        if (pins.empty()) {
            return nullptr;
        }
        rig->view()->touchesBegan({{1, pins.front().head}});
        rig->view()->touchesEnded({{1, pins.front().head}});
        frames(2);
        return pins.front().camera;
    }

    XRootLayer* root = nullptr;
    std::unique_ptr<UserInput> input;
};

TEST_F(CameraOpeningTest, AListRowAfterHighDefinitionPlaysSubtype0AndTheBackArrowReturns) {
    ASSERT_EQ(qualityButtons().size(), 2u);
    tapNode(*input, qualityButtons()[0]); // "高清"
    frames(2);
    ASSERT_EQ(XMain::getInstance()->getQuality(), XMain::kQualityHigh);

    XMenuNode* row = root->getPlaceView()->getRows().back();
    const int cameraId = row->getTag();
    tapNode(*input, row);
    frames(2);
    XVideoLayer* screen = videoScreen();
    ASSERT_NE(screen, nullptr) << "the row opened no video screen";
    EXPECT_NE(streamRequest(cameraId).find("&subtype=0 "), std::string::npos) << streamRequest(cameraId);
    ASSERT_TRUE(runUntil([&] { return screen->getVideoPlayer()->getController()->framesShown() >= 3; }));

    tap(20, 36); // the back arrow
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), root->getScene());
    EXPECT_TRUE(streamEnded(cameraId));
}

TEST_F(CameraOpeningTest, AListRowAfterLowDefinitionPlaysSubtype1AndTheBackKeyReturns) {
    ASSERT_EQ(qualityButtons().size(), 2u);
    tapNode(*input, qualityButtons()[1]); // "低清"
    frames(2);
    ASSERT_EQ(XMain::getInstance()->getQuality(), XMain::kQualityLow);

    // The second row from the top (the list's rows run bottom up).
    const std::vector<XMenuNode*>& rows = root->getPlaceView()->getRows();
    ASSERT_GE(rows.size(), 2u);
    XMenuNode* row = rows[rows.size() - 2];
    const int cameraId = row->getTag();
    tapNode(*input, row);
    frames(2);
    XVideoLayer* screen = videoScreen();
    ASSERT_NE(screen, nullptr) << "the row opened no video screen";
    EXPECT_NE(streamRequest(cameraId).find("&subtype=1 "), std::string::npos) << streamRequest(cameraId);
    ASSERT_TRUE(runUntil([&] { return screen->getVideoPlayer()->getController()->framesShown() >= 3; }));

    key(SDLK_ESCAPE);
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), root->getScene());
    EXPECT_TRUE(streamEnded(cameraId));
}

// The definition question covers the whole screen, the map (a view over the
// engine's picture) included: the map is dimmed as the rest, and a pin under
// the question opens nothing. Once answered, the map is bright again and a
// pin opens its camera. (A screen opened while the question is unanswered
// plays the low definition.)
TEST_F(CameraOpeningTest, APinUnderTheOpenQuestionOpensNothing) {
    if (XMain::getInstance()->getQuality() != XMain::kQualityNone) {
        GTEST_SKIP() << "the definition was chosen earlier in this process";
    }
    ASSERT_EQ(qualityButtons().size(), 2u) << "the question is open";
    MapView* map = vallorin::test::mapViewOf(root);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(runUntil([&] { return map->getDrawCount() > 0 && !map->isAnimating(); }));
    frames(1);
    // The map's plain ground, just inside its top edge, as the screen shows it.
    const lark::Rect frame = vallorin::test::mapControllerOf(root)->getView()->getFrame();
    const int groundX = int(frame.origin.x + 3);
    const int groundY = 1136 - int(frame.origin.y + 3);
    const lark::test::PixelImage asked = rig->drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(asked, groundX, groundY, lark::test::Rgba{143, 146, 141, 255}, 4,
                                      "map-under-question"))
        << "the question dims the map";

    const FileInfo* camera = clickPin();
    ASSERT_NE(camera, nullptr) << "no pin on the map's screen";
    frames(2);
    EXPECT_EQ(videoScreen(), nullptr) << "a pin under the question opened a camera";
    ASSERT_EQ(qualityButtons().size(), 2u);

    tapNode(*input, qualityButtons()[1]); // "低清"
    frames(2);
    ASSERT_TRUE(qualityButtons().empty());
    const lark::test::PixelImage answered = rig->drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(answered, groundX, groundY, lark::test::Rgba{236, 240, 232, 255}, 4,
                                      "map-answered"));
    const FileInfo* opened = clickPin();
    ASSERT_NE(opened, nullptr);
    XVideoLayer* screen = videoScreen();
    ASSERT_NE(screen, nullptr) << "the pin opened no video screen";
    EXPECT_EQ(screen->getCameraName(), opened->name);
    tap(20, 36);
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), root->getScene());

    XMain::getInstance()->reset();
    XVideoLayer* unanswered = XVideoLayer::create(*camera);
    ASSERT_NE(unanswered, nullptr);
    const std::string url = unanswered->getStreamUrl();
    EXPECT_EQ(url.substr(url.size() - 10), "&subtype=1");
}

} // namespace
