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
    /// Runs what is queued, in order, outside the lock: what they queue waits
    /// for the next call. Each function is destroyed, with what it holds, as
    /// soon as it has run or thrown. When one throws, the exception goes on to
    /// the caller and the functions after it go back to the front of the
    /// queue, ahead of whatever came since, to run in the next call. `room` is
    /// the caller's vector lent for the run (its capacity is kept, so a steady
    /// frame allocates nothing). Main thread.
    void runAll(std::vector<std::function<void()>>& room);
    /// Drops what is queued and everything pushed from now on.
    void close();

private:
    /// Puts the functions from `first` on back at the front of the queue, in
    /// their order; once closed they are dropped.
    void putBack(std::vector<std::function<void()>>& functions, size_t first);

    std::mutex _mutex;
    std::vector<std::function<void()>> _functions;
    bool _closed = false;
};

} // namespace lark
