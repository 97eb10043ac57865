#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace lark::network {

/// Lets one thread end an HTTP transfer that another performs. Once cancel() was called, a
/// transfer under way ends at once and one not yet begun does not begin; either fails.
/// Shared by the thread that performs the transfer and whoever may cancel it.
class HttpCancellation {
public:
    /// Any thread. Wakes the transfer under way, if any.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }

    /// For the connection: `wake` makes its wait for the network return now. It is set
    /// when the transfer begins and cleared (an empty function) before what it uses goes;
    /// cancel() never calls it after that.
    void setWake(std::function<void()> wake);

private:
    std::mutex _mutex;
    std::atomic<bool> _cancelled{false};
    std::function<void()> _wake;
};

} // namespace lark::network
