/*
 * Tests XHttp against a local demo city server: request helpers whose replies reach
 * XHttpMsgDelegate listeners, picture downloads posted as dispatcher events named by their URL and
 * written to a cache folder, failures of both kinds, and addresses refused before any fetch. Each
 * fixture points LARK_WRITABLE_DIR at a fresh temporary folder before the harness installs its
 * view, so cache files land there. Tests pump frames with runFramesUntil until the awaited reply
 * has come, then call deliverQueuedReplies so that anything queued behind it has also been handled
 * before asserting on what did not arrive. Recorder captures screen replies and PictureWatcher
 * captures picture events.
 */
#include "net/XHttp.h"

#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "ToolkitFixture.h"
#include "device/AppSettings.h"
#include "net/Iconv.h"
#include "net/XHttpMsgDelegate.h"
#include "toolkit/XDrawNode.h"

#include "core/Console.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Log.h"
#include "support/DirectorHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using lark::test::DirectorHarness;
using lark::test::TempFolder;
using vallorin::test::deliverQueuedReplies;
using vallorin::test::DemoCityProcess;
using vallorin::test::endHttpClient;
using vallorin::test::runFramesUntil;
using vallorin::test::sharedDemoCity;

// One onHttpMsg call as the Recorder saw it, with the calling thread kept so a test can check that
// replies arrive on the thread that runs the frames.
struct Message {
    std::string text;
    std::string tag;
    std::thread::id thread;
};

// Appends every reply in arrival order, so messages[0] is the first reply heard; tests rely on
// that order.
class Recorder : public XHttpMsgDelegate {
public:
    void onHttpMsg(const std::string& text, const std::string& tag) override {
        messages.push_back({text, tag, std::this_thread::get_id()});
    }
    std::vector<Message> messages;
};

// A picture node's view of a picture event: every body it was handed.
struct PictureWatcher {
    // Registers a custom listener under the event name url, the same name loadImage posts under,
    // and copies each event's std::string user data into bodies so it can be compared after
    // dispatch. The lambda captures this, so a watcher must stay where it was built.
    explicit PictureWatcher(const std::string& url) {
        listener = lark::Director::getInstance()->getEventDispatcher()->addCustomListener(
            url, [this](lark::EventCustom* event) {
                bodies.push_back(*static_cast<std::string*>(event->getUserData()));
            });
    }
    // Removing the listener here keeps the dispatcher from calling into a watcher that has gone
    // out of scope.
    ~PictureWatcher() { lark::Director::getInstance()->getEventDispatcher()->removeEventListener(listener); }
    lark::EventListenerCustom* listener;
    std::vector<std::string> bodies;
};

// Lists only the top-level entry names of folder, not recursively; tests use the count to prove no
// temporary or partial file remains.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class XHttpTest : public testing::Test {
protected:
    // The variable is set before installView and stays set for the whole test, so every cache path
    // built during the test resolves inside writable.
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        harness.installView();
    }
    void TearDown() override {
        // The client is ended while the harness still exists, since endHttpClient needs it.
        endHttpClient(harness);
        unsetenv("LARK_WRITABLE_DIR");
    }

    // Declared before harness, so the harness is destroyed first and the folder is removed last.
    TempFolder writable;
    DirectorHarness harness;
};

TEST_F(XHttpTest, RepliesArriveOnTheMainThreadAsEventsNamedByTheirUrls) {
    const DemoCityProcess& city = sharedDemoCity();
    XHttp* http = XHttp::getInstance();
    // The three addresses are built on the shared city's base URL; the weather one ends with the
    // configured city.
    EXPECT_EQ(http->getCameraListAddress(), city.url("/Index/cameralist.html"));
    EXPECT_EQ(http->getLinkListAddress(), city.url("/Index/Link.html"));
    EXPECT_EQ(http->getWeatherAddress(),
              city.url("/apistore/weatherservice/weather?citypinyin=") + AppSettings::get().city());

    // Every reply event carries the engine's response for its own URL.
    std::vector<std::string> seen;
    auto* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    // Spies listen under the same URL names as the delegates, to check the raw event carries the
    // engine's HttpResponse for that URL.
    std::vector<lark::EventListenerCustom*> spies;
    for (const std::string& url :
         {http->getCameraListAddress(), http->getLinkListAddress(), http->getWeatherAddress()}) {
        // url is captured by value because the initializer list's strings are gone once the loop
        // ends, but the spy fires later.
        spies.push_back(dispatcher->addCustomListener(url, [&seen, url](lark::EventCustom* event) {
            auto* response = static_cast<lark::network::HttpResponse*>(event->getUserData());
            EXPECT_EQ(response->getHttpRequest()->getUrl(), url);
            seen.push_back(event->getEventName());
        }));
    }

    Recorder recorder;
    // The request helpers return the address to listen on; an empty tag is still a tag and becomes
    // the key "" below.
    recorder.addMsgCallBackListener(http->requestCameraList(""), false);
    recorder.addMsgCallBackListener(http->requestLinkList("links"), false);
    recorder.addMsgCallBackListener(http->requestWeather("wearther"), false);
    // Three distinct addresses, so three listeners are held until their replies come.
    EXPECT_EQ(recorder.getListenedUrls().size(), 3u);
    EXPECT_TRUE(recorder.messages.empty()) << "replies come in a later frame, never during the request";

    ASSERT_TRUE(runFramesUntil(harness, [&] { return recorder.messages.size() == 3; }));
    // After each listener fires once it is dropped, leaving no listened URLs.
    EXPECT_TRUE(recorder.getListenedUrls().empty()) << "each listener is one-shot";

    // Keyed by tag, so each body is checked against the request that asked for it whatever order
    // the replies came in.
    std::map<std::string, std::string> textByTag;
    for (const Message& message : recorder.messages) {
        EXPECT_EQ(message.thread, std::this_thread::get_id());
        textByTag[message.tag] = message.text;
    }
    ASSERT_EQ(textByTag.size(), 3u);
    EXPECT_NE(textByTag[""].find("\"cameraid\":\"1\""), std::string::npos) << textByTag[""];
    EXPECT_NE(textByTag[""].find("\"region\":\"东城区\""), std::string::npos);
    EXPECT_NE(textByTag["links"].find("\"fld_image\":\"" + city.url("/pictures/ad1.png") + "\""),
              std::string::npos)
        << textByTag["links"];
    EXPECT_NE(textByTag["wearther"].find("\"retData\""), std::string::npos) << textByTag["wearther"];
    EXPECT_EQ(seen.size(), 3u);

    // The weather request carries the key in its own "apikey" header, and the city in its query;
    // the city's log shows the key by its length alone.
    const std::vector<std::string> weather = city.requestsFor("/apistore/weatherservice/weather");
    ASSERT_EQ(weather.size(), 1u);
    EXPECT_NE(weather[0].find("query=citypinyin=" + AppSettings::get().city() + " "), std::string::npos)
        << weather[0];
    // The key must appear only as its byte count in the city's request log, never as text.
    const std::string key = AppSettings::kDefaultWeatherKey;
    EXPECT_NE(weather[0].find("[apikey: (" + std::to_string(key.size()) + " bytes, not shown)]"),
              std::string::npos)
        << weather[0];
    EXPECT_EQ(weather[0].find(key), std::string::npos) << weather[0];
    // Only the weather request carries the apikey header.
    EXPECT_EQ(city.requestsFor("/Index/Link.html")[0].find("apikey"), std::string::npos);

    // The spies capture seen by reference, so they are removed before it goes out of scope.
    for (auto* spy : spies) {
        dispatcher->removeEventListener(spy);
    }
}

TEST_F(XHttpTest, TheWeatherDoesNotWaitBehindTheQueueAndItsKeyIsNeverLogged) {
    // A second city where the camera list answers after 1500 ms; the queued request is sent to it,
    // the weather to the shared city.
    DemoCityProcess slow({"--force", "/Index/cameralist.html:delay=1500"});
    ASSERT_TRUE(slow.running());
    // Debug messages are collected so every console line can be searched for the key.
    lark::Director::getInstance()->getConsole()->setSendDebugMessages(true);
    Recorder recorder;
    recorder.addMsgCallBackListener(
        XHttp::getInstance()->sendGet(slow.url("/Index/cameralist.html"), "queued"), false);
    recorder.addMsgCallBackListener(XHttp::getInstance()->requestWeather("wearther"), false);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return recorder.messages.size() == 2; }));
    // The weather was asked for second yet heard first, so it did not wait behind the slow queued
    // request.
    EXPECT_EQ(recorder.messages[0].tag, "wearther") << "the weather has a thread of its own";
    EXPECT_NE(recorder.messages[0].text.find("\"h_tmp\""), std::string::npos);
    EXPECT_EQ(recorder.messages[1].tag, "queued");
    for (const std::string& line : lark::Director::getInstance()->getConsole()->takeDebugMessages()) {
        EXPECT_EQ(line.find(AppSettings::get().weatherKey()), std::string::npos) << line;
    }
}

TEST_F(XHttpTest, ClearFirstDropsEarlierListenersAndDestroyingTheDelegateRemovesItsOwn) {
    XHttp* http = XHttp::getInstance();
    auto recorder = std::make_unique<Recorder>();
    recorder->addMsgCallBackListener(http->requestCameraList("first"), false);
    // Passing true clears the camera list's listener before adding the link list's, leaving only
    // the link list's URL.
    recorder->addMsgCallBackListener(http->requestLinkList("second"), true);
    EXPECT_EQ(recorder->getListenedUrls(), std::vector<std::string>{http->getLinkListAddress()});
    // Both go through the client's queue, the camera list first: once the link list's reply
    // has come, the camera list's has been dispatched too.
    ASSERT_TRUE(runFramesUntil(harness, [&] {
        return std::any_of(recorder->messages.begin(), recorder->messages.end(),
                           [](const Message& m) { return m.tag == "second"; });
    }));
    // The camera list's reply came before the link list's, so exactly one message means that reply
    // found no listener.
    ASSERT_EQ(recorder->messages.size(), 1u) << "the camera list's listener was cleared";
    EXPECT_EQ(recorder->messages[0].tag, "second");

    // A screen that goes away before its reply hears nothing, and nothing crashes.
    http->requestWeather("late");
    // The listener is added after the request is sent, then its delegate is destroyed before the
    // reply can arrive.
    recorder->addMsgCallBackListener(http->getWeatherAddress(), false);
    recorder.reset();
    // Comparing with != nullptr checks the client exists again after the delegate's removal,
    // without holding it.
    EXPECT_EQ(lark::network::HttpClient::getInstance() != nullptr, true) << "a new client is made on demand";
    // Until the weather's thread has ended and what it handed back has gone.
    endHttpClient(harness);
}

TEST_F(XHttpTest, FailedRequestsGiveAnEmptyTextWithTheirTag) {
    // One city serves every failure case: a 500 with a delay, a connection cut after the headers,
    // and plain 404s for unknown paths.
    DemoCityProcess city({"--force", "/Index/cameralist.html:status=500", "--force", "/Index/Link.html:drop",
                          "--force", "/Index/cameralist.html:delay=50"});
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"a forced 500", city.url("/Index/cameralist.html")},
        {"a connection dropped after the head", city.url("/Index/Link.html")},
        {"a refused connection",
         "http://127.0.0.1:" + std::to_string(DemoCityProcess::closedPort()) + "/Index/Link.html"},
        {"not found", city.url("/no/such/page")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.addMsgCallBackListener(XHttp::getInstance()->sendGet(c.url, c.name), false);
        // Waits for the first reply, then drains the queue so a second reply for the same request
        // would be counted.
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !recorder.messages.empty(); }));
        ASSERT_TRUE(deliverQueuedReplies(harness));
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].text, "");
        EXPECT_EQ(recorder.messages[0].tag, c.name);
    }
}

TEST_F(XHttpTest, AStalledReplyFailsByTheClientsTimeout) {
    // A 90000 ms delay outlasts the client's limit, so the request fails by timeout instead of by
    // the server.
    DemoCityProcess city({"--force", "/Index/cameralist.html:delay=90000"});
    ASSERT_TRUE(city.running());
    const std::string url = city.url("/Index/cameralist.html");
    std::string reason;
    auto* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    // The spy reads the engine's error text from the raw response, which the delegate's empty
    // reply does not carry.
    auto* spy = dispatcher->addCustomListener(url, [&reason](lark::EventCustom* event) {
        reason = static_cast<lark::network::HttpResponse*>(event->getUserData())->getErrorBuffer();
    });
    Recorder recorder;
    recorder.addMsgCallBackListener(XHttp::getInstance()->sendGet(url, "stalled"), false);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !recorder.messages.empty(); }));
    // Removed before reason and the spy's capture leave scope.
    dispatcher->removeEventListener(spy);
    EXPECT_EQ(recorder.messages[0].text, "");
    EXPECT_EQ(recorder.messages[0].tag, "stalled");
    // It failed by the client's idle limit, which the reason names, and nothing else.
    const int timeout = lark::network::HttpClient::getInstance()->getTimeoutForConnect();
    // The reason quotes the limit in seconds, taken from the client itself rather than a fixed
    // number.
    EXPECT_NE(reason.find("the last " + std::to_string(timeout) + " seconds"), std::string::npos) << reason;
}

TEST_F(XHttpTest, TwoPictureNodesShareOneDownloadAndTheCacheHoldsTheExactBytes) {
    // A body with every byte value, NULs included: it must reach the cache unchanged.
    std::string bytes;
    // 40 rounds of 256 bytes make 10240 bytes; since 7 is odd, (b * 7 + round) & 0xFF takes each
    // of the 256 values once per round, e.g. round 0, b = 37 gives 259 & 0xFF = 3.
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>((b * 7 + round) & 0xFF);
        }
    }
    TempFolder bodies;
    bodies.write("junk.bin", bytes);
    // The 200 ms delay keeps the first download in flight while the second loadImage call is made.
    DemoCityProcess city({"--force", "/pictures/junk.png:body=" + (bodies / "junk.bin"), "--force",
                          "/pictures/junk.png:delay=200"});
    ASSERT_TRUE(city.running());

    const std::string url = city.url("/pictures/junk.png");
    PictureWatcher first(url);
    PictureWatcher second(url);
    XHttp* http = XHttp::getInstance();
    http->loadImage(url);
    // isLoading is already true when loadImage returns, before any frame runs.
    EXPECT_TRUE(http->isLoading(url));
    // A second call for an address already loading starts no new request; the city's count below
    // proves it.
    http->loadImage(url);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !first.bodies.empty(); }));
    // A second download would have been queued behind the first.
    ASSERT_TRUE(deliverQueuedReplies(harness));

    // Both watchers received one event from a single request.
    EXPECT_EQ(city.requestsFor("/pictures/junk.png").size(), 1u);
    ASSERT_EQ(first.bodies.size(), 1u);
    ASSERT_EQ(second.bodies.size(), 1u);
    // EXPECT_TRUE on == reports no values on failure, so a mismatch does not print the whole body.
    EXPECT_TRUE(first.bodies[0] == bytes);
    EXPECT_TRUE(second.bodies[0] == bytes);
    EXPECT_FALSE(http->isLoading(url));

    // TempFolder's / joins the folder with the file name, giving the path cachePathFor must
    // return.
    const std::string cached = writable / Iconv::getInstance()->toCacheFileName(url);
    EXPECT_EQ(XHttp::cachePathFor(url), cached);
    EXPECT_TRUE(lark::test::readFile(cached) == bytes);
    // The single entry is the cache file itself.
    EXPECT_EQ(filesIn(writable.path()).size(), 1u) << "no temporary file is left behind";

    // The next request for the same picture is a new download that replaces the file.
    http->loadImage(url);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return first.bodies.size() == 2; }));
    EXPECT_EQ(city.requestsFor("/pictures/junk.png").size(), 2u);
    EXPECT_TRUE(lark::test::readFile(cached) == bytes);
}

TEST_F(XHttpTest, APictureThatCannotBeCachedIsStillDelivered) {
    const DemoCityProcess& city = sharedDemoCity();
    const std::string url = city.url("/pictures/ad3.png");
    // A folder where the cache file should go: the file cannot be written.
    writable.makeFolder(Iconv::getInstance()->toCacheFileName(url));
    PictureWatcher watcher(url);
    XHttp::getInstance()->loadImage(url);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !watcher.bodies.empty(); }));
    // Bytes 1 to 3 of any PNG file are the letters PNG, so this shows the real picture was
    // delivered.
    EXPECT_EQ(watcher.bodies[0].substr(1, 3), "PNG");
    EXPECT_FALSE(XHttp::getInstance()->isLoading(url));
    // The single entry is the blocking folder, not a leftover file.
    EXPECT_EQ(filesIn(writable.path()).size(), 1u) << "no temporary file is left behind";
}

TEST_F(XHttpTest, AnAddressTooLongForAFileNameIsCachedUnderItsHash) {
    const DemoCityProcess& city = sharedDemoCity();
    // 300 characters of query push the plain name past the limit, so the hashed name is used.
    const std::string url = city.url("/pictures/ad4.png?session=" + std::string(300, 'q'));
    const std::string name = Iconv::getInstance()->toCacheFileName(url);
    ASSERT_LE(name.size(), Iconv::kMaxCacheNameLength);
    PictureWatcher watcher(url);
    XHttp::getInstance()->loadImage(url);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !watcher.bodies.empty(); }));
    // The folder holds exactly the hashed name, and its bytes match what the watcher got.
    EXPECT_EQ(filesIn(writable.path()), std::vector<std::string>{name});
    EXPECT_TRUE(lark::test::readFile(writable / name) == watcher.bodies[0]);
    EXPECT_EQ(watcher.bodies[0].substr(1, 3), "PNG");
}

TEST_F(XHttpTest, AddressesWithoutAnHttpSchemeAreNeverFetched) {
    DemoCityProcess city;
    ASSERT_TRUE(city.running());
    const std::string hostAndPath = "127.0.0.1:" + std::to_string(city.port()) + "/pictures/ad1.png";
    // Each entry lacks a usable http or https scheme or host, or has trailing text or is empty;
    // none is even marked as loading.
    for (const std::string& url : std::vector<std::string>{
             hostAndPath, "/pictures/ad1.png", "ad1.png", "ftp://" + hostAndPath, "file:///etc/passwd",
             "http://", "http:///pictures/ad1.png", "http://" + hostAndPath + " x", std::string()}) {
        SCOPED_TRACE(url);
        XHttp::getInstance()->loadImage(url);
        EXPECT_FALSE(XHttp::getInstance()->isLoading(url));
    }
    // A server's address is named as outside text is: on one line, shortened.
    const std::string strange = "http://" + hostAndPath + "\n" + std::string(5000, 'a');
    testing::internal::CaptureStdout();
    XHttp::getInstance()->loadImage(strange);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "XHttp: not downloading \"" + lark::shownInLog(strange) + "\": not an http or https address\n");
    // A download of any of them would have reached the server before this reply.
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_TRUE(city.requestsFor("/pictures/ad1.png").empty());
    EXPECT_TRUE(filesIn(writable.path()).empty());

    // The same picture with its scheme, in capitals too, is fetched.
    PictureWatcher watcher("HTTP://" + hostAndPath);
    XHttp::getInstance()->loadImage("HTTP://" + hostAndPath);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !watcher.bodies.empty(); }));
}

TEST_F(XHttpTest, FailedPictureDownloadsPostNothingAndCanBeAskedForAgain) {
    TempFolder bodies;
    // One byte more than the HTTP client accepts.
    {
        // Seeking to 64 * 1024 * 1024 and writing one byte makes a file of 67108865 bytes without
        // writing the rest.
        std::ofstream big(bodies / "big.bin", std::ios::binary);
        big.seekp(64 * 1024 * 1024);
        big.put('x');
    }
    DemoCityProcess city({"--force", "/pictures/error.png:status=500", "--force", "/pictures/cut.png:drop",
                          "--force", "/pictures/big.png:body=" + (bodies / "big.bin")});
    ASSERT_TRUE(city.running());
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"a forced 500", city.url("/pictures/error.png")},
        {"a missing picture (404)", city.url("/pictures/missing.png")},
        {"a connection dropped after the head", city.url("/pictures/cut.png")},
        {"a body over the client's limit", city.url("/pictures/big.png")},
        {"a refused connection",
         "http://127.0.0.1:" + std::to_string(DemoCityProcess::closedPort()) + "/p.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureWatcher watcher(c.url);
        XHttp* http = XHttp::getInstance();
        http->loadImage(c.url);
        // Even a download that will fail is marked loading as soon as it is asked for.
        ASSERT_TRUE(http->isLoading(c.url));
        // Waiting for isLoading to turn false, not for an event, since a failed download posts
        // none.
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !http->isLoading(c.url); }));
        ASSERT_TRUE(deliverQueuedReplies(harness));
        EXPECT_TRUE(watcher.bodies.empty());
        // Neither a whole nor a partly written file may remain after a failure.
        EXPECT_TRUE(filesIn(writable.path()).empty()) << "no cache file, whole or partial";

        // The failed address is not remembered, so asking again starts a new download.
        http->loadImage(c.url);
        EXPECT_TRUE(http->isLoading(c.url)) << "a later request starts a new download";
        ASSERT_TRUE(runFramesUntil(harness, [&] { return !http->isLoading(c.url); }));
    }
}

TEST_F(XHttpTest, ADownloadWhoseClientIsDestroyedLeavesTheInFlightList) {
    DemoCityProcess city({"--force", "/pictures/ad2.png:delay=500"});
    ASSERT_TRUE(city.running());
    const std::string url = city.url("/pictures/ad2.png");
    PictureWatcher watcher(url);
    XHttp* http = XHttp::getInstance();
    http->loadImage(url);
    // The city must have received the request before the client is destroyed, so the download is
    // truly in flight.
    ASSERT_TRUE(city.waitForRequests("/pictures/ad2.png", 1));
    http->destroyClient();
    // Destroying the client must clear the address from the in-flight list even though no reply or
    // event comes.
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !http->isLoading(url); }));
    EXPECT_TRUE(watcher.bodies.empty());

    http->loadImage(url);
    ASSERT_TRUE(runFramesUntil(harness, [&] { return !watcher.bodies.empty(); }));
    // The second request is a new one, not the cancelled one resumed.
    EXPECT_EQ(city.requestsFor("/pictures/ad2.png").size(), 2u);
    EXPECT_EQ(watcher.bodies[0].substr(1, 3), "PNG");
}

// A picture's listeners are told once its download is over: one that asks
// for the picture again as it is told gets a new download, and one that
// throws leaves the address free to be asked for again.
TEST_F(XHttpTest, APictureListenerThatAsksAgainOrThrowsFindsItsDownloadOver) {
    const std::string url = sharedDemoCity().url("/pictures/ad1.png");
    XHttp* http = XHttp::getInstance();
    int events = 0;
    auto* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    // The first event asks for the picture again from inside the listener, the second throws; the
    // counter tells them apart.
    lark::EventListenerCustom* listener = dispatcher->addCustomListener(url, [&](lark::EventCustom*) {
        ++events;
        if (events == 1) {
            http->loadImage(url);
        } else if (events == 2) {
            throw std::runtime_error("listener");
        }
    });
    http->loadImage(url);
    // The first download is over when events becomes 1, and the listener has already asked for a
    // second.
    ASSERT_TRUE(runFramesUntil(harness, [&] { return events == 1; }));
    bool thrown = false;
    try {
        // The second download's event throws out of deliverQueuedReplies, and it is caught here so
        // the test can go on.
        deliverQueuedReplies(harness);
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    // A later drain still works after the listener threw.
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(events, 2) << "asked for again as it was told, the picture is downloaded again";
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(http->isLoading(url)) << "a listener that threw left the download over";

    // A third request must start and be heard, showing the address was left free.
    http->loadImage(url);
    EXPECT_TRUE(runFramesUntil(harness, [&] { return events == 3; }));
    // The listener captures locals by reference, so it is removed before they go.
    dispatcher->removeEventListener(listener);
}

// A screen that listens for its replies, by tag.
class ListeningScreen : public XHttpMsgDelegate {
public:
    // Keeps only tags, which is all these two tests compare.
    void onHttpMsg(const std::string& text, const std::string& tag) override { tags.push_back(tag); }
    std::vector<std::string> tags;
};

// Two screens ask for the camera list, each with its own request: each hears
// its reply once, whatever the other's listener does as it hears its own.
TEST_F(XHttpTest, TwoScreensAskingForOneAddressEachHearTheirReply) {
    XHttp* http = XHttp::getInstance();
    ListeningScreen first;
    ListeningScreen second;
    // Both requests go to the same address, so both listeners wait under one URL, each for one
    // reply.
    first.addMsgCallBackListener(http->requestCameraList("first"), false);
    second.addMsgCallBackListener(http->requestCameraList("second"), false);
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(first.tags.size(), 1u);
    EXPECT_EQ(second.tags.size(), 1u) << "the second screen's reply was lost";
}

// A screen that goes away while another waits for the same address takes
// nothing of the other's with it.
TEST_F(XHttpTest, AScreenGoneTakesNoOtherScreensListener) {
    XHttp* http = XHttp::getInstance();
    auto leaving = std::make_unique<ListeningScreen>();
    ListeningScreen staying;
    // Both listeners are added under the address with no request yet; the tag heard comes from the
    // request sent afterwards.
    staying.addMsgCallBackListener(http->getLinkListAddress(), false);
    leaving->addMsgCallBackListener(http->getLinkListAddress(), false);
    // Destroying leaving removes its own listener only; staying's entry for the same URL must
    // remain.
    leaving.reset();
    http->requestLinkList("staying");
    ASSERT_TRUE(deliverQueuedReplies(harness));
    EXPECT_EQ(staying.tags, std::vector<std::string>{"staying"}) << "the staying screen's reply was lost";
}

// A picture node and a screen wait for one address at once, each for its
// own kind of request: the camera list's, the links', the weather's and a
// picture's address, each asked for both ways in both orders. Both go
// through the HTTP client's one queue, so their replies come in the order
// asked; each listener takes its own kind and passes the other by.
class XHttpReplyKindsTest : public vallorin::test::SceneFixture {
protected:
    // LARK_WRITABLE_DIR is set before the base SetUp builds the scene, and debug messages are
    // turned on so toasts can be read back.
    void SetUp() override {
        ASSERT_TRUE(sharedDemoCity().running());
        setenv("LARK_WRITABLE_DIR", writable.path().c_str(), 1);
        SceneFixture::SetUp();
        harness.director()->getConsole()->setSendDebugMessages(true);
    }
    void TearDown() override {
        endHttpClient(harness);
        unsetenv("LARK_WRITABLE_DIR");
    }
    // Drains every collected line on each call and does not stop at the first match, so the next
    // call sees only lines logged since this one.
    bool toasted(const std::string& text) {
        bool found = false;
        for (const std::string& line : harness.director()->getConsole()->takeDebugMessages()) {
            found = found || line.find(text) != std::string::npos;
        }
        return found;
    }

    // Destroyed before the base fixture's members, as a derived class's members always are.
    TempFolder writable;
};

TEST_F(XHttpReplyKindsTest, AtEveryAddressAPictureNodeAndAScreenEachTakeTheirOwnReply) {
    XHttp* http = XHttp::getInstance();
    const std::string picture = sharedDemoCity().url("/pictures/ad1.png");
    // Four addresses in two orders give eight cases, each with a fresh node and screen.
    for (const std::string& url :
         {http->getCameraListAddress(), http->getLinkListAddress(), http->getWeatherAddress(), picture}) {
        for (const bool pictureFirst : {false, true}) {
            SCOPED_TRACE(url +
                         (pictureFirst ? ", the picture asked for first" : ", the screen's request first"));
            // Not in the picture cache: the node asks for it now, in its turn.
            std::filesystem::remove(XHttp::cachePathFor(url));
            Recorder screen;
            XDrawNode* node = XDrawNode::create();
            scene->addChild(node);
            if (pictureFirst) {
                // changImg starts the node's picture request before or after the screen's sendGet,
                // depending on the order under test.
                node->changImg(url);
            }
            screen.addMsgCallBackListener(http->sendGet(url, "screen"), false);
            if (!pictureFirst) {
                node->changImg(url);
            }
            ASSERT_TRUE(
                runFramesUntil(harness, [&] { return node->isLoaded() && !screen.messages.empty(); }));
            ASSERT_TRUE(deliverQueuedReplies(harness));
            ASSERT_EQ(screen.messages.size(), 1u);
            EXPECT_EQ(screen.messages[0].tag, "screen");
            EXPECT_FALSE(screen.messages[0].text.empty());
            // The picture is shown; the servers' JSON is no picture, said by its toast.
            const bool shown = url == picture;
            EXPECT_EQ(node->getContentSize().width > 0, shown);
            EXPECT_EQ(toasted("load image " + url + " faild"), !shown);
            // The node is removed so the next case starts with a scene holding none of the earlier
            // nodes.
            node->removeFromParent();
        }
    }
}

} // namespace
