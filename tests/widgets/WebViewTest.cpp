/*
 * Tests the web view widget through its platform wrapper and page view: how a navigation question
 * is answered from the JavaScript interface scheme and the should-start callback, how page events
 * reach the widget's callbacks, how history, scale-to-fit and visibility follow the widget, how
 * base paths and URLs are built from a directory text, and what a clone or a copy keeps.
 * ProbeWebView exposes the widget's protected callback members and clone hooks so a test can set
 * them. wrapperOf reaches the wrapper through the widget's implementation, and ask builds the page
 * view and puts a question to its delegate as the page view itself would. Each test that touches a
 * widget keeps a DirectorHarness alive for its whole run.
 */
#include "widgets/WebView.h"

#include "core/RetainGuard.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKWebPageView.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebViewImpl.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::LKWebPageView;
using lark::UIWebViewWrapper;
using lark::experimental::ui::WebView;
using Navigation = LKWebPageView::NavigationType;

// A web view whose callbacks a test can set (the widget itself offers no setters).
class ProbeWebView : public WebView {
public:
    // Mirrors a create function: init, then autorelease, so the pool owns the view and the caller
    // must not release it; the result of init is not checked.
    static ProbeWebView* make() {
        auto* view = new ProbeWebView();
        view->init();
        view->autorelease();
        return view;
    }
    // These write the widget's protected callback members directly; a moved-from argument is left
    // empty.
    void setShouldStart(ShouldStartLoading callback) { _onShouldStartLoading = std::move(callback); }
    void setDidFinish(WebViewCallback callback) { _onDidFinishLoading = std::move(callback); }
    void setDidFail(WebViewCallback callback) { _onDidFailLoading = std::move(callback); }
    void setJS(WebViewCallback callback) { _onJSCallback = std::move(callback); }
    // Both reach protected widget hooks: clone makes a new instance, copyFrom copies the model's
    // special properties into this view.
    Widget* clone() { return createCloneInstance(); }
    void copyFrom(Widget* model) { copySpecialProperties(model); }
};

UIWebViewWrapper* wrapperOf(WebView* view) {
    return view->getImpl()->getWrapper();
}

// The wrapper's answer to the page view's question, as the page view asks it.
bool ask(UIWebViewWrapper* wrapper, const std::string& url) {
    // setupWebView comes first so that the page view and its delegate exist; every question uses
    // the LinkClicked navigation type.
    wrapper->setupWebView();
    LKWebPageView* page = wrapper->uiWebView();
    return page->getDelegate()->shouldStartLoad(page, url, Navigation::LinkClicked);
}

TEST(WebViewTest, NavigationQuestions) {
    enum class Callback { None, Allow, Deny };
    struct Case {
        const char* name;
        const char* jsScheme;
        Callback callback;
        const char* url;
        bool answer;
        bool jsCalled;
        bool callbackAsked;
    };
    // Each row gives the expected answer, whether the JS callback received the URL and whether the
    // should-start callback was asked. With an empty scheme no URL is treated as JS; the scheme
    // matches in any letter case; an empty URL is answered yes without asking.
    const Case cases[] = {
        {"no callback allows everything", "", Callback::None, "http://city.test/a.html", true, false, false},
        {"no scheme set: the JS-looking scheme loads as usual", "", Callback::None, "vallorin://go", true,
         false, false},
        {"the callback decides", "", Callback::Deny, "http://city.test/a.html", false, false, true},
        {"the callback allows", "", Callback::Allow, "https://city.test/", true, false, true},
        {"the JS scheme is refused and forwarded, the callback not asked", "vallorin", Callback::Allow,
         "vallorin://share?x=1", false, true, false},
        {"the JS scheme in another case is the same scheme", "vallorin", Callback::Allow, "VALLORIN://share",
         false, true, false},
        {"other schemes pass the JS check", "vallorin", Callback::Deny, "http://city.test/", false, false,
         true},
        {"an empty URL is never put to the callback", "", Callback::Deny, "", true, false, false},
    };
    lark::test::DirectorHarness harness;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row, so no callback or scheme carries over from an earlier one.
        ProbeWebView* view = ProbeWebView::make();
        std::vector<std::string> asked;
        std::vector<std::string> js;
        if (c.callback != Callback::None) {
            const bool allow = c.callback == Callback::Allow;
            view->setShouldStart([&asked, allow, view](WebView* sender, const std::string& url) {
                EXPECT_EQ(sender, view);
                asked.push_back(url);
                return allow;
            });
        }
        view->setJS([&js, view](WebView* sender, const std::string& url) {
            EXPECT_EQ(sender, view);
            js.push_back(url);
        });
        // Set on the wrapper rather than the widget, since the wrapper makes the decision.
        wrapperOf(view)->setJavascriptInterfaceScheme(c.jsScheme);
        EXPECT_EQ(ask(wrapperOf(view), c.url), c.answer);
        EXPECT_EQ(js, c.jsCalled ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(asked, c.callbackAsked ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
}

// Settings made before the first load are not remembered: after it the page view neither scales to
// fit nor is hidden, and only later calls take effect.
TEST(WebViewTest, ScaleToFitBeforeThePageViewExistsHasNoEffect) {
    lark::test::DirectorHarness harness;
    WebView* view = WebView::create();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->description(), "Widget");
    UIWebViewWrapper* wrapper = wrapperOf(view);
    view->setScalesPageToFit(true);
    view->setVisible(false);
    EXPECT_EQ(wrapper->uiWebView(), nullptr);
    EXPECT_FALSE(wrapper->canGoBack());

    // The first load makes the page view (a refused address fetches nothing).
    testing::internal::CaptureStdout();
    view->loadURL("ftp://city.test/page.html");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ftp://city.test/page.html refused: only http and https"), std::string::npos) << log;
    ASSERT_NE(wrapper->uiWebView(), nullptr);
    EXPECT_FALSE(wrapper->uiWebView()->scalesPageToFit());
    EXPECT_FALSE(wrapper->uiWebView()->isHidden());
    view->setScalesPageToFit(true);
    EXPECT_TRUE(wrapper->uiWebView()->scalesPageToFit());
    view->setVisible(false);
    EXPECT_TRUE(wrapper->uiWebView()->isHidden());
}

TEST(WebViewTest, PageEventsReachTheWidgetsCallbacks) {
    lark::test::DirectorHarness harness;
    ProbeWebView* view = ProbeWebView::make();
    std::vector<std::string> events;
    view->setDidFinish([&](WebView* sender, const std::string& url) {
        EXPECT_EQ(sender, view);
        events.push_back("finish " + url);
    });
    view->setDidFail([&](WebView* sender, const std::string& url) {
        EXPECT_EQ(sender, view);
        events.push_back("fail " + url);
    });
    UIWebViewWrapper* wrapper = wrapperOf(view);

    // HTML text before the page view exists: nothing.
    wrapper->loadHTMLString("<p>early</p>", "/pages");
    EXPECT_TRUE(events.empty());

    // A refused scheme fails with its address; an address that does not parse fails silently.
    view->loadURL("file:///etc/passwd");
    view->loadURL("");
    view->loadURL("http://city.test/a b.html");
    // Of the three loads, only the refused scheme reports a failure; the empty address and the one
    // with a bare space fail without an event.
    EXPECT_EQ(events, std::vector<std::string>{"fail file:///etc/passwd"});
    events.clear();

    // The base path becomes a file URL with its space escaped as %20 and one trailing slash.
    wrapper->loadHTMLString("<title>T</title><p>text</p><a href='next.html'>next</a>", "/pages/my ads");
    EXPECT_EQ(events, std::vector<std::string>{"finish file:///pages/my%20ads/"});
    LKWebPageView* page = wrapper->uiWebView();
    EXPECT_EQ(page->page().title, "T");
    EXPECT_FALSE(wrapper->canGoBack());

    wrapper->loadData("plain words", "text/plain", "utf-8", "/data");
    EXPECT_EQ(events.back(), "finish file:///data/");
    ASSERT_EQ(page->page().blocks.size(), 1u);
    EXPECT_EQ(page->page().blocks[0].text, "plain words");
    // Two content loads make one step of history to go back.
    EXPECT_TRUE(wrapper->canGoBack());

    // History over content loads: back, forward, reload.
    wrapper->goBack();
    EXPECT_EQ(events.back(), "finish file:///pages/my%20ads/");
    EXPECT_TRUE(wrapper->canGoForward());
    wrapper->goForward();
    EXPECT_EQ(events.back(), "finish file:///data/");
    EXPECT_FALSE(wrapper->canGoForward());
    // A reload finishes the current page again: exactly one more event.
    const size_t before = events.size();
    wrapper->reload();
    EXPECT_EQ(events.size(), before + 1);

    // The history keeps the newest pages only.
    for (size_t i = 0; i < LKWebPageView::kMaxHistory + 5; ++i) {
        wrapper->loadHTMLString("<p>x</p>", "/page" + std::to_string(i));
    }
    size_t backs = 0;
    while (wrapper->canGoBack()) {
        wrapper->goBack();
        ++backs;
    }
    EXPECT_EQ(backs, LKWebPageView::kMaxHistory - 1);
    EXPECT_EQ(page->currentURL(), "file:///page5/");

    // Without callbacks nothing is called.
    ProbeWebView* quiet = ProbeWebView::make();
    // No callbacks are set on this view, so a refused load and a finished load must pass without
    // calling empty functions.
    quiet->loadURL("javascript:alert(1)");
    wrapperOf(quiet)->loadHTMLString("<p>x</p>", "");
    EXPECT_EQ(wrapperOf(quiet)->uiWebView()->currentURL(), UIWebViewWrapper::baseURLFor(""));
}

// The page lies over the engine's picture: it shows while its widget is on
// the stage, and leaves with it, also while something still holds the widget.
TEST(WebViewTest, ThePageShowsOnlyWhileTheWidgetIsOnTheStage) {
    lark::test::DirectorHarness harness;
    lark::Scene* scene = lark::Scene::create();
    harness.director()->runWithScene(scene);
    harness.frame();
    WebView* view = WebView::create();
    ASSERT_NE(view, nullptr);
    scene->addChild(view);
    wrapperOf(view)->setupWebView();
    wrapperOf(view)->loadHTMLString("<p>page</p>", "/pages");
    LKWebPageView* page = wrapperOf(view)->uiWebView();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isHidden());

    // Keeps the view alive once removeFromParent drops the scene's hold, so it can be added back.
    const lark::RetainGuard held(view);
    view->removeFromParent();
    EXPECT_TRUE(page->isHidden()) << "off the stage";
    scene->addChild(view);
    EXPECT_FALSE(page->isHidden()) << "on the stage again";

    // Removing and re-adding an invisible widget must keep its page hidden; only setVisible(true)
    // shows it.
    view->setVisible(false);
    view->removeFromParent();
    scene->addChild(view);
    EXPECT_TRUE(page->isHidden()) << "an invisible widget's page stays hidden on the stage";
    view->setVisible(true);
    EXPECT_FALSE(page->isHidden());
}

TEST(WebViewTest, BaseURLs) {
    // The bundle folder comes from the Linux file utilities; on any other instance the cast yields
    // null and the test stops.
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    std::string resources = files->getBundleFolder();
    // The expected prefix for relative texts: the bundle folder without trailing slashes and with
    // each space written as %20.
    while (!resources.empty() && resources.back() == '/') {
        resources.pop_back();
    }
    std::string escaped;
    for (char c : resources) {
        escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    struct Case {
        std::string text;
        std::string path;
    };
    // Relative texts go under the bundle folder and absolute ones stay; every result ends in
    // exactly one slash, and "/" stays as it is.
    const Case cases[] = {
        {"pages", escaped + "/pages/"},
        {"my pages/ads", escaped + "/my%20pages/ads/"},
        {"", escaped + "/"},
        {"/srv/web", "/srv/web/"},
        {"/srv/my web/", "/srv/my%20web/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UIWebViewWrapper::basePathFor(c.text), c.path);
        EXPECT_EQ(UIWebViewWrapper::baseURLFor(c.text), "file://" + c.path);
    }
}

TEST(WebViewTest, ACloneHasTheCallbacksAndItsOwnPageView) {
    lark::test::DirectorHarness harness;
    ProbeWebView* model = ProbeWebView::make();
    int finished = 0;
    model->setDidFinish([&](WebView*, const std::string&) { ++finished; });
    model->setShouldStart([](WebView*, const std::string&) { return false; });
    // dynamic_cast checks that the clone is a WebView, not only a Widget.
    auto* clone = dynamic_cast<WebView*>(model->clone());
    ASSERT_NE(clone, nullptr);
    ProbeWebView* target = ProbeWebView::make();
    target->copyFrom(model);
    // The copy gets its own implementation, and so its own page view, while the copied
    // should-start callback still refuses every URL.
    EXPECT_NE(target->getImpl(), model->getImpl());
    EXPECT_FALSE(ask(wrapperOf(target), "http://city.test/"));
    wrapperOf(target)->loadHTMLString("<p>x</p>", "/x");
    // The copied should-start callback declined the load, so the copied finish callback, which
    // counts into this test's variable, did not run.
    EXPECT_EQ(finished, 0); // the load was declined
    target->setShouldStart(nullptr);
    wrapperOf(target)->loadHTMLString("<p>x</p>", "/x");
    EXPECT_EQ(finished, 1);
}

} // namespace
