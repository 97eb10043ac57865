#include "toolkit/XDrawNode.h"

#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "ToolkitFixture.h"
#include "net/XHttp.h"

#include "core/Console.h"
#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;
using vallorin::test::pngBytes;
using vallorin::test::runFramesFor;
using vallorin::test::runFramesUntil;

ScriptedResponse body(const std::string& bytes, int status = 200) {
    ScriptedResponse response;
    response.status = status;
    response.body = bytes;
    return response;
}

// Picture nodes against a picture server of the test's own, with a fresh
// writable folder (the picture cache) and bundle.
class XDrawNodeTest : public vallorin::test::SceneFixture {
public:
    void SetUp() override {
        // XHttp's addresses are fixed on its first use: the shared demo city first.
        ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        SceneFixture::SetUp();
        files()->setBundleFolder(bundle.path());
        harness.director()->getConsole()->setSendDebugMessages(true);
        ASSERT_TRUE(server.start()) << server.error();
    }
    void TearDown() override {
        vallorin::test::endHttpClient(harness);
        files()->setBundleFolder("");
        unsetenv("LARK_WRITABLE_DIR");
        server.stop();
    }

    static lark::FileUtilsLinux* files() {
        return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    }
    size_t requestsFor(const std::string& path) const {
        const auto all = server.requests();
        return size_t(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.path == path; }));
    }
    bool toasted(const std::string& text) {
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    XDrawNode* onStage(XDrawNode* node) {
        scene->addChild(node);
        return node;
    }

    lark::test::TempFolder writable;
    lark::test::TempFolder bundle;
    HttpTestServer server;
};

TEST_F(XDrawNodeTest, ACachedPictureShowsAtOnceWithoutARequest) {
    const std::string url = server.url("/cached.png");
    writable.write(XHttp::cachePathFor(url).substr(writable.path().size()), pngBytes(80, 40));
    XDrawNode* node = onStage(XDrawNode::create(url, true));
    EXPECT_TRUE(node->isLoaded());
    EXPECT_EQ(node->getContentSize(), lark::Size(80, 40));
    EXPECT_TRUE(node->getPendingUrl().empty());
    runFramesFor(harness, std::chrono::milliseconds(200));
    EXPECT_TRUE(server.requests().empty());

    // A resource picture comes from the bundle.
    bundle.write("local.png", pngBytes(30, 20));
    XDrawNode* local = XDrawNode::create("local.png", false);
    EXPECT_TRUE(local->isLoaded());
    EXPECT_EQ(local->getContentSize(), lark::Size(30, 20));

    XDrawNode* empty = XDrawNode::create();
    EXPECT_FALSE(empty->isLoaded());
    EXPECT_EQ(empty->getContentSize(), lark::Size::ZERO);
}

TEST_F(XDrawNodeTest, ADownloadIsSharedAndShownAtTheSizeAskedFor) {
    server.respond("/shared.png", body(pngBytes(50, 20)));
    const std::string url = server.url("/shared.png");
    XDrawNode* sized = XDrawNode::create(url, true);
    EXPECT_FALSE(sized->isLoaded());
    sized->setShowSize(lark::Size(200, 100));
    EXPECT_EQ(sized->getContentSize(), lark::Size(200, 100)) << "before loading: the content size";
    onStage(sized);
    XDrawNode* plain = onStage(XDrawNode::create(url, true));

    ASSERT_TRUE(runFramesUntil(harness, [&] { return sized->isLoaded() && plain->isLoaded(); }));
    EXPECT_EQ(requestsFor("/shared.png"), 1u) << "one request for two nodes";
    EXPECT_EQ(sized->getContentSize(), lark::Size(50, 20));
    EXPECT_FLOAT_EQ(sized->getScaleX(), 4.0f);
    EXPECT_FLOAT_EQ(sized->getScaleY(), 5.0f);
    EXPECT_FLOAT_EQ(plain->getScaleX(), 1.0f);
    EXPECT_TRUE(plain->getPendingUrl().empty() || plain->isLoaded());

    plain->setShowSize(lark::Size(100, 40));
    EXPECT_FLOAT_EQ(plain->getScaleX(), 2.0f) << "after loading: a scale";
    EXPECT_FLOAT_EQ(plain->getScaleY(), 2.0f);
    EXPECT_EQ(plain->getContentSize(), lark::Size(50, 20));

    // Loaded nodes ask for nothing when they enter again.
    plain->retain();
    plain->removeFromParent();
    scene->addChild(plain);
    plain->release();
    runFramesFor(harness, std::chrono::milliseconds(150));
    EXPECT_EQ(requestsFor("/shared.png"), 1u);
}

TEST_F(XDrawNodeTest, FailuresShowTheirToasts) {
    struct Case {
        const char* path;
        ScriptedResponse response;
        std::string toast; // empty: none
        bool loadedAfter;
    };
    const std::vector<Case> cases = {
        {"/empty.png", body(""), "image %s load Faild", false},
        {"/animated.gif", body(pngBytes(10, 10)), "load image %s faild", true},
        {"/broken.png", body("not a picture"), "load image %s faild", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.respond(c.path, c.response);
        const std::string url = server.url(c.path);
        std::string toast = c.toast;
        toast.replace(toast.find("%s"), 2, url);
        XDrawNode* node = onStage(XDrawNode::create(url, true));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return requestsFor(c.path) == 1; }));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !XHttp::getInstance()->isLoading(url); }));
        harness.frame();
        EXPECT_TRUE(toasted(toast));
        EXPECT_EQ(node->isLoaded(), c.loadedAfter);
        EXPECT_EQ(node->getContentSize(), lark::Size::ZERO);
        EXPECT_EQ(node->getTextureRect().size, lark::Size::ZERO) << "nothing is drawn";
    }
}

TEST_F(XDrawNodeTest, AfterAnEmptyReplyTheNodeKeepsWaitingAndAFailedDownloadChangesNothing) {
    server.respond("/later.png", body(""));
    const std::string url = server.url("/later.png");
    XDrawNode* node = onStage(XDrawNode::create(url, true));
    ASSERT_TRUE(runFramesUntil(harness, [&] { return toasted("image " + url + " load Faild"); }));
    EXPECT_EQ(node->getPendingUrl(), url);

    // Entering again asks again; this time the picture comes.
    server.respond("/later.png", body(pngBytes(16, 8)));
    node->retain();
    node->removeFromParent();
    scene->addChild(node);
    node->release();
    ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
    EXPECT_EQ(node->getContentSize(), lark::Size(16, 8));

    // An error status posts nothing: no toast, the node keeps its size and waits.
    server.respond("/missing.png", body("gone", 404));
    XDrawNode* missing = XDrawNode::create(server.url("/missing.png"), true);
    missing->setShowSize(lark::Size(60, 30));
    onStage(missing);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return requestsFor("/missing.png") == 1; }));
    ASSERT_TRUE(
        runFramesUntil(harness, [&] { return !XHttp::getInstance()->isLoading(missing->getPendingUrl()); }));
    harness.frame();
    EXPECT_FALSE(toasted("aild")) << "neither failure toast";
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getContentSize(), lark::Size(60, 30));
}

TEST_F(XDrawNodeTest, ChangingThePictureKeepsTheSizeOnScreen) {
    bundle.write("wide.png", pngBytes(100, 50));
    const std::string cachedUrl = server.url("/cached-wide.png");
    writable.write(XHttp::cachePathFor(cachedUrl).substr(writable.path().size()), pngBytes(400, 100));

    XDrawNode* node = onStage(XDrawNode::create("wide.png", false));
    node->changImg(cachedUrl);
    EXPECT_TRUE(node->isLoaded());
    EXPECT_EQ(node->getContentSize(), lark::Size(400, 100));
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.25f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.5f);
    EXPECT_TRUE(server.requests().empty());

    // Not cached: empty until it arrives; the caller's setShowSize keeps the size.
    server.respond("/fresh.png", body(pngBytes(50, 20)));
    XDrawNode* other = onStage(XDrawNode::create("wide.png", false));
    const lark::Size shown = other->getContentSize();
    other->changImg(server.url("/fresh.png"));
    EXPECT_FALSE(other->isLoaded());
    EXPECT_EQ(other->getTextureRect().size, lark::Size::ZERO);
    other->setShowSize(shown);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return other->isLoaded(); }));
    EXPECT_EQ(other->getContentSize(), lark::Size(50, 20));
    EXPECT_FLOAT_EQ(other->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(other->getScaleY(), 2.5f);
}

TEST_F(XDrawNodeTest, ANodeGoneBeforeItsPictureArrivesIsNotReached) {
    ScriptedResponse slow = body(pngBytes(8, 8));
    slow.delay = std::chrono::milliseconds(150);
    server.respond("/slow.png", slow);
    const std::string url = server.url("/slow.png");
    XDrawNode* node = onStage(XDrawNode::create(url, true));
    harness.frame();
    node->removeFromParent();
    harness.frame();
    // The download still lands in the cache; its event finds no listener of the node.
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !XHttp::getInstance()->isLoading(url); }));
    XDrawNode* later = XDrawNode::create(url, true);
    EXPECT_TRUE(later->isLoaded()) << "the picture was cached";
    // A name without a scheme is never fetched.
    XDrawNode* nameOnly = onStage(XDrawNode::create("nowhere.png", false));
    runFramesFor(harness, std::chrono::milliseconds(100));
    EXPECT_FALSE(nameOnly->isLoaded());
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
