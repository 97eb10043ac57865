// The video screen against the demo city, driven through the platform view.
#include "ChildProcess.h"
#include "ParentMover.h"
#include "ToolkitFixture.h"
#include "UserInput.h"
#include "VideoScreenRig.h"
#include "data/SettingsWriter.h"

#include "net/XHttp.h"
#include "net/XHttpMsgDelegate.h"
#include "net/XReadJson.h"
#include "screens/WayfenAdLayer.h"
#include "share/ShareMenu.h"
#include "state/ProcessExit.h"
#include "state/XMain.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"

#include "core/Console.h"
#include "core/ConvertUtf.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/FileUtils.h"
#include "core/RetainGuard.h"
#include "platform/FileSizeLimitSignal.h"
#include "platform/LKDevice.h"
#include "platform/LKOverlayView.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "platform/VLCInstance.h"
#include "rendering/TextureCache.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "support/HeldCalls.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace held = lark::test::held;
using lark::test::PixelImage;
using lark::test::Rgba;
using vallorin::test::ParentMove;
using vallorin::test::ParentMover;
using vallorin::test::sharedDemoCity;
using vallorin::test::VideoScreenRig;

constexpr const char* kNoPlayer = "VALLORIN_TEST_NO_PLAYER";
constexpr const char* kLoadingHeld = "VALLORIN_TEST_LIBVLC_HELD";
constexpr const char* kChildWritable = "VALLORIN_TEST_CHILD_WRITABLE";

bool logged(const std::string& line) {
    for (const std::string& l : sharedDemoCity().logLines()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

size_t pictureRequests() {
    size_t count = 0;
    for (const std::string& line : sharedDemoCity().logLines()) {
        count += line.rfind("request GET /pictures/", 0) == 0;
    }
    return count;
}

class Replies : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string& tag) override { byTag[tag] = text; }
    std::map<std::string, std::string> byTag;
};

class XVideoLayerTest : public VideoScreenRig {
public:
    // The middle of a node in design points (origin bottom left).
    static lark::Vec2 middleOf(const lark::Node* node) {
        const lark::Size half = node->getContentSize() / 2;
        return node->convertToWorldSpace(lark::Vec2(half.width, half.height));
    }
    // Leaves every screen pushed over the main screen.
    void backToMain() {
        while (rig->director()->getRunningScene() != mainScene) {
            rig->director()->popScene();
            frames(1);
        }
    }
};

// The screen's own requests go unheard: their listeners are gone.
void unhear(XVideoLayer* screen) {
    for (const std::string& url : std::vector<std::string>(screen->getListenedUrls())) {
        screen->removeMsgCallBackListener(url);
    }
}

// A child may move the screen in its life calls: its entry may take the
// screen off the stage and put it back (an entry of the screen's own inside
// the first), its exit may put it back. The screen is built once all the
// same, and a screen put back is still the one in video.
TEST_F(XVideoLayerTest, MovedByAChildItIsBuiltOnceAndStaysInVideo) {
    XVideoLayer* plain = open(camera(1));
    ASSERT_NE(plain, nullptr);
    const size_t children = plain->getChildrenCount();
    rig->director()->popScene();
    frames(2);
    ASSERT_FALSE(XMain::getInstance()->isInVideo());

    lark::Scene* scene = XVideoLayer::createScene(camera(2));
    ASSERT_NE(scene, nullptr);
    auto* screen = layerOf<XVideoLayer>(scene);
    ASSERT_NE(screen, nullptr);
    screen->addChild(ParentMover::create(screen, scene, ParentMove::OffAndBackOnEntry));
    rig->director()->pushScene(scene);
    frames(1);
    ASSERT_TRUE(screen->isRunning());
    EXPECT_EQ(screen->getChildrenCount(), children + 1) << "built more than once";

    screen->addChild(ParentMover::create(screen, scene, ParentMove::BackOnExit));
    screen->removeFromParentAndCleanup(false);
    ASSERT_EQ(screen->getParent(), scene);
    ASSERT_TRUE(screen->isRunning());
    EXPECT_TRUE(XMain::getInstance()->isInVideo()) << "the screen put back is not in video";
}

// The definition choice (none yet, high, low) picks the suffix the demo city
// sees; the stream's pictures show over the video band; the back arrow and the
// back key leave the screen and close the stream.
TEST_F(XVideoLayerTest, TheDefinitionPicksTheSuffixFramesShowAndLeavingClosesTheStream) {
    struct Case {
        const char* name;
        int choose; // -1: no answer yet, else 1 high / 0 low
        int camera;
        const char* subtype;
        bool backKey;
    };
    // The unanswered choice comes first: it cannot be taken back once answered.
    const Case cases[] = {
        {"no answer yet", -1, 4, "1", false},
        {"high", 1, 5, "0", true},
        {"low", 0, 6, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.choose >= 0) {
            XMain::getInstance()->setQuality(c.choose == 1);
        }
        const std::string path = "/live/" + std::to_string(c.camera) + ".ts";
        XVideoLayer* screen = open(camera(c.camera));
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(XMain::getInstance()->isInVideo());
        EXPECT_EQ(screen->getStreamUrl(), camera(c.camera).path + "&subtype=" + c.subtype);

        ASSERT_TRUE(sharedDemoCity().waitForRequests(path, 1));
        const std::string request = sharedDemoCity().requestsFor(path)[0];
        EXPECT_NE(request.find(std::string("query=camera=") + std::to_string(c.camera) +
                               "&subtype=" + c.subtype + " "),
                  std::string::npos)
            << request;

        lark::UIVideoViewWrapperIos* controller = screen->getVideoPlayer()->getController();
        ASSERT_TRUE(runUntil([&] { return controller->framesShown() >= 3; }));
        // The video band: under the 72-point title bar, 420 points high.
        const lark::Rect band = controller->movieFrame();
        EXPECT_EQ(band.origin.x, 0);
        EXPECT_EQ(band.origin.y, 72);
        EXPECT_EQ(band.size.width, 640);
        EXPECT_EQ(band.size.height, 420);
        EXPECT_FALSE(controller->pictureView()->isHidden());

        if (c.backKey) {
            key(SDLK_ESCAPE);
        } else {
            tap(20, 36); // the back arrow at the left end of the title bar
        }
        frames(2);
        EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
        EXPECT_FALSE(XMain::getInstance()->isInVideo());
        EXPECT_TRUE(runUntil([&] { return logged("stream ended " + path); })) << "the connection stays open";
    }
}

// Run only as a child of the test below, which preloads the held calls: the screen is left by
// the back key while its weather's name lookup never answers.
TEST_F(XVideoLayerTest, LeftDuringAWeatherLookupChild) {
    if (!held::loaded()) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    setenv("VALLORIN_WEATHER_SERVER",
           (std::string("http://") + held::kHost + ":" + std::to_string(sharedDemoCity().port())).c_str(), 1);
    ASSERT_NE(open(camera(7)), nullptr);
    ASSERT_TRUE(held::waitForLookups(1));
    const unsigned before = rig->director()->getTotalFrames();
    key(SDLK_ESCAPE);
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
    std::printf("left: %u frames drawn while %d lookup waits\n", rig->director()->getTotalFrames() - before,
                held::lookupsWaiting());
    std::fflush(stdout);
}

TEST(XVideoLayerLeft, ByTheBackKeyDuringAWeatherLookupItsNextFramesAreDrawn) {
    const vallorin::test::ChildResult child =
        vallorin::test::runChildTest("XVideoLayerTest.LeftDuringAWeatherLookupChild", held::environment());
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_NE(child.output.find("left: 3 frames drawn while 1 lookup waits"), std::string::npos)
        << child.output;
}

// Run only as a child of the test below: two video screens, one after the other, whose
// players cannot be made.
TEST_F(XVideoLayerTest, WithoutAPlayerChild) {
    if (!std::getenv(kNoPlayer)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    for (const int id : {7, 10}) {
        ASSERT_NE(open(camera(id)), nullptr);
        // The player's line comes from its own thread, through the main thread's queue.
        ASSERT_TRUE(runUntilLogged("VideoPlayer: the video cannot be played"));
        backToMain();
    }
    // What libVLC kept of its failed start is not this program's to free.
    std::fflush(stdout);
    std::_Exit(0);
}

// A player that cannot be made says so in a line of its own, each time; why libVLC could
// not start is said once. (Without libVLC the loader's line says why, once, and each player
// the same as here; this program links libVLC itself, so that case is the program's own.)
TEST(XVideoLayerWithoutAPlayer, EachScreenSaysItsVideoCannotBePlayed) {
    const vallorin::test::ChildResult child =
        vallorin::test::runChildTest("XVideoLayerTest.WithoutAPlayerChild",
                                     {{kNoPlayer, "1"}, {"LARK_VLC_OPTIONS", "--no-such-option-anywhere"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_EQ(vallorin::test::linesWith(child.output, "VideoPlayer: libVLC could not start (").size(), 1u)
        << child.output;
    EXPECT_EQ(vallorin::test::linesWith(child.output,
                                        "VideoPlayer: the video cannot be played: libVLC could not start")
                  .size(),
              2u)
        << child.output;
}

TEST_F(XVideoLayerTest, TheWeatherAndTheAdvertisingPicturesComeFromTheDemoCityOnceAndAreCached) {
    const size_t before = pictureRequests();
    XVideoLayer* screen = open(camera(1));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(runUntil([&] {
        return screen->getTemperatureLabel()->getString() != "6℃~10℃" &&
               screen->getAdvertisements().size() > 3 && screen->getAdPicture(1)->isLoaded() &&
               screen->getAdPicture(2)->isLoaded() && screen->getAdPicture(3)->isLoaded();
    }));

    // The texts are the demo city's weather.
    Replies replies;
    replies.addMsgCallBackListener(XHttp::getInstance()->requestWeather("check"), false);
    ASSERT_TRUE(runUntil([&] { return replies.byTag.count("check") > 0; }));
    rapidjson::Document doc;
    XReadJson* json = XReadJson::getInstance();
    ASSERT_TRUE(json->parseJson(replies.byTag["check"].c_str(), doc));
    const rapidjson::Value& data = json->getObject(doc, "retData");
    lark::Label* temperature = screen->getTemperatureLabel();
    lark::Label* weather = screen->getWeatherLabel();
    lark::Label* today = screen->getTodayLabel();
    EXPECT_EQ(temperature->getString(),
              json->getString(data, "l_tmp") + "℃~" + json->getString(data, "h_tmp") + "℃");
    EXPECT_EQ(weather->getString(), json->getString(data, "weather"));
    EXPECT_FLOAT_EQ(weather->getPositionX(), temperature->getPositionX() -
                                                 temperature->getContentSize().width -
                                                 XVideoLayer::kWeatherLabelGap);
    EXPECT_FLOAT_EQ(today->getPositionX(), weather->getPositionX() - weather->getContentSize().width -
                                               XVideoLayer::kWeatherLabelGap);

    // Every advertisement is kept, numbered from 1; the pictures keep their boxes.
    for (size_t i = 0; i < screen->getAdvertisements().size(); ++i) {
        EXPECT_EQ(screen->getAdvertisements()[i].index, int(i) + 1);
        EXPECT_FALSE(screen->getAdvertisements()[i].name.empty());
    }
    const size_t fetched = pictureRequests();
    EXPECT_EQ(fetched - before, 3u) << "one download per picture";

    // Another camera: the pictures come from the cache.
    tap(20, 36);
    frames(2);
    XVideoLayer* again = open(camera(2));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(runUntil([&] { return again->getAdvertisements().size() > 3; }));
    EXPECT_TRUE(runUntil([&] {
        return again->getAdPicture(1)->isLoaded() && again->getAdPicture(2)->isLoaded() &&
               again->getAdPicture(3)->isLoaded();
    }));
    EXPECT_EQ(pictureRequests(), fetched);

    // Left, the screen's pictures leave the texture cache: none of the
    // picture cache's files keeps a texture.
    tap(20, 36);
    frames(2);
    const std::string pictureCache = lark::FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(rig->director()->getTextureCache()->describeTextures().find(pictureCache), std::string::npos)
        << rig->director()->getTextureCache()->describeTextures();
}

/// The texture cache's lines for files under the folder.
std::vector<std::string> texturesUnder(const std::string& folder) {
    std::vector<std::string> lines;
    const std::string report = lark::Director::getInstance()->getTextureCache()->describeTextures();
    size_t start = 0;
    while (start < report.size()) {
        const size_t end = std::min(report.find('\n', start), report.size());
        const std::string line = report.substr(start, end - start);
        if (line.find(folder) != std::string::npos) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// Opening the screen, new advertising pictures arriving and leaving before
// they show, many times over: no picture decoded for a screen that was left
// stays in the texture cache. The pictures are in the picture cache, so they
// are decoded on the loader thread at once.
TEST_F(XVideoLayerTest, PicturesOfAScreenLeftBeforeTheyShowLeaveNothingInTheTextureCache) {
    const std::string pictureCache = writable.path();
    // No stream to play: a refused address keeps the players cheap to stop.
    FileInfo noStream = camera(1);
    noStream.path = "http://127.0.0.1:1/live/1.ts?camera=1";
    // The screen's own pictures, from the bundle, stay cached once loaded,
    // and so does the blank texture of a sprite showing nothing.
    ASSERT_NE(open(noStream), nullptr);
    rig->director()->popScene();
    frames(2);
    ASSERT_NE(XDrawNode::create(), nullptr);
    const std::string texturesBefore = rig->director()->getTextureCache()->description();
    auto advertise = [&](XVideoLayer* screen, const std::string& round) {
        std::string rel;
        for (int i = 1; i <= 3; ++i) {
            const std::string url = "http://127.0.0.1:1/ads/" + round + "-" + std::to_string(i) + ".png";
            writable.write(XHttp::cachePathFor(url).substr(pictureCache.size()),
                           vallorin::test::pngBytes(96 * i, 48, uint8_t(40 * i), 90, 160));
            rel += std::string(rel.empty() ? "" : ",") +
                   R"({"fld_name":"广告","fld_url":"http://127.0.0.1:1/ad",)" + R"("fld_image":")" + url +
                   R"("})";
        }
        screen->onHttpMsg(R"({"rel":[)" + rel + "]}", "");
    };
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        XVideoLayer* screen = open(noStream);
        ASSERT_NE(screen, nullptr);
        unhear(screen);
        advertise(screen, std::to_string(round));
        frames(round % 3); // left at once, or after a frame or two
        rig->director()->popScene();
        frames(1);
        // Players stop on threads of their own; no frame runs meanwhile.
        ASSERT_TRUE(lark::UIVideoViewWrapperIos::waitForStoppedPlayers());
    }

    // A last screen whose pictures are waited for: the loader and the
    // delivery keep their order, so everything asked for before has arrived.
    XVideoLayer* last = open(noStream);
    ASSERT_NE(last, nullptr);
    unhear(last);
    advertise(last, "last");
    ASSERT_TRUE(runUntil([&] {
        return last->getAdPicture(1)->isLoaded() && last->getAdPicture(2)->isLoaded() &&
               last->getAdPicture(3)->isLoaded();
    }));
    EXPECT_EQ(texturesUnder(pictureCache).size(), 3u) << "the shown screen's three pictures";
    rig->director()->popScene();
    frames(2);
    const std::vector<std::string> left = texturesUnder(pictureCache);
    EXPECT_TRUE(left.empty()) << left.size() << " textures left, the first: " << left.front();
    EXPECT_EQ(rig->director()->getTextureCache()->description(), texturesBefore)
        << rig->director()->getTextureCache()->describeTextures();
}

// Set for the child run below: the process runs as on a full phone.
constexpr const char* kFullPhone = "VALLORIN_TEST_FULL_PHONE";

// Run only as a child of the test below: once the rig is up, no file the
// process writes can grow past 1 KiB, less than any advertising picture, so
// none reaches the picture cache. Prints what the user saw.
TEST_F(XVideoLayerTest, PicturesOnAFullPhoneChild) {
    if (!std::getenv(kFullPhone)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    // This rig does not go through the platform's start, which lets a write
    // past the limit fail instead of ending the process: it does the same.
    ASSERT_TRUE(lark::FileSizeLimitSignal::ignoreIfDefault());
    ASSERT_TRUE(vallorin::test::limitWrittenFileSize(1024));
    const size_t before = pictureRequests();
    auto allLoaded = [](XVideoLayer* screen) {
        return screen->getAdvertisements().size() > 3 && screen->getAdPicture(1)->isLoaded() &&
               screen->getAdPicture(2)->isLoaded() && screen->getAdPicture(3)->isLoaded();
    };
    // Shown: a texture, drawn in the placeholder's box.
    auto shownIn = [](XDrawNode* picture, const lark::Size& box) {
        const lark::Size drawn = picture->getBoundingBox().size;
        return picture->getTexture() && picture->getTextureRect().size.width > 0 &&
               std::abs(drawn.width - box.width) < 0.5f && std::abs(drawn.height - box.height) < 0.5f;
    };

    XVideoLayer* screen = open(camera(1));
    ASSERT_NE(screen, nullptr);
    std::vector<lark::Size> boxes;
    for (int i = 1; i <= 3; ++i) {
        boxes.push_back(screen->getAdPicture(i)->getContentSize());
    }
    ASSERT_TRUE(runUntil([&] { return allLoaded(screen); }));
    int shown = 0;
    for (int i = 1; i <= 3; ++i) {
        shown += shownIn(screen->getAdPicture(i), boxes[size_t(i) - 1]);
    }
    int toasts = 0;
    int cacheFailures = 0;
    for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
        toasts += line.find("toast: ") != std::string::npos;
        if (line.find("the picture cache could not be written") != std::string::npos) {
            ++cacheFailures;
            EXPECT_NE(line.find("File too large"), std::string::npos) << line;
        }
    }
    std::printf("shown %d of 3 pictures, %d toasts, %d cache failures logged\n", shown, toasts,
                cacheFailures);
    std::fflush(stdout);
    EXPECT_EQ(pictureRequests() - before, 3u);
    for (const auto& entry : std::filesystem::directory_iterator(writable.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("_pictures_"), std::string::npos)
            << "no picture file, whole or partial: " << name;
        EXPECT_NE(name.rfind(".lark-tmp-", 0), 0u) << "no temporary file: " << name;
    }

    // Left, its pictures leave the texture cache.
    tap(20, 36);
    frames(2);
    const std::vector<std::string> left = texturesUnder(sharedDemoCity().url("/pictures/"));
    EXPECT_TRUE(left.empty()) << left.size() << " textures left, the first: " << left.front();

    // The next screen finds no cache file: it downloads them again and shows them.
    XVideoLayer* again = open(camera(2));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(runUntil([&] { return allLoaded(again); }));
    EXPECT_EQ(pictureRequests() - before, 6u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(shownIn(again->getAdPicture(i), boxes[size_t(i) - 1])) << "picture " << i;
    }
}

TEST(XVideoLayerFullPhone, TheAdvertisingPicturesShowWhenThePictureCacheCannotBeWritten) {
    const vallorin::test::ChildResult child =
        vallorin::test::runChildTest("XVideoLayerTest.PicturesOnAFullPhoneChild", {{kFullPhone, "1"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_NE(child.output.find("shown 3 of 3 pictures, 0 toasts, 3 cache failures logged"),
              std::string::npos)
        << child.output;
}

constexpr const char* kRefusedKeyChild = "VALLORIN_REFUSED_KEY_CHILD";
constexpr const char* kRefusedKey = "refused-key-4f1b9c";

// Two video screens, one after the other, each until its weather reply came:
// run by the tests below with a key or a city the weather service refuses.
TEST_F(XVideoLayerTest, RefusedWeatherKeyChild) {
    if (!std::getenv(kRefusedKeyChild)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    const std::string weather = XHttp::getInstance()->getWeatherAddress();
    for (int id : {1, 2}) {
        XVideoLayer* screen = open(camera(id));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(runUntil([&] {
            const std::vector<std::string>& urls = screen->getListenedUrls();
            return std::find(urls.begin(), urls.end(), weather) == urls.end();
        }));
        std::printf("weather heard on screen %d: %s\n", id,
                    screen->getTemperatureLabel()->getString().c_str());
        rig->director()->popScene();
        frames(2);
    }
    std::fflush(stdout);
}

// A weather key that the service refuses leaves the weather bar empty, and
// says so once in the program's life, with the service's words and never the
// key: the key is the same for every screen. A key whose letters are in the
// words that hide it is hidden once, not again and again.
TEST(XVideoLayerWeather, AKeyTheServiceRefusesIsSaidOnceAndNeverShown) {
    struct KeyCase {
        const char* key;
        const char* words; ///< the service's words as the line gives them
        bool unseen;       ///< a key no other text holds: it is nowhere in the output
    };
    const KeyCase cases[] = {
        {kRefusedKey, "Missing apikey", true},
        {"e", "Missing apik(the key)y", false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        const vallorin::test::ChildResult child =
            vallorin::test::runChildTest("XVideoLayerTest.RefusedWeatherKeyChild",
                                         {{kRefusedKeyChild, "1"}, {"VALLORIN_WEATHER_KEY", c.key}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_NE(child.output.find("weather heard on screen 2: ℃~℃"), std::string::npos) << child.output;
        EXPECT_EQ(vallorin::test::linesWith(child.output, "XVideoLayer: "),
                  std::vector<std::string>{
                      "XVideoLayer: the weather service refused the request (errNum 300202: " +
                      std::string(c.words) + "), check VALLORIN_WEATHER_KEY; the weather bar stays empty"})
            << child.output;
        if (c.unseen) {
            EXPECT_EQ(child.output.find(c.key), std::string::npos) << "the key is never shown";
        }
    }
}

// A city the weather service does not know is named in the one line, which
// points at the city's setting, not at the key.
TEST(XVideoLayerWeather, ACityTheServiceDoesNotKnowIsNamed) {
    const vallorin::test::ChildResult child = vallorin::test::runChildTest(
        "XVideoLayerTest.RefusedWeatherKeyChild", {{kRefusedKeyChild, "1"}, {"VALLORIN_CITY", "atlantis"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_NE(child.output.find("weather heard on screen 2: ℃~℃"), std::string::npos) << child.output;
    EXPECT_EQ(vallorin::test::linesWith(child.output, "XVideoLayer: "),
              std::vector<std::string>{"XVideoLayer: the weather service refused the request for the city "
                                       "\"atlantis\" (errNum -1: city not found), check VALLORIN_CITY; the "
                                       "weather bar stays empty"})
        << child.output;
}

constexpr const char* kOddRepliesCity = "VALLORIN_ODD_REPLIES_CITY";

// One video screen until both its replies were read, against the city the
// test below forces to answer oddly.
TEST_F(XVideoLayerTest, OddRepliesChild) {
    const char* city = std::getenv(kOddRepliesCity);
    if (!city) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    // The settings are read when the screen first asks: pointed at that city now.
    setenv("VALLORIN_CAMERA_SERVER", city, 1);
    setenv("VALLORIN_WEATHER_SERVER", city, 1);
    XVideoLayer* screen = open(camera(1));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(runUntil([&] { return screen->getListenedUrls().empty(); }));
    std::printf("replies read\n");
    std::fflush(stdout);
}

// The service's long words are cut for the line only once the key is hidden
// in them, and between characters: a key that reaches across the cut leaves
// no piece of itself, and Chinese words stay whole UTF-8.
TEST(XVideoLayerWeather, LongWordsAreCutBetweenCharactersOnceTheKeyIsHidden) {
    const std::string key = "K3ySecretValue0123456789";
    std::string chinese;
    for (int i = 0; i < 100; ++i) {
        chinese += "城";
    }
    struct Case {
        const char* name;
        std::string words;
    };
    const Case cases[] = {
        {"a key across the cut", std::string(188, '.') + key + " is not a valid apikey"},
        {"Chinese words past the cut", chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::test::TempFolder bodies;
        const std::string reply = bodies / "refusal.json";
        std::ofstream(reply) << "{\"errNum\":300202,\"errMsg\":\"" << c.words << "\"}";
        vallorin::test::DemoCityProcess city(
            {"--force", std::string(XHttp::kWeatherPath) + ":body=" + reply});
        ASSERT_TRUE(city.running());
        const vallorin::test::ChildResult child =
            vallorin::test::runChildTest("XVideoLayerTest.OddRepliesChild",
                                         {{kOddRepliesCity, city.url()}, {"VALLORIN_WEATHER_KEY", key}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        const std::vector<std::string> said =
            vallorin::test::linesWith(child.output, "XVideoLayer: the weather service refused");
        ASSERT_EQ(said.size(), 1u) << child.output;
        EXPECT_EQ(child.output.find(key.substr(0, 8)), std::string::npos) << said.front();
        const auto* cursor = reinterpret_cast<const unsigned char*>(said.front().data());
        EXPECT_TRUE(lark::isLegalUtf8Text(&cursor, cursor + said.front().size())) << said.front();
    }
}

// Links or weather that cannot be read are said in one line that names the
// address and why: the failure, the JSON reader's words, or what is wrong
// with the reply's shape.
TEST(XVideoLayerReplies, LinksOrWeatherThatCannotBeReadAreSaidWithWhy) {
    lark::test::TempFolder bodies;
    const auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(bodies / name) << body;
        return bodies / name;
    };
    const std::string links = XHttp::kLinkListPath;
    const std::string weather = XHttp::kWeatherPath;
    struct Case {
        const char* name;
        std::vector<std::string> force;
        bool aboutWeather;
        std::string why; ///< after "could not be read from ADDRESS: "; or, from "were", the whole line's end
    };
    const Case cases[] = {
        {"links answered 500",
         {"--force", links + ":status=500"},
         false,
         "the server answered with status 500"},
        {"links that are no JSON",
         {"--force", links + ":body=" + write("page.html", "<html>busy</html>")},
         false,
         "the reply is not JSON: Invalid value (at byte 0)"},
        {"links without rel",
         {"--force", links + ":body=" + write("empty.json", "{}")},
         false,
         "the reply has no \"rel\" list"},
        {"links whose rel is no list",
         {"--force", links + ":body=" + write("relobject.json", R"({"rel":{"fld_name":"x"}})")},
         false,
         "the reply's \"rel\" is an object, not a list"},
        {"links that are no objects",
         {"--force", links + ":body=" + write("items.json", R"({"rel":[1,{"fld_name":"x"},"y"]})")},
         false,
         "were read in part from %s: 2 of its 3 links are not JSON objects (the first is link 1, a number)"},
        {"weather answered 500",
         {"--force", weather + ":status=500"},
         true,
         "the server answered with status 500"},
        {"weather without retData",
         {"--force", weather + ":body=" + write("noretdata.json", "{}")},
         true,
         "the reply has no \"retData\""},
        {"weather data that is no object",
         {"--force", weather + ":body=" + write("retdatatext.json", R"({"retData":"sunny"})")},
         true,
         "the reply's \"retData\" is a text, not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vallorin::test::DemoCityProcess city(c.force);
        ASSERT_TRUE(city.running());
        const std::string address =
            c.aboutWeather ? city.url(weather) + "?citypinyin=qinghe" : city.url(links);
        std::string line =
            std::string("XVideoLayer: the ") + (c.aboutWeather ? "weather" : "advertising links");
        if (c.why.rfind("were ", 0) == 0) {
            line += " " + c.why.substr(0, c.why.find("%s")) + address + c.why.substr(c.why.find("%s") + 2);
        } else {
            line += " could not be read from " + address + ": " + c.why;
        }
        const vallorin::test::ChildResult child =
            vallorin::test::runChildTest("XVideoLayerTest.OddRepliesChild", {{kOddRepliesCity, city.url()}});
        EXPECT_TRUE(child.exited && child.status == 0) << child.output;
        EXPECT_NE(child.output.find("replies read\n"), std::string::npos) << child.output;
        EXPECT_EQ(vallorin::test::linesWith(child.output, "XVideoLayer: "), std::vector<std::string>{line})
            << child.output;
    }
}

// The reply rules, with the screen's own requests unheard so that only these replies count.
TEST_F(XVideoLayerTest, RepliesChangeTheTextsAndPicturesByTheirRules) {
    struct WeatherCase {
        const char* name;
        const char* reply;
        const char* temperature;
        const char* weather;
        const char* said; // why the reply's refusal says it is refused, or null
    };
    const std::string refused =
        "XVideoLayer: the weather could not be read from " + XHttp::getInstance()->getWeatherAddress() + ": ";
    const WeatherCase weatherCases[] = {
        {"failed request", "", "6℃~10℃", "多云", nullptr},
        {"not JSON", "<html>", "6℃~10℃", "多云", "the reply is not JSON: "},
        {"not UTF-8", "{\"retData\":{\"weather\":\"\xe5\xb0\xe9\x9b\xa8\",\"h_tmp\":\"18\",\"l_tmp\":\"9\"}}",
         "6℃~10℃", "多云", "the reply is not JSON: Invalid encoding in string"},
        {"a reply", R"({"retData":{"weather":"小雨","h_tmp":"18","l_tmp":"9"}})", "9℃~18℃", "小雨", nullptr},
        {"no retData", R"({"errNum":300202,"errMsg":"Missing apikey"})", "℃~℃", "", nullptr},
        {"retData of the wrong kind", R"({"retData":[1,2]})", "℃~℃", "",
         "the reply's \"retData\" is a list, not an object"},
    };
    for (const WeatherCase& c : weatherCases) {
        SCOPED_TRACE(c.name);
        XVideoLayer* screen = open(camera(3));
        ASSERT_NE(screen, nullptr);
        unhear(screen);
        // The lines from the director's console, not from a capture of the
        // standard output: its flush of every stream would wait, for good,
        // on a stream that one of libVLC's threads is reopening.
        rig->director()->getConsole()->takeDebugMessages();
        screen->onHttpMsg(c.reply, XVideoLayer::kWeatherTag);
        std::string logged;
        for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
            logged += line;
        }
        // The HTTP client's thread may log meanwhile: the screen's own line is looked for.
        if (c.said) {
            const size_t at = logged.find(refused + c.said);
            EXPECT_TRUE(at == 0 || (at != std::string::npos && logged[at - 1] == '\n')) << logged;
            EXPECT_EQ(logged.find(refused, at + refused.size()), std::string::npos)
                << "said once: " << logged;
        } else {
            EXPECT_EQ(logged.find(refused), std::string::npos) << logged;
        }
        EXPECT_EQ(screen->getTemperatureLabel()->getString(), c.temperature);
        EXPECT_EQ(screen->getWeatherLabel()->getString(), c.weather);
        EXPECT_EQ(screen->getTodayLabel()->getString(), "今天");
        rig->director()->popScene();
        frames(2);
    }

    // One advertisement: only picture 1 changes; items 2 and 3 open an empty page.
    XVideoLayer* screen = open(camera(3));
    ASSERT_NE(screen, nullptr);
    unhear(screen);
    const lark::Size box = screen->getAdPicture(1)->getContentSize();
    screen->onHttpMsg(
        R"({"rel":[{"fld_name":"春季车展","fld_url":"http://127.0.0.1:1/ad","fld_image":"http://127.0.0.1:1/p.png"}]})",
        "");
    ASSERT_EQ(screen->getAdvertisements().size(), 1u);
    EXPECT_EQ(screen->getAdvertisements()[0].name, "春季车展");
    EXPECT_EQ(screen->getAdPicture(1)->getPendingUrl(), "http://127.0.0.1:1/p.png");
    EXPECT_TRUE(screen->getAdPicture(2)->getPendingUrl().empty());
    EXPECT_TRUE(screen->getAdPicture(3)->getPendingUrl().empty());
    const lark::Rect shown = screen->getAdPicture(1)->getBoundingBox();
    EXPECT_NEAR(shown.size.width, box.width, 0.5f);
    EXPECT_NEAR(shown.size.height, box.height, 0.5f);
}

// Replies that come for a screen being left, or left, change nothing there:
// the screen, held past its leaving as a capture or a share menu holds it,
// takes no advertisements, asks for no pictures and keeps its weather texts.
TEST_F(XVideoLayerTest, RepliesForAScreenLeftChangeNothingThere) {
    XVideoLayer* screen = open(camera(3));
    ASSERT_NE(screen, nullptr);
    const lark::RetainGuard hold(screen);
    // The back arrow released before the next frame: the replies to the
    // requests of the screen's entry come in that frame or later.
    press(20, 36);
    release(20, 36);
    ASSERT_TRUE(vallorin::test::deliverQueuedReplies(rig->harness()));
    frames(1);
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
    EXPECT_TRUE(screen->getAdvertisements().empty());
    for (int picture = 1; picture <= 3; ++picture) {
        EXPECT_TRUE(screen->getAdPicture(picture)->getPendingUrl().empty()) << picture;
    }
    EXPECT_EQ(screen->getTemperatureLabel()->getString(), "6℃~10℃");
    EXPECT_EQ(screen->getWeatherLabel()->getString(), "多云");
}

// A picture opens its advertising page in place of the screen by a release
// on it; the page's back arrow goes to the main screen.
TEST_F(XVideoLayerTest, AnAdvertisingPictureReplacesTheScreenWithItsPage) {
    struct Case {
        int picture;
        int camera;
    };
    for (const Case& c : {Case{1, 7}, Case{2, 10}}) {
        SCOPED_TRACE("picture " + std::to_string(c.picture));
        XVideoLayer* screen = open(camera(c.camera));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(runUntil([&] {
            return screen->getAdvertisements().size() > 3 &&
                   screen->getVideoPlayer()->getController()->framesShown() > 0;
        }));
        const AdInfo expected = screen->getAdvertisements()[c.picture - 1];
        const lark::Vec2 centre = middleOf(screen->getAdPicture(c.picture));
        tap(centre.x, 1136 - centre.y);
        frames(1);
        lark::Scene* page = rig->director()->getRunningScene();
        ASSERT_NE(page, mainScene);
        auto* ad = layerOf<WayfenAdLayer>(page);
        ASSERT_NE(ad, nullptr) << "the running scene is not the advertising page";
        EXPECT_EQ(ad->getAdName(), expected.name);
        EXPECT_EQ(ad->getAdUrl(), expected.url);
        EXPECT_TRUE(
            runUntil([&] { return logged("stream ended /live/" + std::to_string(c.camera) + ".ts"); }));
        // Back to the main screen.
        tap(20, 36);
        frames(2);
        EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
    }
}

// A picture whose link has not come yet has no page: a release on it opens
// nothing, and the video screen stays. The link reply comes in a frame's
// update at the earliest, so a press right after the screen's entry meets
// the screen without it.
TEST_F(XVideoLayerTest, APictureWithoutItsLinkYetOpensNothing) {
    XVideoLayer* screen = open(camera(7));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->getAdvertisements().empty());
    const lark::Vec2 centre = middleOf(screen->getAdPicture(1));
    lark::Scene* const shown = rig->director()->getRunningScene();
    rig->director()->getConsole()->takeDebugMessages();
    press(centre.x, 1136 - centre.y);
    release(centre.x, 1136 - centre.y);
    frames(2);
    EXPECT_EQ(rig->director()->getRunningScene(), shown);
    for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
        EXPECT_EQ(line.find("WebView"), std::string::npos) << line;
    }
    backToMain();
}

// A press that the user takes back does nothing: with the mouse (SDL events
// into the window), a finger that slides off an advertising picture, the
// share item or a back arrow leaves the screen as it was while it is still
// down and after it is lifted. A finger slid onto the next picture and
// lifted there opens that one's page; a release on the item still acts.
TEST_F(XVideoLayerTest, APressSlidOffAnItemDoesNothing) {
    enum class Item { BigPicture, Picture2, Share, VideoBack, PageBack };
    struct Case {
        const char* name;
        Item item;
        lark::Vec2 slide;     // design points from the press, up and right positive
        int pageAfterLifting; // the picture whose page the lift opens; 0: none
    };
    // 140 design points are 70 points of a phone 320 points wide.
    const Case cases[] = {
        {"the big picture, 70 points up", Item::BigPicture, lark::Vec2(0, 140), 0},
        {"picture 2 onto picture 3", Item::Picture2, lark::Vec2(300, 0), 3},
        {"the share item, down into the video", Item::Share, lark::Vec2(-300, -500), 0},
        {"the video screen's back arrow, down", Item::VideoBack, lark::Vec2(0, -300), 0},
        {"the advertising page's back arrow, right", Item::PageBack, lark::Vec2(300, -100), 0},
    };
    vallorin::test::UserInput input(*rig);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XVideoLayer* screen = open(camera(9));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(runUntil([&] { return screen->getAdvertisements().size() > 3; }));
        const std::vector<AdInfo> advertisements = screen->getAdvertisements();
        // The arrow sits at the left end of the title bar, the share item at its right end.
        const lark::Vec2 backArrow(20, 1136 - 36), shareItem(620, 1136 - 36);
        lark::Vec2 at;
        switch (c.item) {
        case Item::BigPicture:
            at = middleOf(screen->getAdPicture(1));
            break;
        case Item::Picture2:
            at = middleOf(screen->getAdPicture(2));
            break;
        case Item::Share:
            at = shareItem;
            break;
        case Item::VideoBack:
            at = backArrow;
            break;
        case Item::PageBack:
            at = middleOf(screen->getAdPicture(1));
            input.tap(at.x, at.y);
            frames(1);
            ASSERT_NE(layerOf<WayfenAdLayer>(rig->director()->getRunningScene()), nullptr);
            at = backArrow;
            break;
        }
        lark::Scene* shown = rig->director()->getRunningScene();
        const lark::Vec2 to = at + c.slide;
        input.press(at.x, at.y);
        frames(1);
        for (int step = 1; step <= 5; ++step) {
            const lark::Vec2 on = at + c.slide * (step / 5.0f);
            input.drag(on.x, on.y);
            frames(1);
        }
        EXPECT_EQ(rig->director()->getRunningScene(), shown) << "the finger is still down";
        EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
        rig->drawAndCapture().savePng(lark::test::testOutputDir() + "/cancelled-press-" +
                                      std::to_string(&c - cases) + ".png");
        input.release(to.x, to.y);
        frames(2);
        EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
        if (c.pageAfterLifting) {
            auto* page = layerOf<WayfenAdLayer>(rig->director()->getRunningScene());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->getAdUrl(), advertisements[c.pageAfterLifting - 1].url);
            backToMain();
            continue;
        }
        EXPECT_EQ(rig->director()->getRunningScene(), shown) << "after lifting";

        // A plain release on the same item still acts.
        input.tap(at.x, at.y);
        frames(2);
        if (c.item == Item::Share) {
            ASSERT_TRUE(runUntil([] { return ShareMenu::getShownMenu() != nullptr; }));
            input.back();
            frames(2);
            EXPECT_EQ(ShareMenu::getShownMenu(), nullptr);
        } else {
            EXPECT_NE(rig->director()->getRunningScene(), shown);
        }
        backToMain();
    }
}

TEST_F(XVideoLayerTest, LandscapeGivesTheWindowToTheVideoAndPortraitRestoresTheScreen) {
    XVideoLayer* screen = open(camera(8, "滨河路口"));
    ASSERT_NE(screen, nullptr);
    lark::UIVideoViewWrapperIos* controller = screen->getVideoPlayer()->getController();
    ASSERT_TRUE(runUntil([&] {
        return controller->framesShown() >= 3 && screen->getAdPicture(3)->isLoaded() &&
               screen->getTemperatureLabel()->getString() != "6℃~10℃";
    }));
    frames(2);
    const PixelImage portrait = rig->drawAndCapture();
    EXPECT_TRUE(portrait.savePng(lark::test::testOutputDir() + "/video-screen-portrait.png"));
    // Title bar blue, playing bar cyan, weather bar white, the page grey below.
    EXPECT_TRUE(lark::test::pixelNear(portrait, 320, 1136 - 10, Rgba{0, 129, 198, 255}, 6, "video-portrait"));
    EXPECT_TRUE(lark::test::pixelNear(portrait, 600, 1136 - 72 - 420 - 10, Rgba{0, 179, 219, 255}, 6,
                                      "video-portrait"));
    EXPECT_TRUE(lark::test::pixelNear(portrait, 5, 1136 - 72 - 420 - 50 - 10, Rgba{255, 255, 255, 255}, 6,
                                      "video-portrait"));

    key(SDLK_F3); // landscape left
    frames(2);
    EXPECT_FALSE(screen->getHeader()->isVisible());
    EXPECT_EQ(screen->getVideoPlayer()->getContentSize().width, 1136);
    EXPECT_EQ(screen->getVideoPlayer()->getContentSize().height, 640);
    EXPECT_EQ(screen->getVideoPlayer()->getPosition(), lark::Vec2(0, 0));
    EXPECT_NE(controller->pictureView()->getQuarterTurns(), 0);
    const lark::Rect whole = controller->movieFrame();
    EXPECT_EQ(whole.size.width, 640);
    EXPECT_EQ(whole.size.height, 1136);
    const PixelImage landscape = rig->drawAndCapture();
    EXPECT_TRUE(landscape.savePng(lark::test::testOutputDir() + "/video-screen-landscape.png"));
    // No title bar: the video (or its black bars) reaches the top.
    EXPECT_FALSE(lark::test::colorNear(landscape.at(320, 1136 - 10), Rgba{0, 129, 198, 255}, 30));

    key(SDLK_F1); // portrait again
    frames(2);
    EXPECT_TRUE(screen->getHeader()->isVisible());
    EXPECT_EQ(screen->getVideoPlayer()->getContentSize().width, 640);
    EXPECT_EQ(screen->getVideoPlayer()->getContentSize().height, 420);
    EXPECT_EQ(screen->getVideoPlayer()->getPosition(), lark::Vec2(0, 1136 - 72 - 420));
    EXPECT_EQ(controller->movieFrame().origin.y, 72);
    EXPECT_EQ(controller->movieFrame().size.height, 420);
    const PixelImage back = rig->drawAndCapture();
    EXPECT_TRUE(
        lark::test::pixelNear(back, 320, 1136 - 10, Rgba{0, 129, 198, 255}, 6, "video-portrait-again"));
}

// A video screen opened while the device is turned opens turned, as it turns
// when the device turns under it; the same turn again changes nothing, and
// turning back restores the screen.
TEST_F(XVideoLayerTest, OpenedWhileTheDeviceIsTurnedItOpensTurned) {
    struct Upright {
        ~Upright() { lark::LKDevice::currentDevice()->setOrientation(lark::LKDevice::OrientationPortrait); }
    } upright;
    for (const SDL_Keycode turn : {SDLK_F3, SDLK_F4}) {
        SCOPED_TRACE(turn == SDLK_F3 ? "landscape left" : "landscape right");
        key(turn); // on the main screen
        XVideoLayer* screen = open(camera(9, "滨河路口"));
        ASSERT_NE(screen, nullptr);
        lark::UIVideoViewWrapperIos* controller = screen->getVideoPlayer()->getController();
        for (int again = 0; again < 2; ++again) {
            frames(1);
            EXPECT_FALSE(screen->getHeader()->isVisible());
            EXPECT_EQ(screen->getVideoPlayer()->getContentSize(), lark::Size(1136, 640));
            EXPECT_EQ(screen->getVideoPlayer()->getPosition(), lark::Vec2(0, 0));
            EXPECT_EQ(controller->viewTag(), lark::UIVideoViewWrapperIos::kTurnedQuarter);
            EXPECT_EQ(controller->movieFrame().size, lark::Size(640, 1136));
            key(turn); // the same turn again
        }
        key(SDLK_F1);
        frames(1);
        EXPECT_TRUE(screen->getHeader()->isVisible());
        EXPECT_EQ(screen->getVideoPlayer()->getContentSize(), lark::Size(640, 420));
        EXPECT_EQ(controller->viewTag(), lark::UIVideoViewWrapperIos::kPortrait);
        backToMain();
    }
}

// The player's picture lies over the engine's: it leaves with its screen,
// also when a capture holds the screen into the frame that shows the one
// below (the share item and the back key in one frame).
TEST_F(XVideoLayerTest, ThePlayersPictureLeavesWithItsScreen) {
    XVideoLayer* screen = open(camera(11));
    ASSERT_NE(screen, nullptr);
    lark::UIVideoViewWrapperIos* controller = screen->getVideoPlayer()->getController();
    ASSERT_TRUE(runUntil([&] { return controller->framesShown() >= 3; }));
    frames(1);
    // The video band's middle, in design points from the bottom.
    const int bandX = 320;
    const int bandY = 1136 - 72 - 210;
    const PixelImage playing = rig->drawAndCapture();
    ASSERT_FALSE(lark::test::colorNear(playing.at(bandX, bandY), Rgba{30, 30, 30, 255}, 6))
        << "the video shows in its band";

    const lark::Vec2 share = middleOf(screen->getHeader()->getMenu()->getChildren().at(0));
    press(share.x, 1136 - share.y);
    release(share.x, 1136 - share.y);
    key(SDLK_ESCAPE, 0);
    const PixelImage left = rig->drawAndCapture();
    EXPECT_EQ(rig->director()->getRunningScene(), mainScene);
    EXPECT_TRUE(
        lark::test::pixelNear(left, bandX, bandY, Rgba{30, 30, 30, 255}, 6, "video-left-with-capture"))
        << "the main screen shows where the video was";
    frames(2);
}

// The playing bar's text.
std::string playingText(XVideoLayer* screen) {
    for (lark::Node* child : screen->getPlayingBar()->getChildren()) {
        if (auto* label = dynamic_cast<lark::Label*>(child)) {
            return label->getString();
        }
    }
    return "";
}

// A video that cannot be played does not claim to play: the playing bar says
// that it failed once the player has said so (libVLC refused the stream).
TEST_F(XVideoLayerTest, AStreamThePlayerRefusesIsSaidInThePlayingBar) {
    FileInfo missing = camera(7);
    missing.path = sharedDemoCity().url("/live/999.ts") + "?camera=999";
    XVideoLayer* screen = open(missing);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(playingText(screen), "播放中......");
    ASSERT_TRUE(runUntilLogged("VideoPlayer: state error"));
    EXPECT_EQ(playingText(screen), "播放失败");
    backToMain();
}

// Run only as a child of the test below: a video screen whose player cannot be made.
TEST_F(XVideoLayerTest, PlayingBarWithoutAPlayerChild) {
    if (!std::getenv(kNoPlayer)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    XVideoLayer* screen = open(camera(7));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(runUntilLogged("VideoPlayer: the video cannot be played"));
    std::printf("playing bar: %s\n", playingText(screen).c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

// Without a player (libVLC does not start) the playing bar says the video failed.
TEST(XVideoLayerWithoutAPlayer, ThePlayingBarSaysTheVideoFailed) {
    const vallorin::test::ChildResult child =
        vallorin::test::runChildTest("XVideoLayerTest.PlayingBarWithoutAPlayerChild",
                                     {{kNoPlayer, "1"}, {"LARK_VLC_OPTIONS", "--no-such-option-anywhere"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_EQ(vallorin::test::linesWith(child.output, "playing bar: 播放失败").size(), 1u) << child.output;
}

// Run only as a child of the test below: libVLC's loading is held back for
// good. The video screen opens and draws its frames meanwhile, its playing bar
// still says it plays, and the process leaves as the exit question leaves it.
TEST_F(XVideoLayerTest, LeftWhileLibVlcLoadsChild) {
    if (!std::getenv(kLoadingHeld)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    // Never destroyed: the loading thread waits in it as the process ends.
    struct Held {
        std::mutex mutex;
        std::condition_variable come;
        bool loading = false;
    }* held = new Held();
    lark::VLCInstance::setBeforeLoadingHook([held] {
        std::unique_lock<std::mutex> lock(held->mutex);
        held->loading = true;
        held->come.notify_all();
        held->come.wait(lock, [] { return false; });
    });
    // The parent looks at the settings in its own folder.
    if (const char* folder = std::getenv(kChildWritable)) {
        files()->setDocumentsFolder(folder);
    }
    XVideoLayer* screen = open(camera(7));
    ASSERT_NE(screen, nullptr);
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        ASSERT_TRUE(held->come.wait_for(lock, lark::test::hangLimit(), [held] { return held->loading; }));
    }
    const unsigned before = rig->director()->getTotalFrames();
    frames(30);
    std::printf("while libVLC loads: %u frames, playing bar: %s\n",
                rig->director()->getTotalFrames() - before, playingText(screen).c_str());
    std::fflush(stdout);
    // Saved just before the process leaves: written all the same.
    XMain::getInstance()->addNetworkValue(5);
    ProcessExit::leave(0);
}

// Leaving the process while libVLC still loads ends it at once, with status 0;
// nothing says the video cannot be played, and the settings saved just before
// are on the disk.
TEST(XVideoLayerLoading, LeavingWhileLibVlcLoadsEndsAtOnce) {
    const lark::test::TempFolder writable;
    const vallorin::test::ChildResult child =
        vallorin::test::runChildTest("XVideoLayerTest.LeftWhileLibVlcLoadsChild",
                                     {{kLoadingHeld, "1"}, {kChildWritable, writable.path()}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_EQ(
        vallorin::test::linesWith(child.output, "while libVLC loads: 30 frames, playing bar: 播放中......")
            .size(),
        1u)
        << child.output;
    EXPECT_TRUE(vallorin::test::linesWith(child.output, "cannot be played").empty()) << child.output;
    EXPECT_NE(lark::test::readFile(writable / "login.txt").find("\"NetworkValue\":5,"), std::string::npos);
}

// The weather bar's three texts, measured as boxes in the bar: apart by the
// gap and whole inside the bar, with the default texts and after replies, on
// the 640 × 1136 design and on the 320-point window at scale 2.
class WeatherBarTest : public VideoScreenRig, public testing::WithParamInterface<float> {
public:
    lark::test::ViewRigOptions screen() const override {
        lark::test::ViewRigOptions options;
        options.width = 640 / GetParam();
        options.height = 1136 / GetParam();
        options.scale = GetParam();
        return options;
    }
};

lark::Rect boxIn(lark::Node* node, lark::Node* bar) {
    const lark::Size size = node->getContentSize();
    const lark::Vec2 origin = bar->convertToNodeSpace(node->convertToWorldSpace(lark::Vec2(0, 0)));
    return lark::Rect(origin.x, origin.y, size.width, size.height);
}

TEST_P(WeatherBarTest, TodayTheWeatherAndTheTemperatureNeitherTouchNorAreCut) {
    XVideoLayer* screen = open(camera(3));
    ASSERT_NE(screen, nullptr);
    unhear(screen);
    const auto expectLaidOut = [&](const std::string& when) {
        SCOPED_TRACE(when);
        lark::LayerColor* bar = screen->getWeatherBar();
        const lark::Rect today = boxIn(screen->getTodayLabel(), bar);
        const lark::Rect weather = boxIn(screen->getWeatherLabel(), bar);
        const lark::Rect temperature = boxIn(screen->getTemperatureLabel(), bar);
        const float gap = XVideoLayer::kWeatherLabelGap - 0.01f;
        EXPECT_GE(weather.origin.x - (today.origin.x + today.size.width), gap) << "今天 touches the weather";
        EXPECT_GE(temperature.origin.x - (weather.origin.x + weather.size.width), gap)
            << "the weather touches the temperature";
        for (const lark::Rect& box : {today, weather, temperature}) {
            EXPECT_GT(box.size.width, 0);
            EXPECT_GE(box.origin.x, 0) << "cut on the left";
            EXPECT_LE(box.origin.x + box.size.width, bar->getContentSize().width) << "cut on the right";
            EXPECT_GE(box.origin.y, 0) << "cut at the bottom";
            EXPECT_LE(box.origin.y + box.size.height, bar->getContentSize().height) << "cut at the top";
        }
    };
    EXPECT_EQ(screen->getWeatherLabel()->getString(), "多云");
    expectLaidOut("default texts");
    const PixelImage defaults = rig->drawAndCapture();
    EXPECT_TRUE(defaults.savePng(lark::test::testOutputDir() + "/video-screen-weather-default-" +
                                 std::to_string(int(GetParam())) + ".png"));

    const char* replies[] = {
        R"({"retData":{"weather":"晴","h_tmp":"18","l_tmp":"9"}})",
        R"({"retData":{"weather":"雷阵雨转中到大雨","h_tmp":"-3","l_tmp":"-12"}})",
        R"({"retData":{"weather":"多云","h_tmp":"10","l_tmp":"6"}})",
    };
    for (const char* reply : replies) {
        screen->onHttpMsg(reply, XVideoLayer::kWeatherTag);
        frames(1);
        expectLaidOut(reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, WeatherBarTest, testing::Values(1.0f, 2.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return "Scale" + std::to_string(int(info.param));
                         });

TEST_F(XVideoLayerTest, EnteringTouchesTheSettingsFile) {
    const std::string settings = writable.path() + "login.txt";
    ASSERT_FALSE(lark::FileUtils::getInstance()->isFileExist(settings));
    XVideoLayer* screen = open(camera(9));
    ASSERT_NE(screen, nullptr);
    rapidjson::Document doc;
    std::string path = settings;
    ASSERT_TRUE(XReadJson::getInstance()->parseJsonFile(path, doc));
    EXPECT_TRUE(XReadJson::getInstance()->hasMember(doc, "NetworkValue"));
}

} // namespace
