#include "core/MainThreadQueue.h"

namespace lark {

bool MainThreadQueue::push(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_closed) {
        return false;
    }
    _functions.push_back(std::move(function));
    return true;
}

void MainThreadQueue::takeAll(std::vector<std::function<void()>>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(_mutex);
    out.swap(_functions);
}

void MainThreadQueue::close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        dropped.swap(_functions);
    }
    // Destroyed outside the lock: a function's captures may queue again.
}

} // namespace lark
