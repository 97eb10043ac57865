// The web view widget on the platform view: its page follows the node, loads
// over HTTP, follows redirects and links after asking, and goes with the widget.
#include "widgets/WebView.h"

#include "ViewRig.h"
#include "core/HttpClient.h"
#include "platform/LKOverlayView.h"
#include "platform/LKWebPageView.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebViewImpl.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/FrameWaits.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKWebPageView;
using lark::Rect;
using lark::Size;
using lark::UIWebViewWrapper;
using lark::Vec2;
using lark::experimental::ui::WebView;
using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// Reaches the platform wrapper through the widget's implementation. Its uiWebView() stays null
// until the first frame after the widget joins a scene, as the first test checks.
UIWebViewWrapper* wrapperOf(WebView* view) {
    return view->getImpl()->getWrapper();
}

// Runs frames on the rig's harness until done returns true. The bool result is what every caller
// asserts on, so false means the condition never held while the helper ran.
bool runFramesUntil(ViewRig& rig, const std::function<bool()>& done) {
    return lark::test::runFramesUntil(rig.harness(), done);
}

::testing::AssertionResult frameNear(const Rect& actual, const Rect& expected) {
    // Each coordinate may differ by less than a thousandth of a point. This lets the "fractions
    // are kept" case compare 10.7 × 0.25 = 2.675 despite float rounding.
    const float tolerance = 1e-3f;
    if (std::abs(actual.origin.x - expected.origin.x) < tolerance &&
        std::abs(actual.origin.y - expected.origin.y) < tolerance &&
        std::abs(actual.size.width - expected.size.width) < tolerance &&
        std::abs(actual.size.height - expected.size.height) < tolerance) {
        return ::testing::AssertionSuccess();
    }
    // On a mismatch, only the actual frame is printed; the expected one is already in the
    // assertion's source.
    return ::testing::AssertionFailure() << "frame " << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << " x " << actual.size.height;
}

// The scale defaults to 1. The "two pixels a point" case sets 2 and expects the same frame as
// scale 1, so page frames are in points, not pixels.
ViewRigOptions screen(float width, float height, float scale = 1) {
    ViewRigOptions options;
    options.width = width;
    options.height = height;
    options.scale = scale;
    return options;
}

// What a web view's wrapper reports, recorded around its own forwarders.
struct Recorder {
    // Takes each forwarder the wrapper already has and installs a lambda that records the URL and
    // then calls the old one. A Recorder must therefore be built before the load it should see.
    explicit Recorder(WebView* view) {
        UIWebViewWrapper* wrapper = wrapperOf(view);
        auto shouldStart = wrapper->shouldStartLoading();
        wrapper->setShouldStartLoading([this, shouldStart](const std::string& url) {
            asked.push_back(url);
            // An empty decline never refuses. Otherwise any URL containing decline as a substring
            // gets false without reaching the original forwarder. For example, decline
            // "/elsewhere" refuses server.url("/elsewhere") but passes the first URL on.
            return decline.empty() || url.find(decline) == std::string::npos ? shouldStart(url) : false;
        });
        auto didFinish = wrapper->didFinishLoading();
        wrapper->setDidFinishLoading([this, didFinish](const std::string& url) {
            finished.push_back(url);
            didFinish(url);
        });
        auto didFail = wrapper->didFailLoading();
        wrapper->setDidFailLoading([this, didFail](const std::string& url) {
            failed.push_back(url);
            didFail(url);
        });
    }
    // Every URL the wrapper was asked about, in order, including redirect targets and links.
    std::vector<std::string> asked;
    std::vector<std::string> finished;
    std::vector<std::string> failed;
    // A substring of URLs to refuse; empty by default.
    std::string decline;
};

class WebViewPageTest : public ::testing::Test {
public:
    // The rig and server must be up before anything else. One frame is drawn with the scene
    // running before any test adds a web view.
    void SetUp() override {
        ASSERT_TRUE(rig.valid());
        ASSERT_TRUE(server.start()) << server.error();
        scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        rig.harness().frame();
    }
    // Widgets leave the scene first, then the shared HTTP client is destroyed and its threads
    // ended through the harness, and the server stops last.
    void TearDown() override {
        scene->removeAllChildren();
        lark::network::HttpClient::destroyInstance();
        lark::test::endHttpThreads(rig.harness());
        server.stop();
    }

    // With anchor and position at zero, the node's rectangle starts at the scene's origin. The
    // default 640 by 1064 on the 640 by 1136 screen leaves 72 points above the page, as in the
    // first frame case.
    WebView* addWebView(const Size& size = Size(640, 1064)) {
        WebView* view = WebView::create();
        view->setAnchorPoint(Vec2(0, 0));
        view->setContentSize(size);
        view->setPosition(Vec2(0, 0));
        scene->addChild(view);
        return view;
    }

    // Clicks at a point of the screen through the platform view's touches.
    void click(const Vec2& point) {
        rig.view()->touchesBegan({{1, point}});
        rig.view()->touchesEnded({{1, point}});
    }

    // Every fixture test runs on a 640 by 1136 screen at one pixel a point.
    ViewRig rig{screen(640, 1136)};
    HttpTestServer server;
    lark::Scene* scene = nullptr;
};

// The expected frames are top-down and scaled by screen width over 640. For example, the quarter
// case: the node spans 600 to 1020 from the bottom, so its top sits 1136 − 1020 = 116 from the
// top; 116 × 0.25 = 29, and 640 × 420 becomes 160 × 105. The centred case: 320 − 50 = 270 and 1136
// − 568 − 25 = 543.
TEST(WebViewFrameTest, TheFirstDrawPutsThePageOnTheNodesRectangleInFractionsOfPoints) {
    struct Case {
        const char* name;
        ViewRigOptions screen;
        Vec2 anchor;
        Vec2 position;
        Size size;
        Rect frame;
    };
    const Case cases[] = {
        {"under the title bar", screen(640, 1136), {0, 0}, {0, 0}, {640, 1064}, {0, 72, 640, 1064}},
        {"a quarter of the design size", screen(160, 284), {0, 0}, {0, 600}, {640, 420}, {0, 29, 160, 105}},
        {"two pixels a point", screen(160, 284, 2), {0, 0}, {0, 600}, {640, 420}, {0, 29, 160, 105}},
        {"anchored at its centre",
         screen(640, 1136),
         {0.5f, 0.5f},
         {320, 568},
         {100, 50},
         {270, 543, 100, 50}},
        {"fractions are kept",
         screen(160, 284),
         {0, 0},
         {10.7f, 20.3f},
         {33.3f, 44.4f},
         {2.675f, 267.825f, 8.325f, 11.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own rig, since the screen size and scale differ per case.
        ViewRig rig(c.screen);
        ASSERT_TRUE(rig.valid());
        lark::Scene* scene = lark::Scene::create();
        rig.director()->runWithScene(scene);
        WebView* view = WebView::create();
        view->setContentSize(c.size);
        view->setAnchorPoint(c.anchor);
        view->setPosition(c.position);
        scene->addChild(view);
        // No page exists before the first frame draws the widget.
        EXPECT_EQ(wrapperOf(view)->uiWebView(), nullptr);
        // Counts the overlays before the frame, so the check below proves exactly one overlay was
        // added for the page.
        const size_t overlays = rig.view()->getOverlays().size();
        rig.harness().frame();
        LKWebPageView* page = wrapperOf(view)->uiWebView();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(frameNear(page->getFrame(), c.frame));
        EXPECT_TRUE(frameNear(page->overlay()->getFrame(), c.frame));
        EXPECT_EQ(rig.view()->getOverlays().size(), overlays + 1);
        EXPECT_EQ(page->superview(), rig.view());
        // The widget is removed and a frame drawn while this case's rig still exists.
        scene->removeAllChildren();
        rig.harness().frame();
    }
}

TEST_F(WebViewPageTest, ThePageMovesOnlyWhenTheNodesTransformChanges) {
    WebView* view = addWebView(Size(320, 200));
    view->setPosition(Vec2(100, 100));
    rig.harness().frame();
    LKWebPageView* page = wrapperOf(view)->uiWebView();
    ASSERT_NE(page, nullptr);
    // 1136 − 100 − 200 = 836 from the top.
    const Rect first(100, 836, 320, 200);
    EXPECT_TRUE(frameNear(page->getFrame(), first));

    // Frames without a change of transform leave the page where it is, even
    // when something else moved it.
    const Rect elsewhere(1, 2, 3, 4);
    // Moves the page behind the widget's back. The two frames below must leave it there, proving
    // the page is only placed when the transform changes.
    page->setFrame(elsewhere);
    rig.harness().frame();
    rig.harness().frame();
    EXPECT_TRUE(frameNear(page->getFrame(), elsewhere));

    // 1136 − 300 − 200 = 636.
    view->setPosition(Vec2(0, 300));
    rig.harness().frame();
    EXPECT_TRUE(frameNear(page->getFrame(), Rect(0, 636, 320, 200)));

    // A parent's move is a change of the node's transform too.
    lark::Node* parent = lark::Layer::create();
    scene->addChild(parent);
    // The retain keeps the widget alive between leaving the scene and joining the new parent; the
    // release after hands ownership to the parent.
    view->retain();
    view->removeFromParent();
    parent->addChild(view);
    view->release();
    // Reparenting under a layer at the origin keeps the same world transform. Only the parent's
    // move below shifts the page to x = 20.
    rig.harness().frame();
    parent->setPosition(Vec2(20, 0));
    rig.harness().frame();
    EXPECT_TRUE(frameNear(page->getFrame(), Rect(20, 636, 320, 200)));
}

TEST_F(WebViewPageTest, DestroyingTheWidgetTakesThePageOffTheScreen) {
    const size_t overlays = rig.view()->getOverlays().size();
    WebView* view = addWebView();
    view->loadURL(server.url("/page.html"));
    rig.harness().frame();
    ASSERT_EQ(rig.view()->getOverlays().size(), overlays + 1);
    lark::LKOverlayView* overlay = wrapperOf(view)->uiWebView()->overlay();
    // The test's own hold keeps the overlay inspectable after the widget and page go.
    overlay->retain();
    scene->removeAllChildren();
    rig.harness().frame();
    EXPECT_EQ(rig.view()->getOverlays().size(), overlays);
    EXPECT_FALSE(rig.view()->getOverlays().contains(overlay));
    // A count of one means only the test's retain is left: nothing the widget owned still holds
    // the overlay.
    EXPECT_EQ(overlay->getReferenceCount(), 1u);
    overlay->release();
}

TEST_F(WebViewPageTest, LoadsFollowRedirectsAndLinksAfterAskingAndGoBack) {
    // /start answers with a redirect, so the wrapper is asked twice but told of one finish, for
    // the final URL.
    server.respond("/start", {302, "", {{"Location", "/page.html"}}, ""});
    server.respond("/page.html",
                   {200,
                    "",
                    {{"Content-Type", "text/html; charset=utf-8"}},
                    "<html><head><title>First page</title></head><body><h1>清河</h1>"
                    "<p>Some text.</p><p><a href=\"second.html\">Second page</a></p></body></html>"});
    server.respond("/second.html", {200, "", {}, "<title>Second</title><p>Here.</p>"});
    WebView* view = addWebView();
    Recorder recorder(view);
    view->loadURL(server.url("/start"));
    // Set after the load has begun; the page view still reports it below.
    view->setScalesPageToFit(true);
    ASSERT_TRUE(runFramesUntil(rig, [&] { return !recorder.finished.empty(); }));
    EXPECT_EQ(recorder.asked, (std::vector<std::string>{server.url("/start"), server.url("/page.html")}));
    EXPECT_EQ(recorder.finished, std::vector<std::string>{server.url("/page.html")});
    LKWebPageView* page = wrapperOf(view)->uiWebView();
    EXPECT_TRUE(page->scalesPageToFit());
    EXPECT_EQ(page->page().title, "First page");
    // At one pixel a point the overlay's pixels equal the 640 by 1064 node.
    EXPECT_EQ(page->overlay()->getPixelsWide(), 640);
    EXPECT_EQ(page->overlay()->getPixelsHigh(), 1064);
    ASSERT_EQ(page->links().size(), 1u);

    // The page covers the engine's frame from the title bar down.
    const lark::test::PixelImage shown = rig.drawAndCapture();
    EXPECT_TRUE(lark::test::pixelNear(shown, 630, 10, {255, 255, 255, 255}, 2, "web-view-page"));

    // A click beside the link does nothing; on the link it loads the second page.
    const Rect link = page->links()[0].area;
    // One point right of the link's right edge, at its vertical middle. Asked stays at two, so a
    // miss starts no navigation.
    click(Vec2(page->getFrame().origin.x + link.getMaxX() + 1,
               page->getFrame().origin.y + (link.getMinY() + link.getMaxY()) / 2));
    rig.harness().frame();
    EXPECT_EQ(recorder.asked.size(), 2u);
    click(Vec2(page->getFrame().origin.x + (link.getMinX() + link.getMaxX()) / 2,
               page->getFrame().origin.y + (link.getMinY() + link.getMaxY()) / 2));
    // Waits for the second finish, because the click only starts the load.
    ASSERT_TRUE(runFramesUntil(rig, [&] { return recorder.finished.size() == 2; }));
    EXPECT_EQ(recorder.asked.back(), server.url("/second.html"));
    EXPECT_EQ(recorder.finished.back(), server.url("/second.html"));
    EXPECT_EQ(page->page().title, "Second");
    EXPECT_TRUE(page->links().empty());

    // Back goes to the page after the redirect, asking first.
    wrapperOf(view)->goBack();
    ASSERT_TRUE(runFramesUntil(rig, [&] { return recorder.finished.size() == 3; }));
    EXPECT_EQ(recorder.asked.back(), server.url("/page.html"));
    EXPECT_EQ(recorder.finished.back(), server.url("/page.html"));
    EXPECT_TRUE(wrapperOf(view)->canGoForward());
    EXPECT_TRUE(recorder.failed.empty());
}

TEST_F(WebViewPageTest, StopDropsTheLoadAndReloadFetchesAgainAfterAsking) {
    ScriptedResponse slow{200, "", {}, "<title>Slow</title>"};
    // The 300 ms delay keeps the request outstanding while the stop happens.
    slow.delay = std::chrono::milliseconds(300);
    server.respond("/slow.html", slow);
    server.respond("/page.html", {200, "", {}, "<title>Page</title>"});
    WebView* view = addWebView();
    Recorder recorder(view);
    UIWebViewWrapper* wrapper = wrapperOf(view);
    view->loadURL(server.url("/slow.html"));
    // Loading begins within loadURL itself, before any frame.
    EXPECT_TRUE(wrapper->uiWebView()->isLoading());
    wrapper->stopLoading();
    EXPECT_FALSE(wrapper->uiWebView()->isLoading());
    // Confirms the stopped request did reach the server, so its answer does come back later and
    // must be ignored.
    ASSERT_TRUE(server.waitForRequests(1));
    // The slow answer has been handed to the view once an answer queued after it has come.
    ASSERT_TRUE(lark::test::deliverQueuedHttpAnswers(rig.harness(), server.url("/after-the-stop")));
    EXPECT_TRUE(recorder.finished.empty());
    EXPECT_TRUE(recorder.failed.empty());
    // The stopped load leaves no current URL, and no finish or failure is reported for it.
    EXPECT_TRUE(wrapper->uiWebView()->currentURL().empty());

    view->loadURL(server.url("/page.html"));
    ASSERT_TRUE(runFramesUntil(rig, [&] { return recorder.finished.size() == 1; }));
    // Counts requests so the reload is shown to fetch again rather than reuse the earlier answer.
    const size_t requests = server.requests().size();
    wrapper->reload();
    ASSERT_TRUE(runFramesUntil(rig, [&] { return recorder.finished.size() == 2; }));
    EXPECT_EQ(server.requests().size(), requests + 1);
    // The stopped load was still asked about first. The reload asks again for the same URL.
    EXPECT_EQ(recorder.asked, (std::vector<std::string>{server.url("/slow.html"), server.url("/page.html"),
                                                        server.url("/page.html")}));
    EXPECT_FALSE(wrapper->canGoBack()) << "a reload adds no page to the history";
}

TEST_F(WebViewPageTest, ALoadWhoseClientWentAwayIsAskedAgainOnceThenFails) {
    server.respond("/page.html", {200, "", {}, "<title>Page</title>"});
    // With one drop the retry succeeds; with two the retry also goes unanswered and the load
    // fails.
    for (int drops : {1, 2}) {
        SCOPED_TRACE(drops);
        WebView* view = addWebView();
        Recorder recorder(view);
        std::string log;
        // Stdout is captured so the log line about asking again can be checked.
        testing::internal::CaptureStdout();
        view->loadURL(server.url("/page.html"));
        // The client goes (as when a screen that used it is destroyed) before answering: its
        // transfer ends unanswered, whether or not it reached the server.
        lark::network::HttpClient::destroyInstance();
        if (drops == 2) {
            // Once the view has asked again, that client goes too.
            const bool askedAgain = runFramesUntil(rig, [&] {
                // GetCapturedStdout ends the capture, so each poll appends what was printed and
                // starts a new capture.
                log += testing::internal::GetCapturedStdout();
                testing::internal::CaptureStdout();
                return log.find("went unanswered; asking again") != std::string::npos;
            });
            // Destroys the client the retry was using, whether or not the message was seen.
            lark::network::HttpClient::destroyInstance();
            if (!askedAgain) {
                // The capture is ended before failing so stdout is not left captured.
                log += testing::internal::GetCapturedStdout();
                FAIL() << "the view did not ask again:\n" << log;
            }
        }
        const bool settled =
            runFramesUntil(rig, [&] { return !recorder.finished.empty() || !recorder.failed.empty(); });
        log += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(settled);
        EXPECT_NE(log.find("went unanswered; asking again"), std::string::npos) << log;
        if (drops == 1) {
            EXPECT_EQ(recorder.finished, std::vector<std::string>{server.url("/page.html")});
        } else {
            EXPECT_EQ(recorder.failed, std::vector<std::string>{server.url("/page.html")});
        }
        EXPECT_FALSE(wrapperOf(view)->uiWebView()->isLoading());
        // Takes this round's view off the scene before the next round adds a new one.
        view->removeFromParent();
    }
}

TEST_F(WebViewPageTest, FailuresRefusalsAndHostilePages) {
    std::string deep = "<title>Deep</title>";
    // 100000 rounds give 200000 opening tags, none of them closed.
    for (int i = 0; i < 100000; ++i) {
        deep += "<div><b>";
    }
    deep += "bottom";
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::string decline;
        bool finishes;
        // A value containing ':' is used as a whole URL; otherwise it is a server path resolved
        // through server.url.
        std::string failingPath; ///< a path of the server, or a whole URL with a scheme
        std::string logged;
    };
    const Case cases[] = {
        {"a redirect to a file",
         {302, "", {{"Location", "file:///etc/passwd"}}, ""},
         "",
         false,
         "file:///etc/passwd",
         "file:///etc/passwd refused: only http and https"},
        {"a redirect declined",
         {301, "", {{"Location", "/elsewhere"}}, ""},
         "/elsewhere",
         false,
         "",
         "declined"},
        {"a page over the client's limit",
         {200, "", {{"Content-Length", "100000000"}}, "", {}, false, true},
         "",
         false,
         "/case",
         "failed: response body larger than 64 MiB"},
        {"a dropped connection", {200, "", {}, "", {}, true}, "", false, "/case", "failed"},
        {"endless redirects",
         {302, "", {{"Location", "/case"}}, ""},
         "",
         false,
         "/case",
         "more than 16 redirects"},
        {"a missing page finishes, empty", {404, "", {}, "gone"}, "", true, "", ""},
        {"a picture is not shown",
         {200, "", {{"Content-Type", "image/png"}}, "\x89PNG"},
         "",
         true,
         "",
         "which the page view does not show"},
        {"deep nesting that never closes", {200, "", {}, deep}, "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the answer for /case before its own load.
        server.respond("/case", c.response);
        WebView* view = addWebView();
        Recorder recorder(view);
        recorder.decline = c.decline;
        testing::internal::CaptureStdout();
        view->loadURL(server.url("/case"));
        // Settles on a finish or a failure, or, for a declining case, on the second question.
        const bool settled = runFramesUntil(rig, [&] {
            return !recorder.finished.empty() || !recorder.failed.empty() ||
                   (!c.decline.empty() && recorder.asked.size() == 2);
        });
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(settled);
        LKWebPageView* page = wrapperOf(view)->uiWebView();
        EXPECT_FALSE(page->isLoading());
        // Exactly one finish when the case finishes, otherwise none.
        EXPECT_EQ(recorder.finished.size(), c.finishes ? 1u : 0u);
        if (c.failingPath.empty()) {
            EXPECT_TRUE(recorder.failed.empty());
        } else {
            const std::string failing =
                c.failingPath.find(':') == std::string::npos ? server.url(c.failingPath) : c.failingPath;
            EXPECT_EQ(recorder.failed, std::vector<std::string>{failing});
        }
        if (!c.logged.empty()) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        view->removeFromParent();
    }
    // What the deep page showed.
    server.respond("/case", {200, "", {}, deep});
    // The deep page is loaded once more, outside the loop, to check that its title was still read
    // despite the nesting.
    WebView* view = addWebView();
    Recorder recorder(view);
    view->loadURL(server.url("/case"));
    ASSERT_TRUE(runFramesUntil(rig, [&] { return !recorder.finished.empty(); }));
    EXPECT_EQ(wrapperOf(view)->uiWebView()->page().title, "Deep");
}

// The page view's calls out to its delegate. ---------------------------------

// What a delegate of the page view throws.
struct Thrown {};

// The part of an address after its host: "/page.html".
std::string pathOf(const std::string& url) {
    const size_t host = url.find("//");
    const size_t path = host == std::string::npos ? std::string::npos : url.find('/', host + 2);
    return path == std::string::npos ? url : url.substr(path);
}

// A page view's delegate that answers yes, journals what it is asked and
// told (by path), and runs the case's hooks.
class PageDelegate : public LKWebPageView::Delegate {
public:
    // Journals every question and answers yes unless onAsked is set. The navigation type is
    // ignored.
    bool shouldStartLoad(LKWebPageView* view, const std::string& url,
                         LKWebPageView::NavigationType) override {
        journal.push_back("asked " + pathOf(url));
        return onAsked ? onAsked(view, url) : true;
    }
    void didFinishLoad(LKWebPageView* view) override {
        // No URL is passed on finishing, so the journal uses the view's current URL.
        journal.push_back("finished " + pathOf(view->currentURL()));
        if (onFinished) {
            onFinished();
        }
    }
    // The URL comes from the call; the error text is ignored.
    void didFailLoad(LKWebPageView*, const std::string& url, const std::string&) override {
        journal.push_back("failed " + pathOf(url));
        if (onFailed) {
            onFailed();
        }
    }
    std::function<bool(LKWebPageView*, const std::string&)> onAsked;
    std::function<void()> onFinished;
    std::function<void()> onFailed;
    std::vector<std::string> journal;
};

// A page view of its own, held by the test alone (the pool has let go of it).
LKWebPageView* heldPageView(ViewRig& rig, PageDelegate* delegate) {
    // The retain plus one frame leaves the test's retain as the view's only hold. The caller must
    // release it.
    LKWebPageView* view = LKWebPageView::create();
    view->retain();
    view->setDelegate(delegate);
    rig.harness().frame();
    return view;
}

// While the delegate is asked whether a navigation may start, it starts
// another, or lets go of the view: the one asked for goes no further (it
// fetches nothing), and the other stands.
TEST_F(WebViewPageTest, ANavigationGivesWayToWhatItsQuestionStartedOrEnded) {
    // /start redirects to /a.html, so one case's hook runs on a redirect's question rather than a
    // fresh load's.
    server.respond("/start", {302, "", {{"Location", "/a.html"}}, ""});
    server.respond("/a.html", {200, "", {}, "<title>A</title>"});
    server.respond("/b.html", {200, "", {}, "<title>B</title>"});
    using Asked = std::function<bool(WebViewPageTest&, LKWebPageView*, const std::string&)>;
    struct Case {
        const char* name;
        const char* load;
        Asked asked; // when asked for /a.html
        std::vector<std::string> journal;
        std::vector<std::string> fetched;
        bool letsGo = false;
    };
    const Case cases[] = {
        {"a load that starts another",
         "/a.html",
         [](WebViewPageTest& test, LKWebPageView* view, const std::string&) {
             view->loadRequest(test.server.url("/b.html"));
             return true;
         },
         {"asked /a.html", "asked /b.html", "finished /b.html"},
         {"/b.html"}},
        {"a load that shows a text instead",
         "/a.html",
         [](WebViewPageTest& test, LKWebPageView* view, const std::string&) {
             view->loadHTMLString("<title>Own</title>", test.server.url("/own/"));
             return true;
         },
         {"asked /a.html", "asked /own/", "finished /own/"},
         {}},
        {"a redirect whose question starts another load",
         "/start",
         [](WebViewPageTest& test, LKWebPageView* view, const std::string&) {
             view->loadRequest(test.server.url("/b.html"));
             return true;
         },
         {"asked /start", "asked /a.html", "asked /b.html", "finished /b.html"},
         {"/start", "/b.html"}},
        {"a load whose question lets go of the view",
         "/a.html",
         [](WebViewPageTest&, LKWebPageView* view, const std::string&) {
             view->setDelegate(nullptr); // as its owner does when it goes
             view->release();
             return true;
         },
         {"asked /a.html"},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.requests().size();
        PageDelegate delegate;
        LKWebPageView* view = heldPageView(rig, &delegate);
        // Only the question about /a.html reaches the case's hook; every other URL is answered
        // yes. The lambda holds c and this by reference within this iteration.
        delegate.onAsked = [&](LKWebPageView* asked, const std::string& url) {
            return pathOf(url) != "/a.html" || c.asked(*this, asked, url);
        };
        view->loadRequest(server.url(c.load));
        // The case finishes when its journal's last entry starts with "finished"; rfind at
        // position 0 tests the prefix.
        const bool finishes = c.journal.back().rfind("finished", 0) == 0;
        if (finishes) {
            ASSERT_TRUE(runFramesUntil(rig, [&] { return delegate.journal.size() == c.journal.size(); }));
        }
        // Whatever was fetched has been answered by now.
        ASSERT_TRUE(lark::test::deliverQueuedHttpAnswers(rig.harness(), server.url("/marker")));
        EXPECT_EQ(delegate.journal, c.journal);
        std::vector<std::string> fetched;
        const std::vector<lark::test::RecordedRequest> requests = server.requests();
        for (size_t i = before; i < requests.size(); ++i) {
            // The marker is filtered out so only the case's own fetches are compared.
            if (requests[i].path != "/marker") {
                fetched.push_back(requests[i].path);
            }
        }
        EXPECT_EQ(fetched, c.fetched);
        // In the letting-go case, the hook already released the view, so the test neither touches
        // nor releases it again.
        if (!c.letsGo) {
            EXPECT_FALSE(view->isLoading());
            view->release();
        }
    }
}

// A delegate that throws from each call out of the page view leaves the view
// held as before and loading nothing, and the exception comes out where the
// call began.
TEST_F(WebViewPageTest, ADelegateThatThrowsLeavesThePageViewHeldAsBefore) {
    server.respond("/page.html", {200, "", {}, "<title>Page</title>"});
    server.respond("/moved", {302, "", {{"Location", "/page.html"}}, ""});
    // Never true, so frames run until the delegate's throw leaves runFramesUntil, which
    // EXPECT_THROW catches.
    const auto never = [] { return false; };
    struct Case {
        const char* name;
        std::function<void(WebViewPageTest&, LKWebPageView*, PageDelegate&)> provoke;
    };
    const Case cases[] = {
        {"asked for a load",
         [](WebViewPageTest& test, LKWebPageView* view, PageDelegate& delegate) {
             // The question comes within loadRequest itself, so the throw leaves that call.
             delegate.onAsked = [](LKWebPageView*, const std::string&) -> bool { throw Thrown(); };
             EXPECT_THROW(view->loadRequest(test.server.url("/page.html")), Thrown);
         }},
        {"told a load finished",
         [never](WebViewPageTest& test, LKWebPageView* view, PageDelegate& delegate) {
             delegate.onFinished = [] { throw Thrown(); };
             view->loadRequest(test.server.url("/page.html"));
             EXPECT_THROW(runFramesUntil(test.rig, never), Thrown);
         }},
        {"told a load failed that went unanswered twice",
         [never](WebViewPageTest& test, LKWebPageView* view, PageDelegate& delegate) {
             delegate.onFailed = [] { throw Thrown(); };
             std::string log;
             testing::internal::CaptureStdout();
             view->loadRequest(test.server.url("/page.html"));
             // Its client goes before answering, and once more when it has asked again.
             lark::network::HttpClient::destroyInstance();
             const bool askedAgain = runFramesUntil(test.rig, [&] {
                 log += testing::internal::GetCapturedStdout();
                 testing::internal::CaptureStdout();
                 return log.find("went unanswered; asking again") != std::string::npos;
             });
             lark::network::HttpClient::destroyInstance();
             log += testing::internal::GetCapturedStdout();
             ASSERT_TRUE(askedAgain) << log;
             EXPECT_THROW(runFramesUntil(test.rig, never), Thrown);
         }},
        {"asked for a redirect",
         [never](WebViewPageTest& test, LKWebPageView* view, PageDelegate& delegate) {
             // Only the redirect's target throws. The first question, for /moved, is answered yes.
             delegate.onAsked = [](LKWebPageView*, const std::string& url) -> bool {
                 if (pathOf(url) == "/page.html") {
                     throw Thrown();
                 }
                 return true;
             };
             view->loadRequest(test.server.url("/moved"));
             EXPECT_THROW(runFramesUntil(test.rig, never), Thrown);
         }},
        {"asked for a link tapped",
         [](WebViewPageTest& test, LKWebPageView* view, PageDelegate& delegate) {
             // The view joins the platform view with a full-screen frame so the touches reach it.
             view->addToView(test.rig.view());
             view->setFrame(Rect(0, 0, 640, 1136));
             view->loadHTMLString("<p><a href=\"next.html\">Next</a></p>", test.server.url("/"));
             // Links from an HTML string are known at once, with no frame needed.
             ASSERT_EQ(view->links().size(), 1u);
             // The page shows before it is tapped.
             test.rig.harness().frame();
             // Set only now, because loadHTMLString asked the delegate too and must not throw.
             delegate.onAsked = [](LKWebPageView*, const std::string&) -> bool { throw Thrown(); };
             const Rect link = view->links()[0].area;
             const Vec2 at((link.getMinX() + link.getMaxX()) / 2, (link.getMinY() + link.getMaxY()) / 2);
             test.rig.view()->touchesBegan({{1, at}});
             EXPECT_THROW(test.rig.view()->touchesEnded({{1, at}}), Thrown);
             // Taken off the platform view before the loop releases it.
             view->removeFromSuperview();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDelegate delegate;
        LKWebPageView* view = heldPageView(rig, &delegate);
        // Recorded before provoking the throw, so any hold the throw left behind or dropped would
        // show in the comparison.
        const uint32_t held = view->getReferenceCount();
        c.provoke(*this, view, delegate);
        EXPECT_EQ(view->getReferenceCount(), held);
        // Whatever the throw cut short, the load is over.
        EXPECT_FALSE(view->isLoading());
        // The delegate is a local of this iteration, so it is cleared before the view is released.
        view->setDelegate(nullptr);
        view->release();
    }
}

} // namespace
