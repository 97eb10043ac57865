#include "toolkit/XDrawNode.h"

#include "ChildProcess.h"
#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "ToolkitFixture.h"
#include "net/XHttp.h"
#include "net/XHttpReplyEvent.h"

#include "ViewRig.h"
#include "core/Console.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "platform/FileSizeLimitSignal.h"
#include "platform/FileUtilsLinux.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "support/HttpTestServer.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;
using vallorin::test::deliverQueuedReplies;
using vallorin::test::pngBytes;
using vallorin::test::runFramesUntil;

/// Writes a PNG of width x height pixels, the left half red and the right
/// half blue, to the path.
bool writeHalves(const std::string& path, int width, int height) {
    const size_t row = size_t(width) * 4;
    std::vector<unsigned char> pixels(row * size_t(height));
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        unsigned char* p = &pixels[size_t(x) * 4];
        p[0] = left ? 255 : 0;
        p[1] = 0;
        p[2] = left ? 0 : 255;
        p[3] = 255;
    }
    for (int y = 1; y < height; ++y) {
        std::memcpy(&pixels[row * size_t(y)], pixels.data(), row);
    }
    const lark::test::TempFolder folder;
    const std::string png = folder.path() + "halves.png";
    auto* image = new lark::Image();
    const bool written =
        image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), width, height, 8, false) &&
        image->writeToFile(png, false);
    image->release();
    return written && std::rename(png.c_str(), path.c_str()) == 0;
}

// A GIF of one pixel, by the format's own layout: signature, screen
// descriptor, image descriptor, two bytes of LZW data and the trailer.
std::string gifBytes() {
    const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0,    0, 0, 0x2C, 0,
                                   0,   0,   0,   1,   0,   1,   0, 0, 2, 2, 0x44, 1, 0, 0x3B};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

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
    // The log lines of the toasts shown since the console's lines were last taken.
    std::vector<std::string> toastLines() {
        std::vector<std::string> lines;
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            if (line.rfind("toast: ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    XDrawNode* onStage(XDrawNode* node) {
        scene->addChild(node);
        return node;
    }

    lark::test::TempFolder writable;
    lark::test::TempFolder bundle;
    HttpTestServer server;
};

TEST_F(XDrawNodeTest, ACachedPictureIsDecodedOnEntryWithoutARequest) {
    const std::string url = server.url("/cached.png");
    writable.write(XHttp::cachePathFor(url).substr(writable.path().size()), pngBytes(80, 40));
    XDrawNode* node = XDrawNode::create(url, true);
    EXPECT_FALSE(node->isDecoding()) << "nothing is decoded before the node enters";
    onStage(node);
    EXPECT_TRUE(node->isDecoding());
    EXPECT_FALSE(node->isLoaded());
    EXPECT_EQ(node->getTextureRect().size, lark::Size::ZERO) << "nothing is drawn meanwhile";
    ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
    EXPECT_EQ(node->getContentSize(), lark::Size(80, 40));
    EXPECT_TRUE(node->getPendingUrl().empty());
    // Picture requests go through the HTTP client's queue: one made for the node would
    // have reached the server before this reply.
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_TRUE(server.requests().empty());

    // A resource picture comes from the bundle.
    bundle.write("local.png", pngBytes(30, 20));
    XDrawNode* local = XDrawNode::create("local.png", false);
    EXPECT_TRUE(local->isLoaded());
    EXPECT_EQ(local->getContentSize(), lark::Size(30, 20));

    XDrawNode* empty = XDrawNode::create();
    EXPECT_FALSE(empty->isLoaded());
    EXPECT_EQ(empty->getContentSize(), lark::Size::ZERO);

    // A resource picture that is missing is said missing, by its name.
    harness.director()->getConsole()->takeDebugMessages();
    XDrawNode* missing = XDrawNode::create("qu.png", false);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_TRUE(toasted("XDrawNode: cannot load \"qu.png\": no such picture among the resources"));

    // A cached file that cannot be decoded is fetched again, without a toast.
    server.respond("/spoilt.png", body(pngBytes(12, 6)));
    const std::string spoilt = server.url("/spoilt.png");
    writable.write(XHttp::cachePathFor(spoilt).substr(writable.path().size()), "not a picture");
    XDrawNode* fetched = onStage(XDrawNode::create(spoilt, true));
    ASSERT_TRUE(runFramesUntil(harness, [&] { return fetched->isLoaded(); }));
    EXPECT_EQ(fetched->getContentSize(), lark::Size(12, 6));
    EXPECT_EQ(requestsFor("/spoilt.png"), 1u);
    EXPECT_FALSE(toasted("faild"));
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
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(requestsFor("/shared.png"), 1u);
}

// Each failure shows its toast. A picture's address comes from a server's
// list, of any length: the toast's log line stays one line of bounded length.
TEST_F(XDrawNodeTest, FailuresShowTheirToasts) {
    const std::string longName = "/" + std::string(300, 'p');
    struct Case {
        std::string path;
        ScriptedResponse response;
        std::string toast; // empty: none
        bool loadedAfter;
    };
    const std::vector<Case> cases = {
        {"/empty.png", body(""), "image %s load Faild", false},
        {"/animated.png", body(gifBytes()), "load image %s faild", true},
        {"/broken.png", body("not a picture"), "load image %s faild", true},
        {longName + "-empty.png", body(""), "image %s load Faild", false},
        {longName + "-broken.png", body("not a picture"), "load image %s faild", true},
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
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !node->isDecoding(); }));
        const std::vector<std::string> lines = toastLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front(), "toast: " + lark::shownInLog(toast) + "\n");
        EXPECT_EQ(std::count(lines.front().begin(), lines.front().end(), '\n'), 1);
        EXPECT_LT(lines.front().size(), lark::kShownInLogLimit + 120);
        EXPECT_EQ(node->isLoaded(), c.loadedAfter);
        EXPECT_EQ(node->getContentSize(), lark::Size::ZERO);
        EXPECT_EQ(node->getTextureRect().size, lark::Size::ZERO) << "nothing is drawn";
    }
}

// A GIF is told by its bytes: a PNG whose address mentions ".gif" (in its
// name or its query) is shown, and a GIF under any name is refused with the
// failure toast, downloaded or found in the picture cache.
TEST_F(XDrawNodeTest, AGifIsToldByItsBytesNotByItsAddress) {
    struct Case {
        const char* path;
        const char* query;
        std::string bytes;
        bool cachedFirst; ///< the picture cache holds the bytes before the node is made
        bool shown;
    };
    const Case cases[] = {
        {"/ad.png", "?was=old.gif", pngBytes(14, 7), false, true},
        {"/animated.gif", "", pngBytes(14, 7), false, true},
        {"/cached.gif.png", "", pngBytes(14, 7), true, true},
        {"/plain.png", "", gifBytes(), false, false},
        {"/kept.png", "?v=2", gifBytes(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + c.query);
        server.respond(c.path, body(c.bytes));
        const std::string url = server.url(c.path) + c.query;
        if (c.cachedFirst) {
            writable.write(XHttp::cachePathFor(url).substr(writable.path().size()), c.bytes);
        }
        XDrawNode* node = onStage(XDrawNode::create(url, true));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
        ASSERT_TRUE(deliverQueuedReplies(harness));
        EXPECT_EQ(node->getContentSize(), c.shown ? lark::Size(14, 7) : lark::Size::ZERO);
        EXPECT_EQ(toasted("load image " + url + " faild"), !c.shown);
        // A PNG in the cache is shown from it; a GIF there is fetched again, and refused.
        EXPECT_EQ(requestsFor(c.path), c.cachedFirst && c.shown ? 0u : 1u);
        node->removeFromParent();
    }
}

// Addresses that differ only where the picture cache's names once made them
// alike ("/" and "_", ":" and "/") have pictures of their own: the second is
// fetched and shown, never the first's from the cache.
TEST_F(XDrawNodeTest, EachAddressHasItsOwnPictureInTheCache) {
    const std::pair<const char*, const char*> pairs[] = {
        {"/ads/2024/01.png", "/ads/2024_01.png"},
        {"/x/a_b.png", "/x/a/b.png"},
        {"/c:d.png", "/c/d.png"},
    };
    int size = 10;
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(first) + " and " + second);
        std::vector<XDrawNode*> nodes;
        std::vector<int> sizes;
        for (const char* path : {first, second}) {
            ++size;
            server.respond(path, body(pngBytes(size, size)));
            sizes.push_back(size);
            nodes.push_back(onStage(XDrawNode::create(server.url(path), true)));
            ASSERT_TRUE(runFramesUntil(harness, [&] { return nodes.back()->isLoaded(); }));
            EXPECT_EQ(requestsFor(path), 1u) << path << " was not fetched";
        }
        EXPECT_EQ(nodes[0]->getContentSize(), lark::Size(float(sizes[0]), float(sizes[0])));
        EXPECT_EQ(nodes[1]->getContentSize(), lark::Size(float(sizes[1]), float(sizes[1])))
            << "the second address shows the first one's picture";
        EXPECT_NE(XHttp::cachePathFor(server.url(first)), XHttp::cachePathFor(server.url(second)));
        for (XDrawNode* node : nodes) {
            node->removeFromParent();
        }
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

// The picture's bytes reach the node through its event alone. A node waits
// for a picture whose download failed (which posts nothing), with no file of
// it in the picture cache, or with a spoilt one the node could not decode; the
// event then posted hands it the bytes, and it shows them.
TEST_F(XDrawNodeTest, ThePictureEventAloneBringsTheBytesTheCacheHasNoFileOf) {
    struct Case {
        const char* path;
        const char* cacheFile; // what the picture cache holds first; null: nothing
    };
    for (const Case& c : {Case{"/no-file.png", nullptr}, Case{"/spoilt-file.png", "not a picture"}}) {
        SCOPED_TRACE(c.path);
        server.respond(c.path, body("gone", 404));
        const std::string url = server.url(c.path);
        const std::string cacheName = XHttp::cachePathFor(url).substr(writable.path().size());
        if (c.cacheFile) {
            writable.write(cacheName, c.cacheFile);
        }
        XDrawNode* node = onStage(XDrawNode::create(url, true));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return requestsFor(c.path) == 1; }));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !XHttp::getInstance()->isLoading(url); }));
        harness.frame();
        ASSERT_FALSE(node->isLoaded());
        ASSERT_FALSE(node->isDecoding());

        std::string bytes = pngBytes(36, 18);
        XHttpReplyEvent event(url, &bytes);
        harness.director()->getEventDispatcher()->dispatchEvent(&event);
        bytes.assign("the poster's buffer, reused");
        ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
        EXPECT_EQ(node->getContentSize(), lark::Size(36, 18));
        EXPECT_NE(node->getTexture(), nullptr);
        EXPECT_FALSE(toasted("faild"));
        EXPECT_EQ(std::filesystem::exists(writable / cacheName), c.cacheFile != nullptr)
            << "the node writes no cache file";
        node->removeFromParent();
    }
}

// Another handler of the picture's reply, after the node's, removes the
// picture cache's file or puts another picture in its place, in the frame
// the reply comes: the node shows the picture of its reply all the same.
TEST_F(XDrawNodeTest, AnotherHandlerOfTheReplyChangingTheCacheFileLeavesTheReplyShown) {
    struct Case {
        const char* path;
        bool removes; // else replaces it with another picture
    };
    lark::EventDispatcher* dispatcher = harness.director()->getEventDispatcher();
    for (const Case& c : {Case{"/removed.png", true}, Case{"/replaced.png", false}}) {
        SCOPED_TRACE(c.path);
        server.respond(c.path, body(pngBytes(36, 18)));
        const std::string url = server.url(c.path);
        const std::string cacheName = XHttp::cachePathFor(url).substr(writable.path().size());
        int handled = 0;
        auto* handler = lark::EventListenerCustom::create(url, [&](lark::EventCustom*) {
            ++handled;
            if (c.removes) {
                std::filesystem::remove(writable / cacheName);
            } else {
                writable.write(cacheName, pngBytes(20, 10, 0, 0, 200));
            }
        });
        dispatcher->addListenerWithFixedPriority(handler, 2); // after the node's, at 1
        XDrawNode* node = onStage(XDrawNode::create(url, true));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return handled == 1; }));
        ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
        dispatcher->removeEventListener(handler);
        EXPECT_EQ(node->getContentSize(), lark::Size(36, 18));
        EXPECT_NE(node->getTexture(), nullptr);
        EXPECT_EQ(node->getTextureRect().size, lark::Size(36, 18));
        EXPECT_FALSE(toasted("faild"));
        node->removeFromParent();
    }
}

TEST_F(XDrawNodeTest, ChangingThePictureKeepsTheSizeOnScreen) {
    bundle.write("wide.png", pngBytes(100, 50));
    const std::string cachedUrl = server.url("/cached-wide.png");
    writable.write(XHttp::cachePathFor(cachedUrl).substr(writable.path().size()), pngBytes(400, 100));

    // Cached: decoded for the size shown so far (100 x 50), empty meanwhile.
    XDrawNode* node = onStage(XDrawNode::create("wide.png", false));
    node->changImg(cachedUrl);
    EXPECT_FALSE(node->isLoaded());
    EXPECT_TRUE(node->isDecoding());
    EXPECT_EQ(node->getContentSize(), lark::Size(100, 50));
    EXPECT_EQ(node->getTextureRect().size, lark::Size::ZERO);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
    const float pixels = harness.director()->getContentScaleFactor();
    EXPECT_EQ(node->getTexture()->getPixelWidth(), int(100 * pixels)) << "no more pixels than shown";
    EXPECT_EQ(node->getTexture()->getPixelHeight(), int(50 * pixels));
    EXPECT_FLOAT_EQ(node->getContentSize().width * node->getScaleX(), 100.0f);
    EXPECT_FLOAT_EQ(node->getContentSize().height * node->getScaleY(), 50.0f);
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
    XDrawNode* later = onStage(XDrawNode::create(url, true));
    EXPECT_TRUE(later->isDecoding()) << "the picture was cached";
    ASSERT_TRUE(runFramesUntil(harness, [&] { return later->isLoaded(); }));
    // A name without a scheme is never fetched.
    XDrawNode* nameOnly = onStage(XDrawNode::create("nowhere.png", false));
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_FALSE(nameOnly->isLoaded());
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace

namespace {

// The decoded picture's texture is shared by the nodes showing it at one size
// and leaves the texture cache with the last of them; a node destroyed while
// its picture decodes is never called (the sanitizer would see the call).
TEST_F(XDrawNodeTest, ADecodedTextureLeavesTheCacheWithItsLastNodeAndAGoneNodeIsNotCalled) {
    const std::string url = server.url("/kept.png");
    const std::string file = XHttp::cachePathFor(url);
    writable.write(file.substr(writable.path().size()), pngBytes(64, 32));
    lark::TextureCache* cache = harness.director()->getTextureCache();
    auto cached = [&] { return cache->describeTextures().find(file) != std::string::npos; };

    auto* gone = new XDrawNode();
    gone->initWithImage(url, true);
    scene->addChild(gone);
    gone->release();
    ASSERT_TRUE(gone->isDecoding());
    gone->removeFromParent(); // the last reference: destroyed while its picture decodes

    // Later requests for the same picture and size are delivered after it.
    XDrawNode* first = onStage(XDrawNode::create(url, true));
    XDrawNode* second = onStage(XDrawNode::create(url, true));
    ASSERT_TRUE(runFramesUntil(harness, [&] { return first->isLoaded() && second->isLoaded(); }));
    EXPECT_EQ(first->getTexture(), second->getTexture()) << "one texture for one picture at one size";
    EXPECT_EQ(first->getContentSize(), lark::Size(64, 32));
    EXPECT_TRUE(cached());
    EXPECT_FALSE(toasted("faild"));

    first->removeFromParent();
    EXPECT_TRUE(cached()) << "still shown by the other node";
    second->removeFromParent();
    EXPECT_FALSE(cached()) << "shown by no node: the cache lets it go";
    EXPECT_TRUE(server.requests().empty());
}

// Two nodes wait for one picture, downloaded or already in the picture
// cache; the first leaves in the frame its picture arrives, which takes the
// texture out of the texture cache. The second still shows the picture, with
// no toast and no download beyond the one the picture needed.
TEST_F(XDrawNodeTest, ANodeStillWaitingGetsThePictureWhenTheFirstLeavesAsItArrives) {
    struct Case {
        const char* path;
        bool cachedBefore;
    };
    for (const Case& c : {Case{"/downloaded.png", false}, Case{"/on-disk.png", true}}) {
        SCOPED_TRACE(c.path);
        // The server answers in both cases: a second download would be seen.
        server.respond(c.path, body(pngBytes(24, 12)));
        const std::string url = server.url(c.path);
        if (c.cachedBefore) {
            writable.write(XHttp::cachePathFor(url).substr(writable.path().size()), pngBytes(24, 12));
        }
        XDrawNode* nodes[] = {onStage(XDrawNode::create(url, true)), onStage(XDrawNode::create(url, true))};
        ASSERT_TRUE(runFramesUntil(harness, [&] { return nodes[0]->isLoaded() || nodes[1]->isLoaded(); }));
        const int first = nodes[0]->isLoaded() ? 0 : 1;
        XDrawNode* second = nodes[1 - first];
        ASSERT_FALSE(second->isLoaded()) << "one picture is delivered a frame";
        nodes[first]->removeFromParent(); // its last reference: the node and its hold go

        ASSERT_TRUE(runFramesUntil(harness, [&] { return second->isLoaded(); }));
        EXPECT_EQ(second->getTextureRect().size, lark::Size(24, 12));
        EXPECT_EQ(second->getTexture()->getPixelWidth(), 24);
        EXPECT_EQ(second->getTexture()->getPixelHeight(), 12);
        EXPECT_FALSE(toasted("faild"));
        EXPECT_EQ(requestsFor(c.path), c.cachedBefore ? 0u : 1u);
        second->removeFromParent();
    }
}

// Set for the child run below: the process runs as on a full phone.
constexpr const char* kFullPhone = "VALLORIN_TEST_FULL_PHONE";

// Run only as a child of the test below: once the pictures are made, no file
// the process writes can grow past 64 bytes, less than any picture, so none
// reaches the picture cache. Two nodes wait for one picture; in the second
// case the first leaves in the frame its picture arrives, which takes the
// texture out of the texture cache. Prints what the user saw.
TEST_F(XDrawNodeTest, TwoNodesOfOnePictureOnAFullPhoneChild) {
    if (!std::getenv(kFullPhone)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    struct Case {
        const char* path;
        bool firstLeavesAsItArrives;
    };
    const Case cases[] = {{"/both-stay.png", false}, {"/first-leaves.png", true}};
    for (const Case& c : cases) {
        server.respond(c.path, body(pngBytes(48, 24)));
    }
    // This rig does not go through the platform's start, which lets a write
    // past the limit fail instead of ending the process: it does the same.
    ASSERT_TRUE(lark::FileSizeLimitSignal::ignoreIfDefault());
    ASSERT_TRUE(vallorin::test::limitWrittenFileSize(64));
    lark::TextureCache* cache = harness.director()->getTextureCache();
    int shown = 0;
    int toasts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server.url(c.path);
        XDrawNode* nodes[2];
        for (XDrawNode*& node : nodes) {
            node = XDrawNode::create(url, true);
            node->setShowSize(lark::Size(24, 12));
            onStage(node);
        }
        const uint64_t decodedBefore = cache->asyncStats().decoded;
        ASSERT_TRUE(runFramesUntil(harness, [&] { return nodes[0]->isLoaded() || nodes[1]->isLoaded(); }));
        const int first = nodes[0]->isLoaded() ? 0 : 1;
        if (c.firstLeavesAsItArrives) {
            nodes[first]->removeFromParent(); // its last reference: the node and its hold go
            nodes[first] = nullptr;
        }
        ASSERT_TRUE(
            runFramesUntil(harness, [&] { return !nodes[1 - first] || nodes[1 - first]->isLoaded(); }));
        for (XDrawNode* node : nodes) {
            if (node && node->getTexture() && node->getTextureRect().size == lark::Size(24, 12)) {
                ++shown;
            }
        }
        int cacheFailures = 0;
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            toasts += line.find("toast: ") != std::string::npos;
            if (line.find("the picture cache could not be written") != std::string::npos) {
                ++cacheFailures;
                EXPECT_NE(line.find(url + " (File too large)"), std::string::npos) << line;
            }
            EXPECT_EQ(line.find("cannot write"), std::string::npos) << "said once: " << line;
        }
        EXPECT_EQ(cacheFailures, 1);
        EXPECT_EQ(requestsFor(c.path), 1u) << "one download for both";
        if (!c.firstLeavesAsItArrives) {
            EXPECT_EQ(nodes[0]->getTexture(), nodes[1]->getTexture())
                << "one texture for one picture at one size";
            EXPECT_EQ(cache->asyncStats().decoded - decodedBefore, 1u) << "decoded once";
        }
        for (XDrawNode* node : nodes) {
            if (node) {
                node->removeFromParent();
            }
        }
        EXPECT_EQ(cache->describeTextures().find(url), std::string::npos)
            << "shown by no node: the cache lets it go";
    }
    std::printf("shown %d of 3 nodes, %d toasts\n", shown, toasts);
    std::fflush(stdout);

    // A later node finds no cache file and downloads the picture again.
    XDrawNode* later = onStage(XDrawNode::create(server.url("/both-stay.png"), true));
    ASSERT_TRUE(runFramesUntil(harness, [&] { return later->isLoaded(); }));
    EXPECT_EQ(requestsFor("/both-stay.png"), 2u);
    EXPECT_EQ(later->getContentSize(), lark::Size(48, 24));
    EXPECT_TRUE(std::filesystem::is_empty(writable.path())) << "no picture file, whole or partial";
}

TEST(XDrawNodeFullPhone, TwoNodesOfOnePictureShowItWhenThePictureCacheCannotBeWritten) {
    const vallorin::test::ChildResult child = vallorin::test::runChildTest(
        "XDrawNodeTest.TwoNodesOfOnePictureOnAFullPhoneChild", {{kFullPhone, "1"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    EXPECT_NE(child.output.find("shown 3 of 3 nodes, 0 toasts"), std::string::npos) << child.output;
}

/// The PNG with a text chunk put before its end, so that it takes `size` bytes
/// in all; empty when it is too long for that already.
std::string paddedTo(const std::string& png, size_t size) {
    const std::string keyword("Comment", 8); // with its NUL
    constexpr size_t kChunkFrame = 12;       // length, type, CRC
    if (png.size() < kChunkFrame || size < png.size() + kChunkFrame + keyword.size()) {
        return std::string();
    }
    const std::string typed =
        "tEXt" + keyword + std::string(size - png.size() - kChunkFrame - keyword.size(), 'p');
    std::string chunk;
    auto bigEndian = [&chunk](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            chunk += char((value >> shift) & 0xFF);
        }
    };
    bigEndian(uint32_t(typed.size() - 4));
    chunk += typed;
    bigEndian(uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    const size_t end = png.size() - kChunkFrame; // the IEND chunk
    return png.substr(0, end) + chunk + png.substr(end);
}

// Run only as a child of the test below: no file the process writes can grow
// past 64 bytes, so the picture cache keeps the file it had, of the reply's
// size but other bytes: bytes that are no picture (the node found them when
// it was made, and fetched the picture again), or an older picture that came
// while the download ran. Prints what the user saw.
TEST_F(XDrawNodeTest, ACacheFileAFailedWriteLeftOnAFullPhoneChild) {
    if (!std::getenv(kFullPhone)) {
        GTEST_SKIP() << "run by the test that starts it";
    }
    const std::string reply = pngBytes(120, 60);
    struct Case {
        const char* name;
        std::string left;   // what the picture cache holds, of the reply's size
        bool thereWhenMade; // else it comes while the download runs
    };
    const Case cases[] = {{"spoilt-in-place", std::string(reply.size(), 'x'), true},
                          {"outdated", paddedTo(pngBytes(20, 10, 0, 0, 200), reply.size()), false}};
    const lark::test::TempFolder side; // the files are made before the limit, and moved in
    for (const Case& c : cases) {
        ASSERT_EQ(c.left.size(), reply.size()) << c.name;
        server.respond(std::string("/") + c.name + ".png", body(reply));
        side.write(c.name, c.left);
    }
    // This rig does not go through the platform's start, which lets a write
    // past the limit fail instead of ending the process: it does the same.
    ASSERT_TRUE(lark::FileSizeLimitSignal::ignoreIfDefault());
    ASSERT_TRUE(vallorin::test::limitWrittenFileSize(64));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = server.url(std::string("/") + c.name + ".png");
        const std::string file = XHttp::cachePathFor(url);
        if (c.thereWhenMade) {
            std::filesystem::rename(side / c.name, file);
        }
        XDrawNode* node = onStage(XDrawNode::create(url, true));
        if (!c.thereWhenMade) {
            ASSERT_FALSE(node->isDecoding());
            std::filesystem::rename(side / c.name, file); // before any frame takes the reply
        }
        ASSERT_TRUE(runFramesUntil(harness, [&] { return node->isLoaded(); }));
        int toasts = 0;
        int failedWrites = 0;
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            toasts += line.find("toast: ") != std::string::npos;
            failedWrites += line.find("the picture cache could not be written") != std::string::npos;
        }
        const lark::Size shown = node->getTexture() ? node->getTextureRect().size : lark::Size::ZERO;
        std::printf("%s: shown %dx%d, %d toasts, %d failed writes, %zu downloads, cache file %s\n", c.name,
                    int(shown.width), int(shown.height), toasts, failedWrites,
                    requestsFor(std::string("/") + c.name + ".png"),
                    lark::test::readFile(file) == c.left ? "as left" : "changed");
        node->removeFromParent();
    }
    std::fflush(stdout);
}

TEST(XDrawNodeFullPhone, TheReplyIsShownOverACacheFileOfItsSizeThatAFailedWriteLeft) {
    const vallorin::test::ChildResult child = vallorin::test::runChildTest(
        "XDrawNodeTest.ACacheFileAFailedWriteLeftOnAFullPhoneChild", {{kFullPhone, "1"}});
    EXPECT_TRUE(child.exited && child.status == 0) << child.output;
    for (const char* line :
         {"spoilt-in-place: shown 120x60, 0 toasts, 1 failed writes, 1 downloads, cache file as left",
          "outdated: shown 120x60, 0 toasts, 1 failed writes, 1 downloads, cache file as left"}) {
        EXPECT_EQ(vallorin::test::linesWith(child.output, line).size(), 1u) << line << "\n" << child.output;
    }
}

// A picture at the size limits, 16384 x 4096, decodes on the loader thread
// while frames run, and becomes a texture of the size it is shown at.
TEST(XDrawNodeHugePicture, DecodesWhileFramesRunAndKeepsOnlyTheShownPixels) {
    const lark::test::TempFolder writable;
    setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
    lark::test::ViewRigOptions options;
    options.width = 320;
    options.height = 568;
    lark::test::ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    glClearColor(0, 0, 0, 1);
    const std::string url = "http://127.0.0.1:1/huge.png";
    ASSERT_TRUE(writeHalves(XHttp::cachePathFor(url), 16384, 4096));

    lark::Scene* scene = lark::Scene::create();
    rig.director()->runWithScene(scene);
    rig.harness().frame();
    XDrawNode* node = XDrawNode::create(url, true);
    node->setShowSize(lark::Size(320, 80));
    node->setPosition(320, 568); // the middle of the 640 x 1136 design
    scene->addChild(node);
    EXPECT_TRUE(node->isDecoding());
    EXPECT_FALSE(node->isLoaded()) << "not decoded on the main thread";

    int framesWhileDecoding = -1;
    ASSERT_TRUE(runFramesUntil(rig.harness(), [&] {
        ++framesWhileDecoding;
        return node->isLoaded();
    }));
    EXPECT_GE(framesWhileDecoding, 3) << "frames ran while the picture decoded";

    const float pixels = rig.director()->getContentScaleFactor();
    ASSERT_NE(node->getTexture(), nullptr);
    EXPECT_EQ(node->getTexture()->getPixelWidth(), int(320 * pixels));
    EXPECT_EQ(node->getTexture()->getPixelHeight(), int(80 * pixels));
    EXPECT_EQ(node->getBoundingBox().size, lark::Size(320, 80));

    // On the 320-pixel-wide window the node spans x 80..240 and y 264..304.
    const lark::test::PixelImage picture = rig.drawAndCapture();
    const lark::test::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    EXPECT_TRUE(lark::test::regionNear(picture, 84, 268, 70, 32, red, 3, "huge_picture"));
    EXPECT_TRUE(lark::test::regionNear(picture, 166, 268, 70, 32, blue, 3, "huge_picture"));
    EXPECT_TRUE(lark::test::pixelNear(picture, 60, 284, black, 1, "huge_picture"));
    EXPECT_TRUE(lark::test::pixelNear(picture, 160, 320, black, 1, "huge_picture"));
    unsetenv("LARK_WRITABLE_DIR");
}

} // namespace
