// The advertising page on the platform view's headless rig, against the demo city.
#include "screens/WayfenAdLayer.h"

#include "DemoCityProcess.h"
#include "ViewRig.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XMenu.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/FileUtils.h"
#include "core/HttpClient.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKOverlayView.h"
#include "platform/LKWebPageView.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebViewImpl.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "support/FrameWaits.h"
#include "widgets/WebView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKWebPageView;
using lark::UIWebViewWrapper;
using lark::Vec2;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;
using vallorin::test::sharedDemoCity;

// The demo city's first advertisement, as its link reply names it.
const char* const kFirstAdName = "清河春季车展";

// The touch helper and the pixel checks count rows from 1136, so this height has to stay the
// screen's.
ViewRigOptions phoneScreen() {
    ViewRigOptions options;
    options.width = 640;
    options.height = 1136;
    return options;
}

class WayfenAdLayerTest : public testing::Test {
protected:
    // `baseOverlays` is the overlay count before any page opens; the tests compare against it to
    // see that the page's overlay left with the page.
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        ASSERT_TRUE(rig.valid());
        static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance())
            ->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");
        mainScreen = lark::Scene::create();
        rig.director()->runWithScene(mainScreen);
        rig.harness().frame();
        baseOverlays = rig.view()->getOverlays().size();
    }
    // The shared HTTP client is destroyed first and its worker threads are then waited for. The
    // bundle folder is reset so that later tests do not inherit it.
    void TearDown() override {
        lark::network::HttpClient::destroyInstance();
        lark::test::endHttpThreads(rig.harness());
        static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance())->setBundleFolder("");
    }

    bool runFramesUntil(const std::function<bool()>& done) {
        return lark::test::runFramesUntil(rig.harness(), done);
    }

    // The video screen is pushed over the main screen and replaces itself with the page.
    WayfenAdLayer* openFromVideoScreen(const AdInfo& ad) {
        // A blank scene stands in for the video screen. The page replaces it, so leaving the page
        // returns to `mainScreen` under it rather than to the blank scene.
        rig.director()->pushScene(lark::Scene::create());
        rig.harness().frame();
        lark::Scene* page = WayfenAdLayer::createScene(ad);
        EXPECT_NE(page, nullptr);
        if (!page) {
            return nullptr;
        }
        rig.director()->replaceScene(page);
        rig.harness().frame();
        EXPECT_EQ(rig.director()->getRunningScene(), page);
        // Only the page scene's direct children are searched; nullptr when the layer is not among
        // them.
        for (lark::Node* child : page->getChildren()) {
            if (auto* layer = dynamic_cast<WayfenAdLayer*>(child)) {
                return layer;
            }
        }
        return nullptr;
    }

    // A touch of the platform view at a point of the design (origin bottom left).
    void touchAt(const Vec2& design, const Vec2& releaseAt) {
        // Flips y: design points count from the bottom and view touches from the top. For example,
        // design y 1100 becomes view y 36.
        const Vec2 down(design.x, 1136 - design.y);
        const Vec2 up(releaseAt.x, 1136 - releaseAt.y);
        rig.view()->touchesBegan({{1, down}});
        rig.harness().frame();
        // A move is sent only when the release point differs, so a press and release on the same
        // point arrive as a plain tap.
        if (!down.equals(up)) {
            rig.view()->touchesMoved({{1, up}});
        }
        rig.view()->touchesEnded({{1, up}});
        rig.harness().frame();
    }

    Vec2 backArrowMiddle(WayfenAdLayer* layer) {
        // The first child of the back menu is taken as the arrow, and the middle of its bounding
        // box is used as the touch point.
        lark::Node* arrow = layer->getHeader()->getBackMenu()->getChildren().at(0);
        const lark::Rect box = arrow->getBoundingBox();
        return Vec2((box.getMinX() + box.getMaxX()) / 2, (box.getMinY() + box.getMaxY()) / 2);
    }

    ViewRig rig{phoneScreen()};
    lark::Scene* mainScreen = nullptr;
    size_t baseOverlays = 0;
};

TEST_F(WayfenAdLayerTest, ThePageOpensFollowsItsLinkAndTheBackArrowReturns) {
    auto& city = sharedDemoCity();
    const AdInfo ad{kFirstAdName, city.url("/ad/1.html"), 1};
    WayfenAdLayer* layer = openFromVideoScreen(ad);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getAdName(), ad.name);
    EXPECT_EQ(layer->getAdUrl(), ad.url);
    EXPECT_EQ(layer->getAdIndex(), 1);

    // The title bar carries the advertisement's name.
    ASSERT_NE(layer->getHeader(), nullptr);
    // The header spans the whole 640 × 1136 screen, while its title bar is only the top 72 points.
    EXPECT_EQ(layer->getHeader()->getContentSize(), lark::Size(640, 1136));
    lark::Node* bar = layer->getHeader()->getTitleBar();
    ASSERT_NE(bar, nullptr);
    auto* title = dynamic_cast<lark::Label*>(bar->getChildren().at(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), kFirstAdName);

    // The web view covers the screen below the title bar.
    lark::experimental::ui::WebView* web = layer->getWebView();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->getLocalZOrder(), 1);
    // 1136 − 72 = 1064: the web view fills everything under the 72-point bar. Its page view's
    // frame starts at y 72 because the view measures from the top.
    EXPECT_EQ(web->getContentSize(), lark::Size(640, 1136 - 72));
    EXPECT_EQ(web->getPosition(), Vec2(0, 0));
    UIWebViewWrapper* wrapper = web->getImpl()->getWrapper();
    LKWebPageView* page = wrapper->uiWebView();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->scalesPageToFit());
    EXPECT_EQ(page->getFrame().origin.y, 72);

    // From here on what the page view asks and reports is recorded.
    std::vector<std::string> asked;
    std::vector<std::string> finished;
    auto shouldStart = wrapper->shouldStartLoading();
    // Each recorder captures the layer's own callback by value and calls through to it, so the
    // page still behaves as before while the URLs are logged.
    wrapper->setShouldStartLoading([&, shouldStart](const std::string& url) {
        asked.push_back(url);
        return shouldStart(url);
    });
    auto didFinish = wrapper->didFinishLoading();
    wrapper->setDidFinishLoading([&, didFinish](const std::string& url) {
        finished.push_back(url);
        didFinish(url);
    });

    ASSERT_TRUE(runFramesUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<std::string>{ad.url});
    EXPECT_TRUE(city.waitForRequests("/ad/1.html", 1));
    EXPECT_EQ(page->page().title, kFirstAdName);
    ASSERT_EQ(page->links().size(), 1u);

    // What the screen shows: the title bar, the page with its Chinese text.
    const lark::test::PixelImage shown = rig.drawAndCapture();
    const std::string picture = lark::test::testOutputDir() + "/advertising-page.png";
    EXPECT_TRUE(shown.savePng(picture)) << picture;
    // In the capture, row 1126 is near the top, inside the blue bar, and row 10 is near the
    // bottom, on the white page. The tolerance per channel is 2.
    EXPECT_TRUE(lark::test::pixelNear(shown, 600, 1136 - 10, {0, 129, 198, 255}, 2, "advertising-page-bar"));
    EXPECT_TRUE(lark::test::pixelNear(shown, 630, 10, {255, 255, 255, 255}, 2, "advertising-page-body"));
    // Counts dark pixels (all three channels below 128) in the 60 rows just under the bar, rows
    // 1004 to 1063. More than 200 means the page's title text was drawn there.
    int ink = 0;
    for (int y = 1136 - 72 - 60; y < 1136 - 72; ++y) {
        for (int x = 0; x < 640; ++x) {
            const lark::test::Rgba c = shown.at(x, y);
            ink += c.r < 128 && c.g < 128 && c.b < 128;
        }
    }
    EXPECT_GT(ink, 200) << "the page's title is drawn under the title bar (" << picture << ")";

    // The back key does nothing here.
    for (bool pressed : {true, false}) {
        lark::EventKeyboard key(lark::EventKeyboard::KeyCode::Back, pressed);
        rig.director()->getEventDispatcher()->dispatchEvent(&key);
    }
    rig.harness().frame();
    ASSERT_EQ(rig.director()->getRunningScene(), layer->getParent());

    // A click on the page's link loads the second page, after asking.
    const lark::Rect link = page->links()[0].area;
    // The link's area is in page coordinates, so the frame origin is added to get a point of the
    // view. Begin and end are sent with no frame between them.
    const Vec2 onLink(page->getFrame().origin.x + (link.getMinX() + link.getMaxX()) / 2,
                      page->getFrame().origin.y + (link.getMinY() + link.getMaxY()) / 2);
    rig.view()->touchesBegan({{1, onLink}});
    rig.view()->touchesEnded({{1, onLink}});
    const std::string second = city.url("/ad/1/more.html");
    // `asked` holds only the link's URL: following the link went through shouldStartLoading, and
    // its load then finished as the second entry.
    ASSERT_TRUE(runFramesUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(asked, std::vector<std::string>{second});
    EXPECT_EQ(finished.back(), second);
    EXPECT_TRUE(city.waitForRequests("/ad/1/more.html", 1));
    EXPECT_EQ(page->page().title, std::string(kFirstAdName) + " - 详情");

    // The back arrow returns to the screen below, and the page leaves the screen.
    const Vec2 arrow = backArrowMiddle(layer);
    // The extra frame lets the scene change take effect. The overlay count back at `baseOverlays`
    // shows the page view was removed.
    touchAt(arrow, arrow);
    rig.harness().frame();
    EXPECT_EQ(rig.director()->getRunningScene(), mainScreen);
    EXPECT_EQ(rig.view()->getOverlays().size(), baseOverlays);
}

// Taps handled in one frame were all given on the page shown before it: four
// quick taps on a link follow it once, and the city is asked for its page once.
TEST_F(WayfenAdLayerTest, TapsOnALinkInOneFrameFollowItOnce) {
    auto& city = sharedDemoCity();
    WayfenAdLayer* layer = openFromVideoScreen(AdInfo{kFirstAdName, city.url("/ad/1.html"), 1});
    ASSERT_NE(layer, nullptr);
    LKWebPageView* page = layer->getWebView()->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runFramesUntil([&] { return page->links().size() == 1 && !page->isLoading(); }));
    // The city is shared between tests, so its requests are counted relative to this starting
    // value.
    const size_t before = city.requestsFor("/ad/1/more.html").size();

    const lark::Rect link = page->links()[0].area;
    const Vec2 onLink(page->getFrame().origin.x + (link.getMinX() + link.getMaxX()) / 2,
                      page->getFrame().origin.y + (link.getMinY() + link.getMaxY()) / 2);
    // All four taps reach the view before any frame runs, so they are handled in the same frame.
    for (int tap = 0; tap < 4; ++tap) {
        rig.view()->touchesBegan({{1, onLink}});
        rig.view()->touchesEnded({{1, onLink}});
    }
    ASSERT_TRUE(runFramesUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->page().title, std::string(kFirstAdName) + " - 详情");
    // Every request sent by now has reached the city.
    ASSERT_TRUE(lark::test::deliverQueuedHttpAnswers(rig.harness(), city.url("/queued/last")));
    EXPECT_EQ(city.requestsFor("/ad/1/more.html").size(), before + 1);

    // A tap in a later frame follows the new page's link.
    ASSERT_EQ(page->links().size(), 1u);
    const lark::Rect next = page->links()[0].area;
    const Vec2 onNext(page->getFrame().origin.x + (next.getMinX() + next.getMaxX()) / 2,
                      page->getFrame().origin.y + (next.getMinY() + next.getMaxY()) / 2);
    // The URL shown now is remembered, so the wait below ends only once a later tap has actually
    // led to another page.
    const std::string shown = page->currentURL();
    rig.view()->touchesBegan({{1, onNext}});
    rig.view()->touchesEnded({{1, onNext}});
    ASSERT_TRUE(runFramesUntil([&] { return !page->isLoading() && page->currentURL() != shown; }));
}

TEST_F(WayfenAdLayerTest, AnEmptyNameAndARefusedAddressLeaveAnEmptyPageThatStillLeaves) {
    // The refusal is printed to stdout, so stdout is captured while the page opens.
    testing::internal::CaptureStdout();
    WayfenAdLayer* layer = openFromVideoScreen(AdInfo{"", "file:///etc/passwd", 2});
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(log.find("file:///etc/passwd refused: only http and https"), std::string::npos) << log;
    auto* title = dynamic_cast<lark::Label*>(layer->getHeader()->getTitleBar()->getChildren().at(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "");
    LKWebPageView* page = layer->getWebView()->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    // A zero-width overlay means nothing was drawn for the refused address.
    EXPECT_EQ(page->overlay()->getPixelsWide(), 0) << "nothing is shown";
    EXPECT_TRUE(page->currentURL().empty());

    // A finger slid off the back arrow stays; a release on it leaves.
    const Vec2 arrow = backArrowMiddle(layer);
    lark::Scene* pageScene = rig.director()->getRunningScene();
    // The press is on the arrow, but the release is 300 points to the right, at y 600. A move is
    // sent, and the page has to stay on screen.
    touchAt(arrow, Vec2(arrow.x + 300, 600));
    rig.harness().frame();
    EXPECT_EQ(rig.director()->getRunningScene(), pageScene);
    touchAt(arrow, arrow);
    rig.harness().frame();
    EXPECT_EQ(rig.director()->getRunningScene(), mainScreen);
    EXPECT_EQ(rig.view()->getOverlays().size(), baseOverlays);
}

} // namespace
