#pragma once

#include "net/XHttp.h"

#include "support/DirectorHarness.h"
#include "support/FrameWaits.h"

namespace vallorin::test {

using lark::test::runFramesUntil;

/// Destroys the engine's HTTP client and runs frames until its threads have
/// ended and handed back what they held: each posts to the director's
/// scheduler once more as it ends, so the director must outlive that.
inline void endHttpClient(lark::test::DirectorHarness& harness) {
    XHttp::getInstance()->destroyClient();
    lark::test::endHttpThreads(harness);
}

} // namespace vallorin::test
