#pragma once

#include "net/XHttp.h"

#include "core/HttpClient.h"
#include "support/DirectorHarness.h"
#include "support/HangLimit.h"

#include <chrono>
#include <functional>
#include <thread>

namespace vallorin::test {

/// Runs main-loop passes (each 1/60 s on the harness's clock) until `done`
/// answers true or the real time runs out (at first: the hang limit);
/// answers `done`'s last answer.
inline bool runFramesUntil(lark::test::DirectorHarness& harness, const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = lark::test::hangLimit()) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        harness.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Runs main-loop passes for a stretch of real time.
inline void runFramesFor(lark::test::DirectorHarness& harness, std::chrono::milliseconds time) {
    runFramesUntil(
        harness, [] { return false; }, time);
}

/// Destroys the engine's HTTP client and runs frames until its threads have
/// ended and handed back what they held: each posts to the director's
/// scheduler once more as it ends, so the director must outlive that.
inline void endHttpClient(lark::test::DirectorHarness& harness) {
    XHttp::getInstance()->destroyClient();
    runFramesUntil(harness, [] { return lark::network::HttpClient::runningThreads() == 0; });
    harness.frame();
}

} // namespace vallorin::test
