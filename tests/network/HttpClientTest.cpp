// Delivery of responses: worker order, the main thread, the scheduler's update, and what
// happens across a destroyed client.
#include "core/HttpClient.h"
#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "support/HangLimit.h"
#include "support/HttpTestServer.h"
#include "support/TrickleServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using lark::test::refusedUrl;

using lark::network::HttpClient;
using lark::network::HttpRequest;
using lark::network::HttpResponse;
using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;
using namespace std::chrono_literals;

// A request that notes the thread on which it is destroyed.
class TrackedRequest : public HttpRequest {
public:
    explicit TrackedRequest(std::thread::id* destroyedOn) : _destroyedOn(destroyedOn) {}
    ~TrackedRequest() override { *_destroyedOn = std::this_thread::get_id(); }

private:
    std::thread::id* _destroyedOn;
};

struct Delivery {
    std::string tag;
    HttpClient* client;
    bool succeeded;
    int64_t code;
    std::string body;
    std::thread::id thread;
    bool duringUpdate;
};

// Waits, without frames, until the condition holds; false at the hang limit.
bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        scheduler = lark::Director::getInstance()->getScheduler();
        mainThread = std::this_thread::get_id();
    }

    void TearDown() override {
        HttpClient::destroyInstance();
        // The client's threads end and hand back what they still hold.
        EXPECT_TRUE(runUntil([] { return HttpClient::runningThreads() == 0; }));
        step();
    }

    // A request whose callback records its delivery. The caller's reference is dropped: the
    // client keeps the request alive until the response has been delivered.
    HttpRequest* request(const std::string& path, const std::string& tag,
                         std::thread::id* destroyedOn = nullptr) {
        HttpRequest* r = destroyedOn ? new TrackedRequest(destroyedOn) : new HttpRequest();
        r->setRequestType(HttpRequest::Type::Get);
        r->setUrl(server.url(path));
        r->setTag(tag);
        r->setResponseCallback([this](HttpClient* client, HttpResponse* response) {
            auto* data = response->getResponseData();
            deliveries.push_back({response->getHttpRequest()->getTag(), client, response->isSucceed(),
                                  response->getResponseCode(), std::string(data->begin(), data->end()),
                                  std::this_thread::get_id(), inUpdate});
        });
        r->autorelease();
        return r;
    }

    void step() {
        inUpdate = true;
        scheduler->update(1.0f / 60);
        inUpdate = false;
    }

    // Runs frames until the condition holds or the time is up.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = lark::test::hangLimit()) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            step();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    HttpTestServer server;
    lark::Scheduler* scheduler = nullptr;
    std::thread::id mainThread;
    std::vector<Delivery> deliveries;
    bool inUpdate = false;
};

TEST_F(HttpClientTest, QueuedRequestsAreDeliveredInOrderOnTheMainThreadOnlyWhenTheSchedulerRuns) {
    ScriptedResponse slow{200, "", {}, "first"};
    slow.delay = 200ms;
    server.respond("/first", slow);
    server.respond("/second", {200, "", {}, "second"});
    server.respond("/third", {200, "", {}, "third"});
    HttpClient* client = HttpClient::getInstance();
    client->send(request("/first", "one"));
    client->send(request("/second", "two"));
    client->send(request("/third", "three"));
    EXPECT_TRUE(deliveries.empty());

    // The worker performs them one after another: once the third reaches the server, the
    // first two have been answered and wait for the main thread. Without frames nothing is
    // delivered.
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(server.requests()[0].path, "/first");
    EXPECT_EQ(server.requests()[1].path, "/second");
    EXPECT_EQ(server.requests()[2].path, "/third");

    ASSERT_TRUE(runUntil([&] { return deliveries.size() == 3; }));
    EXPECT_EQ(deliveries[0].tag, "one");
    EXPECT_EQ(deliveries[0].body, "first");
    EXPECT_EQ(deliveries[1].tag, "two");
    EXPECT_EQ(deliveries[1].body, "second");
    EXPECT_EQ(deliveries[2].tag, "three");
    EXPECT_EQ(deliveries[2].body, "third");
    for (const Delivery& d : deliveries) {
        EXPECT_EQ(d.thread, mainThread);
        EXPECT_TRUE(d.duringUpdate);
        EXPECT_EQ(d.client, client);
        EXPECT_TRUE(d.succeeded);
        EXPECT_EQ(d.code, 200);
    }
}

TEST_F(HttpClientTest, RequestOnItsOwnThreadOvertakesTheQueue) {
    ScriptedResponse slow{200, "", {}, "slow"};
    slow.delay = 1000ms;
    server.respond("/slow", slow);
    server.respond("/weather", {200, "", {}, "sunny"});
    HttpClient* client = HttpClient::getInstance();
    client->send(request("/slow", "queued"));
    ASSERT_TRUE(server.waitForRequests(1));
    client->sendOnOwnThread(request("/weather", "alone"));
    client->sendOnOwnThread(nullptr);
    client->send(nullptr);

    ASSERT_TRUE(runUntil([&] { return deliveries.size() == 2; }));
    EXPECT_EQ(deliveries[0].tag, "alone");
    EXPECT_EQ(deliveries[0].body, "sunny");
    EXPECT_EQ(deliveries[1].tag, "queued");
    for (const Delivery& d : deliveries) {
        EXPECT_EQ(d.thread, mainThread);
        EXPECT_TRUE(d.duringUpdate);
    }
    // The null requests added nothing: no thread of their own is left running, and a request
    // queued after them is the next one delivered.
    EXPECT_TRUE(runUntil([] { return HttpClient::runningThreads() == 1; })) << "only the worker runs";
    client->send(request("/after", "after"));
    ASSERT_TRUE(runUntil([&] { return deliveries.size() >= 3; }));
    EXPECT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[2].tag, "after");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpClientTest, RequestSentAfterTheClientWasDestroyedIsAnswered) {
    ScriptedResponse slow{200, "", {}, "old"};
    slow.delay = 300ms;
    server.respond("/old", slow);
    server.respond("/new", {200, "", {}, "new"});
    HttpClient::getInstance()->send(request("/old", "old"));
    ASSERT_TRUE(server.waitForRequests(1));
    HttpClient::destroyInstance();

    // The old worker is still busy and is ending; the new client gets a worker of its own.
    HttpClient* second = HttpClient::getInstance();
    second->send(request("/new", "new"));
    ASSERT_TRUE(runUntil([&] { return deliveries.size() == 1; }));
    EXPECT_EQ(deliveries[0].tag, "new");
    EXPECT_EQ(deliveries[0].body, "new");
    EXPECT_EQ(deliveries[0].client, second);
    EXPECT_EQ(deliveries[0].thread, mainThread);
    // The old request was sent through the destroyed client: its answer is dropped even
    // though another client exists when it arrives.
    ASSERT_TRUE(server.waitForRequests(2));
    // Once the old worker has ended, the answer it had has gone to the main thread, and the
    // next step takes it.
    ASSERT_TRUE(runUntil([] { return HttpClient::runningThreads() == 1; }));
    step();
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsTheAnswerAndReleasesOnTheMainThread) {
    ScriptedResponse slow{200, "", {}, "late"};
    slow.delay = 500ms;
    server.respond("/late", slow);
    std::thread::id queuedDestroyedOn;
    std::thread::id ownDestroyedOn;
    HttpClient::getInstance()->send(request("/late", "queued", &queuedDestroyedOn));
    HttpClient::getInstance()->sendOnOwnThread(request("/late", "alone", &ownDestroyedOn));
    // Only the autorelease pool's references remain with the caller; drop them now.
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_TRUE(server.waitForRequests(2));
    HttpClient::destroyInstance();

    ASSERT_TRUE(runUntil(
        [&] { return queuedDestroyedOn != std::thread::id() && ownDestroyedOn != std::thread::id(); }));
    // Both were sent through the destroyed client: nobody is called.
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(queuedDestroyedOn, mainThread);
    EXPECT_EQ(ownDestroyedOn, mainThread);
}

// A callback that throws, with two more deliveries due in the same update: one queued on the
// worker, one from a request on its own thread. The exception goes on to whoever runs the
// update; the thrower's request and response are let go of all the same; the two others
// come in the next update, and every later request gets its own response.
TEST_F(HttpClientTest, ACallbackThatThrowsLeavesTheOtherDeliveriesForTheNextUpdate) {
    for (const char* path : {"/a", "/b", "/c", "/gate", "/d"}) {
        server.respond(path, {200, "", {}, std::string("body of ") + path});
    }
    std::thread::id throwerDestroyedOn;
    HttpRequest* thrower = request("/a", "/a", &throwerDestroyedOn);
    thrower->setResponseCallback([](HttpClient*, HttpResponse*) { throw std::runtime_error("callback"); });
    HttpClient* client = HttpClient::getInstance();
    client->send(thrower);
    client->send(request("/b", "/b"));
    // The worker takes its requests in order: once the gate's reaches the server, the first
    // two are answered and their deliveries wait for the main thread.
    client->send(request("/gate", "/gate"));
    ASSERT_TRUE(server.waitForRequests(3));
    client->sendOnOwnThread(request("/c", "/c"));
    ASSERT_TRUE(waitUntil([] { return HttpClient::runningThreads() == 1; })) << "the own thread has ended";
    lark::PoolManager::getInstance()->getCurrentPool()->clear();

    EXPECT_THROW(step(), std::runtime_error);
    EXPECT_TRUE(deliveries.empty()) << "nothing runs after the throw in that update";
    EXPECT_EQ(throwerDestroyedOn, mainThread) << "the thrower's request and response are let go of";

    // The gate's answer may have come before or after the own thread's.
    step();
    ASSERT_GE(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].tag, "/b");
    EXPECT_TRUE(std::any_of(deliveries.begin(), deliveries.end(), [](const Delivery& d) {
        return d.tag == "/c";
    })) << "the own thread's delivery comes in the next update";
    client->send(request("/d", "/d"));
    ASSERT_TRUE(runUntil([&] { return deliveries.size() >= 4; }));
    step();
    std::vector<std::string> tags;
    for (const Delivery& d : deliveries) {
        tags.push_back(d.tag);
        EXPECT_EQ(d.body, "body of " + d.tag) << "each delivery carries its own response";
        EXPECT_TRUE(d.succeeded);
    }
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"/b", "/c", "/d", "/gate"})) << "each delivered once";
}

// Ends the test program with a message when a step it watches never finishes.
class HangWatch {
public:
    explicit HangWatch(const char* step)
        : _thread([this, step] {
              std::unique_lock<std::mutex> lock(_mutex);
              if (!_done.wait_for(lock, lark::test::hangLimit(), [this] { return _finished; })) {
                  std::fprintf(stderr, "hung: %s\n", step);
                  std::abort();
              }
          }) {}
    ~HangWatch() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _finished = true;
        }
        _done.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    std::thread _thread;
};

// Transfers that never end by themselves (the server's answer never ends): destroying the
// client returns without waiting for them, ends them, and its threads then end on their
// own; the requests, the one still queued too, are released on the main thread without
// calling anybody.
TEST_F(HttpClientTest, DestroyingTheClientEndsItsStalledTransfersAndItsThreadsEndOnTheirOwn) {
    lark::test::TrickleServer trickle;
    ASSERT_TRUE(trickle.start());
    std::thread::id queuedOn;
    std::thread::id waitingOn;
    std::thread::id aloneOn;
    HttpClient* client = HttpClient::getInstance();
    for (auto [destroyedOn, ownThread] :
         {std::pair{&queuedOn, false}, {&waitingOn, false}, {&aloneOn, true}}) {
        HttpRequest* stalled = request("/", "stalled", destroyedOn);
        stalled->setUrl(trickle.url());
        if (ownThread) {
            client->sendOnOwnThread(stalled);
        } else {
            client->send(stalled);
        }
    }
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_TRUE(trickle.waitForConnections(2));
    EXPECT_GE(HttpClient::runningThreads(), 2u);
    {
        HangWatch watch("destroying the client with stalled transfers");
        HttpClient::destroyInstance();
    }
    EXPECT_TRUE(runUntil([] { return HttpClient::runningThreads() == 0; }))
        << "a thread of the client is left running";

    ASSERT_TRUE(runUntil(
        [&] {
            return queuedOn != std::thread::id() && waitingOn != std::thread::id() &&
                   aloneOn != std::thread::id();
        },
        lark::test::hangLimit()));
    EXPECT_EQ(queuedOn, mainThread);
    EXPECT_EQ(waitingOn, mainThread);
    EXPECT_EQ(aloneOn, mainThread);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(runUntil([&] { return trickle.openConnections() == 0; }, lark::test::hangLimit()))
        << "the client closes the connections it gave up";
}

// The owner of the replies destroys the client in its destructor, as every reply receiver
// of the application does, and is freed before the failed request's delivery runs.
class ReplyOwner {
public:
    ~ReplyOwner() { HttpClient::destroyInstance(); }

    HttpRequest* request(const std::string& url, std::thread::id* destroyedOn) {
        HttpRequest* r = new TrackedRequest(destroyedOn);
        r->setRequestType(HttpRequest::Type::Get);
        r->setUrl(url);
        r->setResponseCallback(
            [this](HttpClient*, HttpResponse* response) { replies.push_back(response->isSucceed()); });
        r->autorelease();
        return r;
    }

    std::vector<bool> replies;
};

TEST_F(HttpClientTest, ReplyIsNotDeliveredToAnOwnerThatDestroyedTheClient) {
    for (bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "own thread" : "worker");
        size_t before = server.requests().size();
        std::thread::id destroyedOn;
        auto* owner = new ReplyOwner();
        HttpRequest* refused = owner->request(refusedUrl(), &destroyedOn);
        HttpClient* client = HttpClient::getInstance();
        if (ownThread) {
            client->sendOnOwnThread(refused);
            // Once its thread has ended, the failed response waits for the main thread (the
            // worker of the client before has ended too).
            ASSERT_TRUE(waitUntil([] { return HttpClient::runningThreads() == 0; }));
        } else {
            client->send(refused);
            // The worker takes requests in order: once the next one reaches the server, the
            // refused one has failed and its response waits for the main thread.
            client->send(request("/after", "after"));
            ASSERT_TRUE(server.waitForRequests(before + 1));
        }
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        delete owner;

        ASSERT_TRUE(runUntil([&] { return destroyedOn != std::thread::id(); }));
        EXPECT_EQ(destroyedOn, mainThread);
        // Every thread has ended and the step after handed on what they left.
        ASSERT_TRUE(runUntil([] { return HttpClient::runningThreads() == 0; }));
        step();
        EXPECT_TRUE(deliveries.empty());
    }
}

class Receiver : public lark::Ref {
public:
    void onResponse(HttpClient*, HttpResponse* response) {
        calls.push_back(response->getHttpRequest()->getTag());
    }
    std::vector<std::string> calls;
};

TEST_F(HttpClientTest, CallbackWinsOverTargetAndARequestWithNeitherIsOnlyReleased) {
    auto* receiver = new Receiver();
    auto selector = static_cast<HttpRequest::Selector>(&Receiver::onResponse);
    HttpClient* client = HttpClient::getInstance();

    HttpRequest* both = request("/", "both");
    both->setResponseCallback(receiver, selector);
    HttpRequest* targetOnly = new HttpRequest();
    targetOnly->setUrl(server.url("/"));
    targetOnly->setTag("target");
    targetOnly->setResponseCallback(receiver, selector);
    std::thread::id neitherDestroyedOn;
    HttpRequest* neither = new TrackedRequest(&neitherDestroyedOn);
    neither->setUrl(server.url("/"));
    EXPECT_EQ(receiver->getReferenceCount(), 3u);

    client->send(both);
    client->send(targetOnly);
    client->send(neither);
    targetOnly->release();
    neither->release();
    lark::PoolManager::getInstance()->getCurrentPool()->clear();

    ASSERT_TRUE(runUntil([&] { return neitherDestroyedOn != std::thread::id(); }));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].tag, "both");
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"target"});
    EXPECT_EQ(neitherDestroyedOn, mainThread);
    EXPECT_EQ(server.requests().size(), 3u);
    // Every request is gone and has let go of the target.
    EXPECT_EQ(receiver->getReferenceCount(), 1u);
    receiver->release();
}

} // namespace

namespace {

TEST(HttpClientDirector, RepliesArrivingAfterTheDirectorEndedAreDropped) {
    HttpTestServer server;
    ASSERT_TRUE(server.start()) << server.error();
    lark::test::ScriptedResponse slow;
    slow.body = "late";
    slow.delay = 300ms;
    server.respond("/slow", slow);

    int called = 0;
    auto makeRequest = [&] {
        auto* r = new HttpRequest();
        r->setUrl(server.url("/slow"));
        r->setResponseCallback([&called](HttpClient*, HttpResponse*) { ++called; });
        r->autorelease();
        return r;
    };
    // One answered at once, whose delivery waits for a scheduler step that never comes: the
    // leak check sees whether its request and response are let go. Once its thread has
    // ended, the delivery is queued.
    lark::test::ScriptedResponse quick;
    quick.body = "quick";
    server.respond("/quick", quick);
    auto* answered = new HttpRequest();
    answered->setUrl(server.url("/quick"));
    answered->setResponseCallback([&called](HttpClient*, HttpResponse*) { ++called; });
    answered->autorelease();
    HttpClient::getInstance()->sendOnOwnThread(answered);
    ASSERT_TRUE(waitUntil([] { return HttpClient::runningThreads() == 0; }));
    HttpClient::getInstance()->send(makeRequest());
    HttpClient::getInstance()->sendOnOwnThread(makeRequest());
    ASSERT_TRUE(server.waitForRequests(3));

    // The director and its scheduler go while both slow replies are still on their way: the
    // threads must not queue into the freed scheduler.
    lark::Director* director = lark::Director::getInstance();
    director->end();
    director->mainLoop();
    // Both replies have come and been dropped once the own thread has ended and the worker,
    // which performs its requests in order, has taken the next one.
    HttpClient::getInstance()->send(makeRequest());
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(waitUntil([] { return HttpClient::runningThreads() == 1; }));
    HttpClient::destroyInstance();
    EXPECT_EQ(called, 0);

    // A new director's scheduler works as before.
    HttpClient::getInstance()->send(makeRequest());
    lark::Scheduler* scheduler = lark::Director::getInstance()->getScheduler();
    const auto end = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (called == 0 && std::chrono::steady_clock::now() < end) {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(called, 1);
    // Every thread ends and hands back what it held to the scheduler.
    HttpClient::destroyInstance();
    EXPECT_TRUE(waitUntil([] { return HttpClient::runningThreads() == 0; }));
    scheduler->update(1.0f / 60);
}

} // namespace
