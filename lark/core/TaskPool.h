#pragma once

#include "core/MainThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lark {

/// The engine's pool of worker threads for asynchronous tasks: three
/// workers, each with its own thread, queue of tasks and queue of callback
/// records. A task runs on its worker's thread; its callback then runs on the
/// main thread, at a following scheduler step. The director's reset destroys
/// the pool.
class TaskPool {
public:
    /// Which worker runs a task.
    enum class TaskType { IO = 0, NETWORK = 1, OTHER = 2 };

    /// A callback and the value handed to it.
    struct CallbackRecord {
        std::function<void(void*)> callback;
        void* param = nullptr;
    };

    /// One worker: a thread and its two queues.
    struct Worker {
        Worker();
        /// Stops the worker: queued tasks and callbacks are dropped without
        /// running, a running task is finished, the thread is joined.
        ~Worker();
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;

        void run();

        std::thread thread;
        std::deque<std::function<void()>> tasks;
        std::deque<CallbackRecord> callbacks;
        std::mutex lock;
        std::condition_variable wakeUp;
        bool stop = false;
        std::shared_ptr<MainThreadQueue> mainThread;
    };

    /// The pool, made on first use (on the main thread: it takes the
    /// director's queue to the main thread); null when it cannot be made.
    static TaskPool* getInstance();
    /// Destroys the pool when there is one, workers in reverse order; the
    /// pointer is null afterwards.
    static void destroyInstance();

    /// From any thread: `task` runs on the worker of `type`; afterwards
    /// `callback(param)` runs on the main thread (an empty callback is skipped).
    void enqueue(TaskType type, std::function<void(void*)> callback, void* param, std::function<void()> task);

private:
    TaskPool() = default;
    ~TaskPool() = default;

    Worker _workers[3];
};

} // namespace lark
