#pragma once

#include <functional>
#include <utility>

namespace lark::test {

/// Runs a test's hook when it is armed, disarming it first: it runs once,
/// and may arm itself (or another) again from inside.
template <class... Params, class... Args> void runOnce(std::function<void(Params...)>& hook, Args&&... args) {
    if (std::function<void(Params...)> armed = std::exchange(hook, nullptr)) {
        armed(std::forward<Args>(args)...);
    }
}

} // namespace lark::test
