// The rule presses follow, on a web page: a press whose page was replaced
// while it was held follows no link of the new page.
#include "ViewRig.h"
#include "core/Director.h"
#include "core/HttpClient.h"
#include "platform/LKWebPageView.h"
#include "scene/Scene.h"
#include "support/FrameWaits.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKWebPageView;
using lark::Rect;
using lark::Vec2;
using lark::test::HttpTestServer;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// Answers yes to every navigation and keeps the addresses asked about.
class AskedPages : public LKWebPageView::Delegate {
public:
    bool shouldStartLoad(LKWebPageView*, const std::string& url, LKWebPageView::NavigationType) override {
        asked.push_back(url);
        return true;
    }
    void didFinishLoad(LKWebPageView*) override {}
    void didFailLoad(LKWebPageView*, const std::string&, const std::string&) override {}
    bool askedFor(const std::string& end) const {
        for (const std::string& url : asked) {
            if (url.size() >= end.size() && url.compare(url.size() - end.size(), end.size(), end) == 0) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> asked;
};

// One link at the top of a page, to `href`.
std::string pageWithLink(const std::string& href) {
    return "<p><a href=\"" + href + "\">Link</a></p>";
}

ViewRigOptions phoneScreen() {
    ViewRigOptions options;
    options.width = 640;
    options.height = 1136;
    options.scale = 1;
    return options;
}

TEST(WebPagePress, APressHeldWhileItsPageIsReplacedFollowsNoLinkOfTheNewPage) {
    ViewRig rig(phoneScreen());
    ASSERT_TRUE(rig.valid());
    HttpTestServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.respond("/b.html", {200, "", {}, pageWithLink("followed-b.html")});
    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();

    struct Case {
        const char* name;
        // Runs after page A showed, before the press begins.
        std::function<void(LKWebPageView*)> beforePress;
        // Puts page B up while the press is held.
        std::function<void(LKWebPageView*)> whilePressed;
    };
    lark::Director* director = rig.director();
    const Case cases[] = {
        // Shown at once, as a page given as text (or one of the history
        // kept with its content) is.
        {"a page given as text", [](LKWebPageView*) {},
         [&](LKWebPageView* view) {
             view->loadHTMLString(pageWithLink("followed-b.html"), server.url("/"));
             rig.harness().frame();
         }},
        // Its load began before the press (a frame shows page A still, the
        // reply held back by a paused director), and ends during it.
        {"a page loaded from its server",
         [&](LKWebPageView* view) {
             view->loadRequest(server.url("/b.html"));
             director->pause();
             rig.harness().frame();
         },
         [&](LKWebPageView* view) {
             director->resume();
             ASSERT_TRUE(lark::test::runFramesUntil(rig.harness(), [view] { return !view->isLoading(); }));
             rig.harness().frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AskedPages asked;
        LKWebPageView* view = LKWebPageView::create();
        view->retain();
        view->setDelegate(&asked);
        view->addToView(rig.view());
        view->setFrame(Rect(0, 0, 640, 1136));
        view->loadHTMLString(pageWithLink("followed-a.html"), server.url("/"));
        rig.harness().frame();
        ASSERT_EQ(view->links().size(), 1u);
        const Rect link = view->links()[0].area;
        const Vec2 at((link.getMinX() + link.getMaxX()) / 2, (link.getMinY() + link.getMaxY()) / 2);

        c.beforePress(view);
        ASSERT_NE(view->links()[0].href.find("followed-a"), std::string::npos);
        rig.view()->touchesBegan({{1, at}});
        c.whilePressed(view);
        ASSERT_EQ(view->links().size(), 1u);
        ASSERT_NE(view->links()[0].href.find("followed-b"), std::string::npos);
        ASSERT_TRUE(view->links()[0].area.containsPoint(at));
        rig.view()->touchesEnded({{1, at}});

        EXPECT_FALSE(asked.askedFor("followed-b.html")) << "a link the press never began on was followed";
        EXPECT_FALSE(asked.askedFor("followed-a.html"));
        view->removeFromSuperview();
        view->setDelegate(nullptr);
        view->release();
    }
    scene->removeAllChildren();
    lark::network::HttpClient::destroyInstance();
    lark::test::endHttpThreads(rig.harness());
    server.stop();
}

} // namespace
