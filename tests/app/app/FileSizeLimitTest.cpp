// The program under a file-size limit (`ulimit -f`), started with its signals
// as a shell leaves them: a write past the limit fails like a write to a full
// disk, and the program goes on.
#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "IntroRun.h"
#include "MainScreenDriver.h"
#include "data/DataManager.h"
#include "data/SettingsWriter.h"
#include "net/XHttp.h"
#include "screens/PlaceInfoView.h"
#include "screens/XRootLayer.h"
#include "screens/XVideoLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XMessageBox.h"

#include "core/FileUtils.h"
#include "core/HttpClient.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKEAGLView.h"
#include "platform/LKScreen.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "rendering/Image.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using vallorin::test::AppRun;
using vallorin::test::ChildResult;
using vallorin::test::linesWith;
using vallorin::test::nodesOf;

// The limit of the runs: less than any of the city's pictures here.
constexpr long kFileSizeLimit = 64 * 1024;

// Set for the child run below.
constexpr const char* kLimitedRun = "VALLORIN_TEST_FILE_SIZE_LIMIT";

std::string howItEnded(const ChildResult& child) {
    if (child.exited) {
        return "exit status " + std::to_string(child.status);
    }
    return child.signal ? std::string("killed by ") + strsignal(child.signal) : "no end seen";
}

// The names in the folder that a cut write or a picture cache file would
// have: a temporary file of a whole-file write, or a picture of the city.
std::vector<std::string> leftOver(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".lark-tmp-", 0) == 0 || name.find("_pictures_") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// A PNG picture of noise, which does not compress: about 4 bytes a pixel.
std::string noisePicture(int width, int height, uint32_t seed) {
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    uint32_t state = seed;
    for (size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(state >> 24);
    }
    const lark::test::TempFolder folder;
    auto* image = new lark::Image();
    const bool written =
        image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), width, height, 8, false) &&
        image->writeToFile(folder / "noise.png", false);
    image->release();
    return written ? lark::test::readFile(folder / "noise.png") : std::string();
}

// The real program, its last frame saved to a file that the limit cuts: the
// save fails with its line, no temporary file stays, and the program ends
// by itself (not by the signal) with the status of a screenshot that could
// not be written.
TEST(ProgramFileSizeLimit, AFrameSavedPastTheLimitFailsWithItsLineAndNoFileLeft) {
    const lark::test::TempFolder folder;
    const std::string shot = folder / "shot.png";
    vallorin::test::ChildEnvironment env = vallorin::test::environmentList(VALLORIN_PROGRAM_ENVIRONMENT);
    env.push_back({"LARK_WRITABLE_DIR", folder.path()});
    // Its frame, 320 x 568 pixels of the intro, takes some 20 KB.
    const ChildResult program = vallorin::test::runProgramWithFileSizeLimit(
        {VALLORIN_PROGRAM, "--headless", "--frames", "3", "--screenshot", shot}, env, 4 * 1024);
    EXPECT_TRUE(program.exited && program.status == 1) << howItEnded(program) << "\n" << program.output;
    // The run's first line names the path too.
    EXPECT_EQ(linesWith(program.output, shot),
              (std::vector<std::string>{
                  "vallorin: running without a window for 3 frames; the last frame goes to " + shot,
                  "cannot write " + shot + ": File too large"}))
        << program.output;
    EXPECT_EQ(leftOver(folder.path()), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(shot));
}

// Taps the centre of a node as a finger would, through the platform view.
void tapNode(AppRun& app, lark::Node* node) {
    const lark::Vec2 at = vallorin::test::worldCentre(node);
    const lark::Size design = app.director()->getGLView()->getDesignResolutionSize();
    const lark::Size screen = lark::LKScreen::mainScreen()->getBounds().size;
    const lark::LKEAGLView::TouchPoint finger{
        0, lark::Vec2(at.x * screen.width / design.width,
                      (design.height - at.y) * screen.height / design.height)};
    app.view()->touchesBegan({finger});
    app.refresh();
    app.view()->touchesEnded({finger});
    app.refresh();
    app.refresh();
}

template <typename T> T* runningLayer(AppRun& app) {
    const std::vector<T*> layers = nodesOf<T>(app.director()->getRunningScene());
    return layers.empty() ? nullptr : layers.front();
}

// Run only as a child of the test below, under the limit from before the
// launch: the application launched as the platform launches it, against a
// city whose advertising pictures are larger than the limit. The user goes
// from the intro to the main screen, answers the quality question and opens a
// camera; its video screen downloads three pictures that the picture cache
// cannot take. Prints what the user saw and what the writable folder holds.
TEST(AppFileSizeLimit, PicturesPastTheLimitChild) {
    if (!std::getenv(kLimitedRun)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    // The shared city's settings are made first; this city's take their place.
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    const lark::test::TempFolder data;
    for (int i = 1; i <= 4; ++i) {
        const std::string picture = noisePicture(256, 200, uint32_t(i));
        ASSERT_GT(picture.size(), size_t(kFileSizeLimit));
        data.write("pictures/ad" + std::to_string(i) + ".png", picture);
    }
    vallorin::test::DemoCityProcess city({"--data", data.path()});
    ASSERT_TRUE(city.running());
    setenv("VALLORIN_CAMERA_SERVER", city.url().c_str(), 1);
    setenv("VALLORIN_WEATHER_SERVER", city.url().c_str(), 1);
    setenv("LARK_VLC_OPTIONS", "--no-audio --ignore-config --quiet", 0); // as the video screens' tests play
    ASSERT_TRUE(vallorin::test::limitWrittenFileSize(kFileSizeLimit));

    AppRun app;
    ASSERT_TRUE(app.launched());
    // The application's own pictures from here on: the rig's bundle has only the intro's.
    static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance())
        ->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
    app.runUntil(6.1); // the intro's three slides, then the main screen
    XRootLayer* root = runningLayer<XRootLayer>(app);
    ASSERT_NE(root, nullptr);
    auto questionButtons = [&] {
        std::vector<XMenuNode*> buttons;
        for (XMessageBox* box : nodesOf<XMessageBox>(app.director()->getRunningScene())) {
            for (XMenuNode* button : nodesOf<XMenuNode>(box)) {
                buttons.push_back(button);
            }
        }
        return buttons;
    };
    ASSERT_TRUE(app.refreshUntil([&] {
        return root->getPlaceView() && !root->getPlaceView()->getRows().empty() &&
               questionButtons().size() == 2;
    }));
    tapNode(app, questionButtons().front());
    ASSERT_TRUE(root->isQualityAnswered());
    tapNode(app, root->getPlaceView()->getRows().back()); // the top row, on screen
    XVideoLayer* screen = runningLayer<XVideoLayer>(app);
    ASSERT_NE(screen, nullptr) << "the row opened no video screen";
    std::vector<lark::Size> boxes;
    for (int i = 1; i <= 3; ++i) {
        boxes.push_back(screen->getAdPicture(i)->getContentSize());
    }
    ASSERT_TRUE(app.refreshUntil([&] {
        return screen->getAdvertisements().size() > 3 && screen->getAdPicture(1)->isLoaded() &&
               screen->getAdPicture(2)->isLoaded() && screen->getAdPicture(3)->isLoaded();
    }));
    // Shown: a texture, drawn in the placeholder's box.
    int shown = 0;
    for (int i = 1; i <= 3; ++i) {
        XDrawNode* picture = screen->getAdPicture(i);
        const lark::Size drawn = picture->getBoundingBox().size;
        const lark::Size& box = boxes[size_t(i) - 1];
        shown += picture->getTexture() && picture->getTextureRect().size.width > 0 &&
                 std::abs(drawn.width - box.width) < 0.5f && std::abs(drawn.height - box.height) < 0.5f;
    }
    // The video screen saved the settings as it opened: that file is small.
    SettingsWriter::getInstance()->flush();
    const std::string settings = lark::test::readFile(app.writable() / DataManager::kFileName);
    const bool settingsWhole = !settings.empty() && settings == DataManager::getInstance()->toJsonString();
    std::printf("shown %d of 3 pictures, settings file %s, %zu files left over\n", shown,
                settingsWhole ? "whole" : "not whole", leftOver(app.writable().path()).size());
    std::fflush(stdout);

    // Left as the user leaves: the players stop and the HTTP client ends.
    app.tap(20, 36); // the back arrow
    app.refresh();
    app.refresh();
    EXPECT_EQ(runningLayer<XVideoLayer>(app), nullptr);
    EXPECT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers(lark::test::hangLimit()));
    XHttp::getInstance()->destroyClient();
    EXPECT_TRUE(app.refreshUntil([] { return lark::network::HttpClient::runningThreads() == 0; }));
    app.refresh();
}

TEST(AppFileSizeLimit, PicturesPastTheLimitAreShownFromMemoryAndTheProgramLivesOn) {
    const ChildResult child =
        vallorin::test::runChildTest("AppFileSizeLimit.PicturesPastTheLimitChild", {{kLimitedRun, "1"}});
    EXPECT_TRUE(child.exited && child.status == 0) << howItEnded(child) << "\n" << child.output;
    EXPECT_EQ(linesWith(child.output, "shown 3 of 3 pictures, settings file whole, 0 files left over").size(),
              1u)
        << child.output;
    // One line for each picture, with the reason the write gave.
    const std::vector<std::string> failures =
        linesWith(child.output, "the picture cache could not be written");
    EXPECT_EQ(failures.size(), 3u) << child.output;
    for (const std::string& line : failures) {
        EXPECT_NE(line.find("/pictures/ad"), std::string::npos) << line;
        EXPECT_NE(line.find("(File too large); it is shown from memory"), std::string::npos) << line;
    }
}

} // namespace
