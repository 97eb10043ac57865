#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace lark {

/// Functions handed over from other threads to run on the main thread. The
/// scheduler that runs them owns one and shares it with whoever queues from
/// another thread, so that a late function never reaches a scheduler that
/// is gone: once the scheduler closes the queue, what arrives is dropped.
class MainThreadQueue {
public:
    /// From any thread. False, and the function is dropped, once closed.
    bool push(std::function<void()> function);
    /// Moves what is queued into `out` (emptied first). Main thread.
    void takeAll(std::vector<std::function<void()>>& out);
    /// Drops what is queued and everything pushed from now on.
    void close();

private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _functions;
    bool _closed = false;
};

} // namespace lark
