// The share item: the frame captured into "uplode.jpg", the share menu over
// the window, delivery into the outbox and the result toasts.
#include "UserInput.h"
#include "VideoScreenRig.h"

#include "net/XReadJson.h"
#include "share/ShareComponent.h"
#include "share/ShareMenu.h"
#include "share/ShareNetworks.h"
#include "share/ShareOutbox.h"
#include "toolkit/XDrawNode.h"

#include "core/__Dictionary.h"
#include "core/__String.h"
#include "platform/LKOverlayView.h"
#include "rendering/Image.h"
#include "scene/Label.h"
#include "support/Pixels.h"
#include "support/Processes.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using lark::test::PixelImage;
using lark::test::Rgba;
using lark::test::ViewRigOptions;
using vallorin::test::UserInput;
using vallorin::test::VideoScreenRig;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoded picture, top row first, as RGB.
struct Decoded {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;
    Rgba at(int x, int y) const {
        const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * channels];
        return Rgba{p[0], p[1], p[2], 255};
    }
};

bool decode(const std::string& path, Decoded& out) {
    auto* image = new lark::Image();
    const bool ok = image->initFromFile(path) && image->getWidth() > 0 && image->getHeight() > 0;
    if (ok) {
        out.width = image->getWidth();
        out.height = image->getHeight();
        out.channels = static_cast<int>(image->getDataLength() / (int64_t(out.width) * out.height));
        out.bytes.assign(image->getData(), image->getData() + image->getDataLength());
    }
    image->release();
    return ok && (out.channels == 3 || out.channels == 4);
}

void connectNetworks() {
    ShareComponent* share = ShareComponent::getInstance();
    ASSERT_TRUE(share->registerApp("test-app-key", false));
    for (int type : {int(ShareComponent::kSinaWeibo), int(ShareComponent::kWeChatSession)}) {
        lark::__Dictionary* info = lark::__Dictionary::create();
        info->setObjectForStringKey(lark::__String::create("test-key"), "app_key");
        ASSERT_TRUE(share->connectPlatform(type, info));
    }
}

// Every network the application connects at start-up, in its order.
void connectAllNetworks() {
    ShareComponent* share = ShareComponent::getInstance();
    ASSERT_TRUE(share->registerApp("test-app-key", false));
    for (int type : {int(ShareComponent::kSinaWeibo), int(ShareComponent::kTencentWeibo),
                     int(ShareComponent::kWeChatSession), int(ShareComponent::kWeChatTimeline),
                     int(ShareComponent::kQZone), int(ShareComponent::kQQ)}) {
        lark::__Dictionary* info = lark::__Dictionary::create();
        info->setObjectForStringKey(lark::__String::create("test-key"), "app_key");
        ASSERT_TRUE(share->connectPlatform(type, info));
    }
}

// The bounding box, in screen points, of the pixels inside a rectangle of
// screen points that `isInk` accepts; empty when there are none.
template <typename IsInk>
lark::Rect inkBoxWhere(const PixelImage& picture, const lark::Rect& points, float scale, IsInk isInk) {
    const int left = std::max(0, int(std::ceil(points.origin.x * scale)));
    const int right = std::min(picture.width, int(std::floor((points.origin.x + points.size.width) * scale)));
    const int top = std::max(0, int(std::ceil(points.origin.y * scale)));
    const int bottom =
        std::min(picture.height, int(std::floor((points.origin.y + points.size.height) * scale)));
    int minX = right, maxX = -1, minY = bottom, maxY = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (isInk(picture.at(x, picture.height - 1 - y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        return lark::Rect();
    }
    return lark::Rect(minX / scale, minY / scale, (maxX + 1 - minX) / scale, (maxY + 1 - minY) / scale);
}

// The dark ink of the menu's text.
lark::Rect inkBox(const PixelImage& picture, const lark::Rect& points, float scale) {
    return inkBoxWhere(picture, points, scale,
                       [](const Rgba& c) { return c.r < 170 && c.g < 170 && c.b < 170; });
}

// The toast's white text.
lark::Rect whiteInkBox(const PixelImage& picture, const lark::Rect& points, float scale) {
    return inkBoxWhere(picture, points, scale,
                       [](const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
}

TEST(ShareNetworksNames, TheMenuNamesTheNetworksAsChineseUsersKnowThem) {
    const std::pair<int, const char*> names[] = {
        {ShareComponent::kSinaWeibo, "新浪微博"},
        {ShareComponent::kTencentWeibo, "腾讯微博"},
        {ShareComponent::kWeChatSession, "微信好友"},
        {ShareComponent::kWeChatTimeline, "微信朋友圈"},
        {ShareComponent::kQZone, "QQ空间"},
        {ShareComponent::kQQ, "QQ"},
        {0, ""},
        {99, ""},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(ShareNetworks::displayName(type), name) << type;
    }
}

// Screens of two sizes: the design's 640 points wide, and half of it.
// A screen's width in points and its scale.
struct Screen {
    int points;
    float scale;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.points << " points at scale " << screen.scale;
}

class ShareTest : public VideoScreenRig, public testing::WithParamInterface<Screen> {
public:
    ViewRigOptions screen() const override {
        ViewRigOptions options;
        options.width = static_cast<float>(GetParam().points);
        options.height = static_cast<float>(GetParam().points) * 1136 / 640;
        options.scale = GetParam().scale;
        return options;
    }
    void SetUp() override {
        VideoScreenRig::SetUp();
        connectNetworks();
    }
    // Design points to screen points (origin top left).
    float toScreen(float design) const { return design * GetParam().points / 640.0f; }
    float height() const { return toScreen(1136); }

    // The share item at the right end of the title bar.
    void tapShare() { tap(toScreen(620), toScreen(36)); }
    void tapRow(size_t row) {
        const lark::Rect frame = ShareMenu::getShownMenu()->rowFrame(row);
        tap(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
        frames(2);
    }

    XVideoLayer* openPlaying(int cameraId) {
        XVideoLayer* screen = open(camera(cameraId, "东湖路口"));
        if (screen) {
            EXPECT_TRUE(
                runUntil([&] { return screen->getVideoPlayer()->getController()->framesShown() >= 3; }));
            frames(2);
        }
        return screen;
    }
};

TEST_P(ShareTest, TheShareItemCapturesTheWholeFrameWithoutTheVideoAndAChosenNetworkGetsTheShare) {
    XVideoLayer* screen = openPlaying(11);
    ASSERT_NE(screen, nullptr);
    const std::string capture = writable.path() + "uplode.jpg";

    // On screen the video covers the band; the capture must not have it.
    const PixelImage shown = rig->drawAndCapture();
    const int pixels = shown.width;
    const int midBand = static_cast<int>(shown.height * (72 + 210) / 1136.0);
    const Rgba videoOnScreen = shown.at(pixels / 2, shown.height - 1 - midBand);
    EXPECT_FALSE(lark::test::colorNear(videoOnScreen, Rgba{239, 239, 239, 255}, 12)) << "no video on screen";

    tapShare();
    frames(2);
    Decoded jpeg;
    ASSERT_TRUE(decode(capture, jpeg)) << "uplode.jpg is missing or not a picture";
    std::ofstream(lark::test::testOutputDir() + "/video-screen-capture-" + std::to_string(GetParam().points) +
                      "-" + std::to_string(int(GetParam().scale)) + ".jpg",
                  std::ios::binary)
        << readBytes(capture);
    EXPECT_EQ(jpeg.width, shown.width);
    EXPECT_EQ(jpeg.height, shown.height);
    EXPECT_TRUE(lark::test::colorNear(jpeg.at(pixels / 2, 2), Rgba{0, 129, 198, 255}, 12))
        << "title bar at the top";
    EXPECT_TRUE(lark::test::colorNear(jpeg.at(pixels / 2, midBand), Rgba{239, 239, 239, 255}, 12))
        << "the page under the video band, not the video";
    const int weatherBar = static_cast<int>(shown.height * (72 + 420 + 50 + 25) / 1136.0);
    EXPECT_TRUE(lark::test::colorNear(jpeg.at(2, weatherBar), Rgba{255, 255, 255, 255}, 12)) << "weather bar";
    EXPECT_TRUE(lark::test::colorNear(jpeg.at(pixels - 1, jpeg.height - 1), shown.at(pixels - 1, 0), 16))
        << "the bottom right corner is the frame's";

    // The share menu lists the connected networks and Cancel over everything.
    ShareMenu* menu = ShareMenu::getShownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNetworks().size(), 2u);
    EXPECT_EQ(menu->getNetworks()[0].platform, ShareComponent::kSinaWeibo);
    EXPECT_EQ(menu->getNetworks()[0].name, "新浪微博");
    EXPECT_EQ(menu->getNetworks()[1].platform, ShareComponent::kWeChatSession);
    EXPECT_EQ(menu->getNetworks()[1].name, "微信好友");
    const PixelImage withMenu = rig->drawAndCapture();
    if (GetParam().points == 640) {
        EXPECT_TRUE(withMenu.savePng(lark::test::testOutputDir() + "/video-screen-share-menu.png"));
    }
    const lark::Rect cancelRow = menu->rowFrame(2);
    EXPECT_EQ(cancelRow.origin.y + cancelRow.size.height, height()) << "Cancel at the bottom";
    // The video keeps playing under the menu.
    const uint64_t before = screen->getVideoPlayer()->getController()->framesShown();
    EXPECT_TRUE(
        runUntil([&] { return screen->getVideoPlayer()->getController()->framesShown() > before + 2; }));

    tapRow(1);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(toasted("分享成功"));
    const std::string entry = ShareOutbox::folder() + "1-" + std::to_string(ShareComponent::kWeChatSession);
    EXPECT_TRUE(readBytes(entry + ".jpg") == readBytes(capture)) << "the outbox copy differs";
    rapidjson::Document doc;
    XReadJson* json = XReadJson::getInstance();
    ASSERT_TRUE(json->parseJson(readBytes(entry + ".json").c_str(), doc));
    const std::pair<const char*, std::string> expected[] = {
        {"content", "Vallorin东湖路口"},
        {"image", capture},
        {"title", "Vallorin"},
        {"description", "Vallorin"},
        {"url", XVideoLayer::kShareUrl},
        {"type", "2"},
        {"siteUrl", XVideoLayer::kShareUrl},
        {"site", "Vallorin"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(json->getString(doc, key), value) << key;
    }
    EXPECT_EQ(doc.MemberCount(), 8u);

    // A second share makes a second entry; the menu took the touches, the screen is still there.
    EXPECT_EQ(rig->director()->getRunningScene(), screen->getScene());
    tapShare();
    frames(2);
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    tapRow(0);
    EXPECT_TRUE(toasted("分享成功"));
    EXPECT_TRUE(readBytes(ShareOutbox::folder() + "2-" + std::to_string(ShareComponent::kSinaWeibo) +
                          ".jpg") == readBytes(capture))
        << "the second entry is missing";
}

// Cancel reports "取消" and delivers nothing; a frame that cannot be saved
// reports the failure without a menu.
TEST_P(ShareTest, CancelAndAFailedSaveEndWithTheirToasts) {
    XVideoLayer* screen = openPlaying(12);
    ASSERT_NE(screen, nullptr);
    tapShare();
    frames(2);
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    tapRow(2);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(toasted("取消"));
    EXPECT_FALSE(lark::FileUtils::getInstance()->isDirectoryExist(ShareOutbox::folder()));

    // The capture's file name taken by a folder: the save fails.
    const std::string capture = writable.path() + "uplode.jpg";
    ASSERT_EQ(std::remove(capture.c_str()), 0);
    ASSERT_EQ(mkdir(capture.c_str(), 0700), 0);
    tapShare();
    frames(2);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(toasted("分享失败"));
}

// The six networks in Chinese, every name drawn whole in its row; in
// landscape the menu turns with the video (its rows run along the screen's
// height, the cancel row at the turned bottom, the screen's left) and takes
// touches where its rows are drawn; back in portrait it turns back.
TEST_P(ShareTest, TheMenuNamesTheNetworksInChineseAndTurnsWithTheVideo) {
    connectAllNetworks();
    XVideoLayer* screen = openPlaying(9);
    ASSERT_NE(screen, nullptr);
    const float scale = GetParam().scale;
    const std::string size = std::to_string(GetParam().points) + "-" + std::to_string(int(scale));
    tapShare();
    frames(2);
    ShareMenu* menu = ShareMenu::getShownMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> names;
    for (const ShareMenu::Network& network : menu->getNetworks()) {
        names.push_back(network.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"新浪微博", "腾讯微博", "微信好友", "微信朋友圈", "QQ空间", "QQ"}));

    const auto expectRowsDrawn = [&](const PixelImage& picture, bool turned, const std::string& shot) {
        bool good = true;
        for (size_t row = 0; row <= names.size(); ++row) {
            SCOPED_TRACE(row);
            const lark::Rect frame = menu->rowFrame(row);
            good &= frame.origin.x >= 0 && frame.origin.y >= 0 &&
                    frame.origin.x + frame.size.width <= toScreen(640) + 0.01f &&
                    frame.origin.y + frame.size.height <= height() + 0.01f;
            const lark::Rect ink = inkBox(picture, frame, scale);
            const float along = turned ? ink.size.height : ink.size.width;
            const float across = turned ? ink.size.width : ink.size.height;
            const size_t characters = row < names.size() ? (names[row] == "QQ" ? 1 : 4) : 2;
            // A CJK character is about one font size wide; "QQ" about one too.
            good &= along > characters * ShareMenu::kFontSize * 0.6f && across > ShareMenu::kFontSize * 0.5f;
            // Whole: clear of the row's edges across the text.
            const float rowAcross = turned ? frame.size.width : frame.size.height;
            const float from = turned ? ink.origin.x - frame.origin.x : ink.origin.y - frame.origin.y;
            good &= from >= 1 && from + across <= rowAcross - 1;
            EXPECT_TRUE(good) << "row " << row << " at " << frame.origin.x << "," << frame.origin.y << " "
                              << frame.size.width << "x" << frame.size.height << ", ink " << ink.origin.x
                              << "," << ink.origin.y << " " << ink.size.width << "x" << ink.size.height;
        }
        if (!good || GetParam().points == 640) {
            picture.savePng(lark::test::testOutputDir() + "/" + shot + "-" + size + ".png");
        }
    };
    EXPECT_FALSE(menu->isLandscape());
    expectRowsDrawn(rig->drawAndCapture(), false, "video-screen-share-menu-portrait");
    EXPECT_EQ(menu->rowFrame(names.size()).origin.y + menu->rowFrame(names.size()).size.height, height());

    key(SDLK_F3); // landscape left: the video turns, the menu with it
    frames(2);
    ASSERT_EQ(ShareMenu::getShownMenu(), menu);
    EXPECT_TRUE(menu->isLandscape());
    EXPECT_EQ(menu->getOverlay()->getQuarterTurns(),
              screen->getVideoPlayer()->getController()->pictureView()->getQuarterTurns());
    const lark::Rect cancel = menu->rowFrame(names.size());
    EXPECT_EQ(cancel.origin.x, 0) << "the turned bottom is the screen's left";
    EXPECT_EQ(cancel.size.height, height()) << "a row runs along the screen's height";
    expectRowsDrawn(rig->drawAndCapture(), true, "video-screen-share-menu-landscape");

    // A row takes the touch where it is drawn.
    tapRow(2);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(toasted("分享成功"));
    EXPECT_TRUE(lark::FileUtils::getInstance()->isFileExist(
        ShareOutbox::folder() + "1-" + std::to_string(ShareComponent::kWeChatSession) + ".json"));

    // Portrait again: a new menu stands upright, its cancel row at the bottom.
    key(SDLK_F1);
    frames(2);
    tapShare();
    frames(2);
    menu = ShareMenu::getShownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isLandscape());
    EXPECT_EQ(menu->getOverlay()->getQuarterTurns(), 0);
    // Turned and turned back while shown.
    key(SDLK_F4);
    frames(2);
    EXPECT_TRUE(menu->isLandscape());
    key(SDLK_F1);
    frames(2);
    EXPECT_FALSE(menu->isLandscape());
    EXPECT_EQ(menu->rowFrame(names.size()).origin.y + menu->rowFrame(names.size()).size.height, height());
    tapRow(names.size());
    EXPECT_TRUE(toasted("取消"));
}

// The result toasts turn with the video: after F3 or F4 "分享成功" and "取消"
// (from a row or from the back key) stand along the screen's height,
// centred, read as the turned video is; in portrait they stand upright.
// Keys are real SDL key events.
TEST_P(ShareTest, TheResultToastsTurnWithTheVideo) {
    XVideoLayer* screen = openPlaying(10);
    ASSERT_NE(screen, nullptr);
    UserInput user(*rig);
    const float scale = GetParam().scale;
    const std::string size = std::to_string(GetParam().points) + "-" + std::to_string(int(scale));
    lark::LKOverlayView* picture = screen->getVideoPlayer()->getController()->pictureView();
    const lark::Scene* videoScene = screen->getScene(); // compared only: a screen left is gone
    const auto turnTo = [&](SDL_Keycode key, int turns) {
        user.key(key);
        return runUntil([&] { return picture->getQuarterTurns() == turns; });
    };

    struct Step {
        SDL_Keycode turn;
        int row; // 0 shares on the first network, 2 is the cancel row, -1 the back key
        const char* text;
        int turns;
    };
    const Step steps[] = {
        {SDLK_F3, 0, "分享成功", 1},
        {SDLK_F4, 2, "取消", 1},
        {SDLK_F3, -1, "取消", 1},
        {SDLK_F1, 1, "分享成功", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text + std::string(" after F") + std::to_string(step.turn - SDLK_F1 + 1) +
                     " and row " + std::to_string(step.row));
        // The share item is in the portrait title bar: the menu is opened there.
        ASSERT_TRUE(turnTo(SDLK_F1, 0));
        tapShare();
        frames(2);
        ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
        ASSERT_TRUE(turnTo(step.turn, step.turns));
        if (step.row < 0) {
            user.back();
            frames(2);
        } else {
            tapRow(static_cast<size_t>(step.row));
        }
        ASSERT_EQ(rig->director()->getRunningScene(), videoScene) << "the video screen was left";
        ASSERT_TRUE(toasted(step.text));
        EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
        lark::LKOverlayView* toast = rig->view()->getOverlays().back();
        ASSERT_NE(toast, picture);
        ASSERT_TRUE(runUntil([&] { return toast->getAlpha() >= 1.0f; }));
        EXPECT_EQ(toast->getQuarterTurns(), step.turns) << "turned as the video is";
        const lark::Rect frame = toast->getFrame();
        EXPECT_NEAR(frame.origin.x + frame.size.width / 2, toScreen(320), 0.51f) << "centred";
        EXPECT_NEAR(frame.origin.y + frame.size.height / 2, height() / 2, 0.51f) << "centred";
        const PixelImage shot = rig->drawAndCapture();
        const lark::Rect ink = whiteInkBox(shot, frame, scale);
        ASSERT_GT(ink.size.width, 0) << "no text drawn";
        const float along = step.turns ? ink.size.height : ink.size.width;
        const float across = step.turns ? ink.size.width : ink.size.height;
        EXPECT_GT(along, across * 1.5f) << "the text runs along the " << (step.turns ? "height" : "width")
                                        << ": ink " << ink.size.width << " x " << ink.size.height;
        EXPECT_TRUE(shot.savePng(lark::test::testOutputDir() + "/video-screen-toast-" + size + "-F" +
                                 std::to_string(step.turn - SDLK_F1 + 1) + "-row" + std::to_string(step.row) +
                                 ".png"));
        EXPECT_TRUE(runUntil([&] { return !rig->view()->getOverlays().contains(toast); }));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ShareTest,
                         testing::Values(Screen{640, 1}, Screen{320, 1}, Screen{320, 2}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.points) + "PointsAtScale" +
                                    std::to_string(int(info.param.scale));
                         });

class CaptureTest : public VideoScreenRig {};

TEST_F(CaptureTest, ASecondCaptureBeforeTheFirstRanIsIgnored) {
    XVideoLayer* screen = open(camera(13));
    ASSERT_NE(screen, nullptr);
    int calls = 0;
    bool lastSaved = false;
    const auto count = [&](bool saved, const std::string& name) {
        ++calls;
        lastSaved = saved;
        EXPECT_EQ(name, "first.jpg");
    };
    screen->captureScreen(count, "first.jpg");
    screen->captureScreen(count, "second.jpg");
    EXPECT_TRUE(XVideoLayer::isCapturePending());
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(lastSaved);
    EXPECT_FALSE(XVideoLayer::isCapturePending());
    EXPECT_FALSE(lark::FileUtils::getInstance()->isFileExist(writable.path() + "second.jpg"));

    // Once it ran, the next capture is taken.
    screen->captureScreen(count, "first.jpg");
    frames(1);
    EXPECT_EQ(calls, 2);
}

// A completion that asks for another capture (which replaces the function
// the first one was queued with) still reads its own file name and data, and
// the second capture runs in its turn.
TEST_F(CaptureTest, ACompletionThatCapturesAgainStillReadsItsOwnData) {
    XVideoLayer* screen = open(camera(9));
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> heard;
    const std::string data(64, 'd'); // on the heap, inside the completion
    screen->captureScreen(
        [screen, &heard, data](bool, const std::string& name) {
            screen->captureScreen([&heard](bool, const std::string& second) { heard.push_back(second); },
                                  "second.jpg");
            heard.push_back(name + " " + data);
        },
        "first.jpg");
    frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first.jpg " + data, "second.jpg"}));
    EXPECT_FALSE(XVideoLayer::isCapturePending());
}

// While the share menu is shown the back key is the menu's: its release
// closes the menu as the cancel row does ("取消", nothing delivered) and
// reaches nothing else, the video screen stays; the next back key leaves the
// screen. A real SDL key event through the platform's queue.
TEST_F(CaptureTest, TheBackKeyClosesTheShareMenuAndNothingElse) {
    connectNetworks();
    XVideoLayer* screen = open(camera(14));
    ASSERT_NE(screen, nullptr);
    const lark::Scene* videoScene = screen->getScene(); // compared only: a screen left is gone
    UserInput user(*rig);
    frames(2);
    tap(620, 36);
    frames(2);
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    lark::LKOverlayView* overlay = ShareMenu::getShownMenu()->getOverlay();
    user.back();
    frames(2);
    ASSERT_EQ(rig->director()->getRunningScene(), videoScene) << "the video screen was left";
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_FALSE(rig->view()->getOverlays().contains(overlay)) << "the menu is left on the window";
    EXPECT_TRUE(toasted("取消"));
    EXPECT_FALSE(lark::FileUtils::getInstance()->isDirectoryExist(ShareOutbox::folder()));

    // The menu gone, the back key is the screen's again.
    user.back();
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
}

// A screen left by other means while its menu is shown cancels the menu.
TEST_F(CaptureTest, LeavingTheScreenCancelsItsShareMenu) {
    connectNetworks();
    XVideoLayer* screen = open(camera(14));
    ASSERT_NE(screen, nullptr);
    frames(2);
    tap(620, 36);
    frames(2);
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    lark::LKOverlayView* overlay = ShareMenu::getShownMenu()->getOverlay();
    rig->director()->popScene();
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_FALSE(rig->view()->getOverlays().contains(overlay)) << "the menu is left on the window";
    EXPECT_TRUE(toasted("取消"));
}

// The window given another size from outside: the video screen is shown
// whole, scaled to fit, its video over its place; the share item, the share
// menu's rows and the back arrow take clicks where the window shows them,
// and the captured frame is still the whole screen at its own size.
TEST_F(CaptureTest, InAWindowResizedFromOutsideTheScreenItsMenuAndItsCaptureKeepTheirPlaces) {
    connectNetworks();
    XVideoLayer* screen = open(camera(9));
    ASSERT_NE(screen, nullptr);
    lark::UIVideoViewWrapperIos* controller = screen->getVideoPlayer()->getController();
    ASSERT_TRUE(runUntil([&] {
        return controller->framesShown() >= 3 && screen->getAdPicture(3)->isLoaded() &&
               screen->getTemperatureLabel()->getString() != "6℃~10℃";
    }));
    // The video's picture moves on from frame to frame: it is blacked out
    // in the pictures compared (in the window, two pixels around it too),
    // so that what they compare is where it lies, between its black bars.
    const lark::Rect video = controller->pictureView()->getFrame();
    ASSERT_GT(video.size.width, 0);
    const auto blackOut = [&video](PixelImage& picture, const lark::Rect& shown, int margin) {
        const float scale = shown.size.width / 640;
        const int left = int(std::floor(shown.origin.x + video.origin.x * scale)) - margin;
        const int right =
            int(std::ceil(shown.origin.x + (video.origin.x + video.size.width) * scale)) + margin;
        const int top = int(std::floor(shown.origin.y + video.origin.y * scale)) - margin;
        const int bottom =
            int(std::ceil(shown.origin.y + (video.origin.y + video.size.height) * scale)) + margin;
        for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, picture.width); ++x) {
                uint8_t* pixel = &picture.rgba[(size_t(picture.height - 1 - y) * picture.width + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = 0;
                pixel[3] = 255;
            }
        }
    };
    PixelImage whole = rig->drawAndCapture();
    ASSERT_EQ(whole.width, 640);
    blackOut(whole, lark::Rect(0, 0, 640, 1136), 0);

    struct Case {
        const char* name;
        int wide, high;
        // Where the screen is shown, in window pixels from the top left.
        lark::Rect shown;
    };
    const Case cases[] = {
        {"half the size", 320, 568, lark::Rect(0, 0, 320, 568)},
        {"larger, bars left and right", 1024, 1420, lark::Rect(112, 0, 800, 1420)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig->resizeWindow(c.wide, c.high);
        PixelImage shown = rig->drawAndCapture();
        ASSERT_EQ(shown.width, c.wide);
        ASSERT_EQ(shown.height, c.high);
        const float scale = c.shown.size.width / 640;
        const Rgba videoMiddle =
            shown.at(int(c.shown.origin.x + (video.origin.x + video.size.width / 2) * scale),
                     c.high - 1 - int(c.shown.origin.y + (video.origin.y + video.size.height / 2) * scale));
        EXPECT_GT(videoMiddle.r + videoMiddle.g + videoMiddle.b, 100) << "no video where it lies";
        blackOut(shown, c.shown, 2);
        EXPECT_TRUE(lark::test::scaledNearFromTop(shown, whole, int(c.shown.origin.x), int(c.shown.origin.y),
                                                  int(c.shown.size.width), int(c.shown.size.height), 4,
                                                  "video-screen-in-window-" + std::to_string(c.wide) + "x" +
                                                      std::to_string(c.high)));
    }

    // Clicks at points of the screen (points, origin top left) as the
    // half-size window shows them.
    rig->resizeWindow(320, 568);
    vallorin::test::UserInput user(*rig);
    const auto click = [&](float x, float y) { user.clickWindowPixel(int(x / 2), int(y / 2)); };
    const std::string capture = writable.path() + "uplode.jpg";
    click(620, 36); // the share item
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    Decoded jpeg;
    ASSERT_TRUE(decode(capture, jpeg)) << "uplode.jpg is missing or not a picture";
    EXPECT_EQ(jpeg.width, 640);
    EXPECT_EQ(jpeg.height, 1136);
    // The menu covers the screen, not the window; its rows are where the window shows them.
    EXPECT_TRUE(ShareMenu::getShownMenu()->getOverlay()->getFrame().equals(lark::Rect(0, 0, 640, 1136)));
    const lark::Rect cancel = ShareMenu::getShownMenu()->rowFrame(2);
    click(cancel.origin.x + cancel.size.width / 2, cancel.origin.y + cancel.size.height / 2);
    EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
    EXPECT_TRUE(toasted("取消"));
    click(20, 36); // the back arrow
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
}

// A share takes the number after the largest that starts a name in the
// outbox; a name whose number is not plain digits, or too large to count on
// from, is passed over, the largest of them said in a line.
TEST_F(CaptureTest, AShareCountsOnFromTheOutboxPassingOverNumbersOutOfRange) {
    connectNetworks();
    const std::string outbox = ShareOutbox::folder();
    ASSERT_TRUE(lark::FileUtils::getInstance()->createDirectory(outbox));
    for (const char* name : {"99999999999999999999-1.json", "9223372036854775807-1.json", "-12-1.json",
                             " 30-1.json", "+40-1.json", "50x-1.json", "notes.txt", "4-1.json"}) {
        std::ofstream(outbox + name) << "{}";
    }
    XVideoLayer* screen = open(camera(15));
    ASSERT_NE(screen, nullptr);
    frames(2);
    tap(620, 36); // the share item
    frames(2);
    ASSERT_NE(ShareMenu::getShownMenu(), nullptr);
    const lark::Rect first = ShareMenu::getShownMenu()->rowFrame(0);
    tap(first.origin.x + first.size.width / 2, first.origin.y + first.size.height / 2);
    frames(2);
    const std::vector<std::string> lines = rig->director()->getConsole()->takeDebugMessages();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.rfind(
                                          "share: \"99999999999999999999-1.json\" in the outbox is passed "
                                          "over: its number is too large",
                                          0) == 0;
                           }),
              lines.end());
    EXPECT_TRUE(lark::FileUtils::getInstance()->isFileExist(
        outbox + "5-" + std::to_string(ShareComponent::kSinaWeibo) + ".json"))
        << "the share is not the fifth";
}

// A share waiting in the outbox is never written over: past a stray name one
// below the largest number, each share still goes under a name of its own.
TEST_F(CaptureTest, NoShareIsWrittenOverPastTheLargestNumber) {
    const std::string picture = writable.path() + "shot.jpg";
    std::ofstream(picture, std::ios::binary) << "jpeg bytes";
    const std::string outbox = ShareOutbox::folder();
    ASSERT_TRUE(lark::FileUtils::getInstance()->createDirectory(outbox));
    std::ofstream(outbox + std::to_string(LONG_MAX - 1) + "-7.json") << "{}";
    std::set<std::string> titles;
    for (const char* title : {"first", "second", "third"}) {
        lark::__Dictionary* content = lark::__Dictionary::create();
        content->setObjectForStringKey(lark::__String::create(title), "title");
        content->setObjectForStringKey(lark::__String::create(picture), "image");
        ASSERT_TRUE(ShareOutbox::deliver(content, 24)) << title;
    }
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        const std::string text = lark::test::readFile(entry.path().string());
        for (const char* title : {"first", "second", "third"}) {
            if (text.find(title) != std::string::npos) {
                EXPECT_TRUE(titles.insert(title).second) << title << " twice";
            }
        }
    }
    EXPECT_EQ(titles.size(), 3u) << "a share was written over";
}

// Two programs that share into one outbox at once never write over each
// other's shares: a number both chose goes to the one that makes its files
// first, and the other's share is not delivered. Each share delivered is in
// the outbox whole, its picture beside it. The programs are two processes
// forked for it, started together.
TEST_F(CaptureTest, ProgramsSharingAtOnceNeverWriteOverEachOthersShares) {
    constexpr int kShares = 40;
    const std::string picture = writable.path() + "shot.jpg";
    std::ofstream(picture, std::ios::binary) << "jpeg bytes";
    const std::string outbox = ShareOutbox::folder();
    ASSERT_TRUE(lark::FileUtils::getInstance()->createDirectory(outbox));
    testing::internal::CaptureStdout();
    const int delivered = lark::test::statusOfChild([&] {
        int start[2];
        if (pipe(start) != 0) {
            return 255;
        }
        const pid_t other = fork();
        if (other < 0) {
            return 255;
        }
        // Both wait for the write end to close, then share at once.
        close(start[1]);
        char none = 0;
        if (read(start[0], &none, 1) != 0) {
            return 255;
        }
        int count = 0;
        for (int i = 0; i < kShares; ++i) {
            lark::__Dictionary* content = lark::__Dictionary::create();
            content->setObjectForStringKey(
                lark::__String::create((other == 0 ? "b" : "a") + std::to_string(i)), "title");
            content->setObjectForStringKey(lark::__String::create(picture), "image");
            count += ShareOutbox::deliver(content, 24) ? 1 : 0;
        }
        if (other == 0) {
            std::fflush(stdout);
            _exit(count);
        }
        int status = 0;
        waitpid(other, &status, 0);
        return WIFEXITED(status) ? count + WEXITSTATUS(status) : 255;
    });
    const std::string logged = testing::internal::GetCapturedStdout();
    ASSERT_GE(delivered, kShares) << logged;
    ASSERT_LE(delivered, 2 * kShares) << logged;
    std::set<std::string> titles;
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".jpg") {
            ++pictures;
            continue;
        }
        const std::string text = lark::test::readFile(entry.path().string());
        EXPECT_TRUE(titles.insert(text).second) << text << " twice";
        const std::string base = entry.path().string().substr(0, entry.path().string().size() - 5);
        EXPECT_EQ(readBytes(base + ".jpg"), "jpeg bytes") << name << " without its picture";
    }
    EXPECT_EQ(int(titles.size()), delivered) << "a share was written over\n" << logged;
    EXPECT_EQ(pictures, delivered);
}

// An outbox whose names cannot be read is not written into: a number chosen
// without them could be that of a share waiting there, which the new one
// would replace. The delivery runs in a child process that has left this
// user for one of its own (a user namespace), to which the outbox, listable
// by nobody but open to writing, is a stranger's folder.
TEST_F(CaptureTest, AnOutboxWhoseNamesCannotBeReadIsNotWrittenInto) {
    const std::string picture = writable.path() + "shot.jpg";
    std::ofstream(picture, std::ios::binary) << "jpeg bytes";
    const std::string outbox = ShareOutbox::folder();
    ASSERT_TRUE(lark::FileUtils::getInstance()->createDirectory(outbox));
    const std::string waiting = outbox + "1-24.json";
    std::ofstream(waiting) << R"({"title":"waiting"})";
    ASSERT_EQ(chmod(writable.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(picture.c_str(), 0644), 0);
    ASSERT_EQ(chmod(waiting.c_str(), 0666), 0);
    ASSERT_EQ(chmod(outbox.c_str(), 0333), 0);
    const int status = lark::test::statusOfChild([&] {
        if (unshare(CLONE_NEWUSER) != 0) {
            return 20; // no user namespaces here: nothing can be tried
        }
        lark::__Dictionary* content = lark::__Dictionary::create();
        content->setObjectForStringKey(lark::__String::create("new"), "title");
        content->setObjectForStringKey(lark::__String::create(picture), "image");
        return ShareOutbox::deliver(content, 24) ? 1 : 0;
    });
    chmod(outbox.c_str(), 0755);
    if (status == 20) {
        GTEST_SKIP() << "user namespaces are not available";
    }
    EXPECT_EQ(status, 0) << "delivered into an outbox it could not read";
    EXPECT_EQ(lark::test::readFile(waiting), R"({"title":"waiting"})");
}

// A network chosen in the share menu puts the share in the outbox at once,
// before the next pass of the main thread: the program may end first (the
// window closed, Ctrl-C, the frames run out), and the share must not be lost.
TEST_F(CaptureTest, AShareChosenIsInTheOutboxBeforeTheNextPass) {
    connectNetworks();
    XVideoLayer* screen = open(camera(2));
    ASSERT_NE(screen, nullptr);
    frames(2);
    tap(620, 36); // the share item
    ASSERT_TRUE(runUntil([] { return ShareMenu::getShownMenu() != nullptr; }));
    ShareMenu::getShownMenu()->chooseNetwork(0); // as the row's touch does
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ShareOutbox::folder())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << "the picture and its entry";
}

TEST_F(CaptureTest, DeliveryNeedsTheContentsPicture) {
    const std::string picture = writable.path() + "shot.jpg";
    std::ofstream(picture, std::ios::binary) << "jpeg bytes";
    struct Case {
        const char* name;
        const char* image; // null: no "image" entry
        bool delivered;
    };
    const Case cases[] = {
        {"no image entry", nullptr, false},
        {"a picture that is not there", "/nonexistent/shot.jpg", false},
        {"a picture", "", true},
    };
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::__Dictionary* content = lark::__Dictionary::create();
        content->setObjectForStringKey(lark::__String::create("Vallorin"), "title");
        if (c.image) {
            content->setObjectForStringKey(lark::__String::create(*c.image ? c.image : picture), "image");
        }
        EXPECT_EQ(ShareOutbox::deliver(content, 24), c.delivered);
        entries += c.delivered;
        EXPECT_EQ(lark::FileUtils::getInstance()->isFileExist(ShareOutbox::folder() + "1-24.json"),
                  entries > 0);
    }
    EXPECT_EQ(readBytes(ShareOutbox::folder() + "1-24.jpg"), "jpeg bytes");
    EXPECT_EQ(readBytes(ShareOutbox::folder() + "1-24.json"),
              "{\"title\":\"Vallorin\",\"image\":\"" + picture + "\"}");
}

} // namespace
