#include "core/MainThreadQueue.h"

#include <iterator>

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

void MainThreadQueue::runAll(std::vector<std::function<void()>>& room) {
    // The run works on a vector of its own, so that a function that runs the
    // queue again (a nested frame) finds the caller's room empty instead of
    // pulling this run's functions from under it.
    std::vector<std::function<void()>> running;
    running.swap(room);
    takeAll(running);
    // The end of the run, returned or thrown: the functions not yet run go
    // back to the front of the queue, and the room goes back to the caller.
    struct RunEnd {
        MainThreadQueue* queue;
        std::vector<std::function<void()>>& running;
        std::vector<std::function<void()>>& room;
        size_t next = 0;
        ~RunEnd() {
            if (next < running.size()) {
                queue->putBack(running, next);
            }
            running.clear();
            room.swap(running);
        }
    } end{this, running, room};
    while (end.next < running.size()) {
        const std::function<void()> function = std::move(running[end.next++]);
        function();
    }
}

void MainThreadQueue::putBack(std::vector<std::function<void()>>& functions, size_t first) {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed) {
            dropped.assign(std::make_move_iterator(functions.begin() + ptrdiff_t(first)),
                           std::make_move_iterator(functions.end()));
        } else {
            _functions.insert(_functions.begin(),
                              std::make_move_iterator(functions.begin() + ptrdiff_t(first)),
                              std::make_move_iterator(functions.end()));
        }
    }
    // Destroyed outside the lock: a function's captures may queue again.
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
