#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace lark {

/// Rides along with a callback that is owed one call (a request's response
/// callback): when the last copy of the callback goes without the call
/// having been made (the client was destroyed before it answered), the
/// notice's action runs. The callback marks the notice answered as it is
/// called.
///     auto notice = DropNotice::make([url] { forget(url); });
///     request->setResponseCallback([notice](HttpClient*, HttpResponse* response) {
///         notice->answered();
///         ...
///     });
///
/// The action runs as the notice is destroyed, where the callback was let
/// go of: it calls out to nobody and throws nothing; what must call out (a
/// delegate told of the failure) it queues for the main thread.
class DropNotice {
public:
    static std::shared_ptr<DropNotice> make(std::function<void()> onDropped);
    ~DropNotice();
    DropNotice(const DropNotice&) = delete;
    DropNotice& operator=(const DropNotice&) = delete;

    /// The call was made: the action will not run.
    void answered() { _answered.store(true, std::memory_order_relaxed); }
    bool isAnswered() const { return _answered.load(std::memory_order_relaxed); }

private:
    explicit DropNotice(std::function<void()> onDropped) : _onDropped(std::move(onDropped)) {}

    std::function<void()> _onDropped;
    std::atomic<bool> _answered{false};
};

} // namespace lark
