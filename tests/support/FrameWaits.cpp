/*
 * Helpers that run the harness's main loop from a test until a condition holds or real time runs
 * out, and use that loop to flush the HTTP client's queue and to wait out its threads.
 */
#include "support/FrameWaits.h"

#include "core/HttpClient.h"
#include "core/HttpRequest.h"

#include <memory>
#include <thread>

namespace lark::test {

bool runFramesUntil(DirectorHarness& harness, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is asked before the deadline is checked, so a condition that is already true returns
    // true without running a pass.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        harness.frame();
        // The short real sleep gives the HTTP worker threads time to run between passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool deliverQueuedHttpAnswers(DirectorHarness& harness, const std::string& url) {
    // Shared with the callback, which may still come after a wait given up at the hang limit.
    auto answered = std::make_shared<bool>(false);
    auto* request = new network::HttpRequest();
    request->setRequestType(network::HttpRequest::Type::Get);
    request->setUrl(url);
    request->setResponseCallback(
        [answered](network::HttpClient*, network::HttpResponse*) { *answered = true; });
    network::HttpClient::getInstance()->send(request);
    request->release();
    return runFramesUntil(harness, [&] { return *answered; });
}

bool endHttpThreads(DirectorHarness& harness) {
    // The extra pass after the wait runs whether or not the threads ended in time.
    const bool ended = runFramesUntil(harness, [] { return network::HttpClient::runningThreads() == 0; });
    harness.frame();
    return ended;
}

} // namespace lark::test
