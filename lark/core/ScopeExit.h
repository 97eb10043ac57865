#pragma once

#include <utility>

namespace lark {

/// Runs an action as the scope ends, whether it ends by a return or by an
/// exception: what a walker restores after calling out (a mark, a count, a
/// list put back) is restored on a throw too.
///     const ScopeExit restore([&] { _walking = false; });
template <typename Action> class ScopeExit {
public:
    explicit ScopeExit(Action action) : _action(std::move(action)) {}
    ~ScopeExit() { _action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action _action;
};

} // namespace lark
