#pragma once

#include <chrono>

namespace lark::test {

/// The longest a test waits for an event before it calls the wait a hang. Tests wait for
/// the event itself; this limit only ends a wait that would otherwise never end, so it is
/// far above anything a loaded machine needs, and longer again under the sanitizers, which
/// run the code several times slower. (ctest ends any one test after two minutes.)
constexpr std::chrono::seconds hangLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::chrono::seconds(100);
#else
    return std::chrono::seconds(60);
#endif
}

} // namespace lark::test
