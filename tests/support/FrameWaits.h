#pragma once

#include "support/DirectorHarness.h"
#include "support/HangLimit.h"

#include <chrono>
#include <functional>
#include <string>

namespace lark::test {

/// Runs main-loop passes (each 1/60 s on the harness's clock) until `done`
/// answers true or the real time runs out (at first: the hang limit);
/// answers `done`'s last answer.
bool runFramesUntil(DirectorHarness& harness, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = hangLimit());

/// Sends a GET of `url` through the HTTP client's queue and runs main-loop
/// passes until its answer has been delivered; false at the hang limit. The
/// queue performs its requests one after another and the main thread
/// delivers their answers in that order, so by then every answer to a
/// request queued before has been delivered or dropped: one that has not
/// come will not come.
bool deliverQueuedHttpAnswers(DirectorHarness& harness, const std::string& url);

/// Runs main-loop passes until every thread of the HTTP client, destroyed
/// clients' included, has ended, then one more, which takes what they handed
/// back to the main thread; false at the hang limit.
bool endHttpThreads(DirectorHarness& harness);

} // namespace lark::test
