// The director ends while requests are in flight: the HTTP threads must not
// post to its scheduler any more, and what they hold is still released.
#include "core/Director.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/PoolManager.h"
#include "support/DirectorHarness.h"
#include "support/HangLimit.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using lark::network::HttpClient;
using lark::network::HttpRequest;
using lark::test::HttpTestServer;
using lark::test::ScriptedResponse;
using namespace std::chrono_literals;

class CountedRequest : public HttpRequest {
public:
    explicit CountedRequest(std::atomic<int>* destroyed) : _destroyed(destroyed) {}
    ~CountedRequest() override { ++*_destroyed; }

private:
    std::atomic<int>* _destroyed;
};

TEST(DirectorEndsDuringRequests, ThreadsFinishingAfterTheDirectorEndedReleaseTheirRequests) {
    HttpTestServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ScriptedResponse slow{200, "", {}, "late"};
    slow.delay = 300ms;
    server.respond("/late", slow);

    std::atomic<int> destroyed{0};
    bool called = false;
    auto harness = std::make_unique<lark::test::DirectorHarness>();
    for (int i = 0; i < 3; ++i) {
        auto* request = new CountedRequest(&destroyed);
        request->setRequestType(HttpRequest::Type::Get);
        request->setUrl(server.url("/late"));
        request->setResponseCallback([&called](HttpClient*, lark::network::HttpResponse*) { called = true; });
        if (i == 2) {
            HttpClient::getInstance()->sendOnOwnThread(request);
        } else {
            HttpClient::getInstance()->send(request); // the second waits in the worker's queue
        }
        request->release();
    }
    ASSERT_TRUE(server.waitForRequests(2));
    // The director ends (its scheduler with it) while the answers are still on their way.
    harness.reset();
    HttpClient::destroyInstance();
    // The next director (the log still goes through one) has a scheduler of
    // its own, to which the old threads must not post either.
    harness = std::make_unique<lark::test::DirectorHarness>();

    const auto deadline = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (destroyed < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(destroyed, 3) << "every request released by the thread that held it";
    EXPECT_FALSE(called);
    harness->frame();
    EXPECT_FALSE(called);
}

} // namespace
