#pragma once

#include "DemoCityProcess.h"
#include "net/XHttp.h"

#include "support/DirectorHarness.h"
#include "support/FrameWaits.h"

namespace vallorin::test {

using lark::test::runFramesUntil;

/// Sends one more request through the HTTP client's queue, to the shared demo
/// city, and runs frames until its reply has come: every request queued
/// before has then reached its server and had its reply delivered (see
/// deliverQueuedHttpAnswers). False at the hang limit.
inline bool deliverQueuedReplies(lark::test::DirectorHarness& harness) {
    return lark::test::deliverQueuedHttpAnswers(harness, sharedDemoCity().url("/queued/last"));
}

/// Destroys the engine's HTTP client and runs frames until its threads have
/// ended and handed back what they held: each posts to the director's
/// scheduler once more as it ends, so the director must outlive that.
inline void endHttpClient(lark::test::DirectorHarness& harness) {
    XHttp::getInstance()->destroyClient();
    lark::test::endHttpThreads(harness);
}

} // namespace vallorin::test
