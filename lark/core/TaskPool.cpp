/*
 * Runs queued work on three worker threads, each started with the pool, each with a task queue and
 * a callback queue filled in one locked step. A worker waits for a task, runs it outside the lock,
 * then takes the next callback record and posts it to the main-thread queue captured at
 * construction. Stopping sets a flag under the lock, empties both queues and joins the thread.
 */
#include "core/TaskPool.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/Scheduler.h"

#include <new>
#include <system_error>

namespace lark {

namespace {
TaskPool* g_taskPool = nullptr;
}

TaskPool::Worker::Worker() : mainThread(Director::getInstance()->getScheduler()->getMainThreadQueue()) {
    try {
        thread = std::thread(&Worker::run, this);
    } catch (const std::system_error&) {
        log("TaskPool: could not start a worker thread");
    }
}

TaskPool::Worker::~Worker() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        while (!tasks.empty()) {
            tasks.pop_front();
        }
        while (!callbacks.empty()) {
            callbacks.pop_front();
        }
    }
    wakeUp.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void TaskPool::Worker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(lock);
            // Stop is checked before a task is taken, so tasks still queued at stop never run.
            wakeUp.wait(guard, [this] { return stop || !tasks.empty(); });
            if (stop) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        if (task) {
            task();
        }
        CallbackRecord record;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stopped while the task ran: its callback was dropped with the queue.
            if (stop) {
                return;
            }
            if (callbacks.empty()) {
                continue;
            }
            record = std::move(callbacks.front());
            callbacks.pop_front();
        }
        if (record.callback) {
            // The record is copied into the posted function, so it outlives this turn of the loop.
            mainThread->push([record] { record.callback(record.param); });
        }
    }
}

TaskPool* TaskPool::getInstance() {
    if (!g_taskPool) {
        // With nothrow, a failed allocation leaves the pointer null, and the next call tries
        // again.
        g_taskPool = new (std::nothrow) TaskPool();
    }
    return g_taskPool;
}

void TaskPool::destroyInstance() {
    // The workers' destructors run third, second, first.
    delete g_taskPool;
    g_taskPool = nullptr;
}

void TaskPool::enqueue(TaskType type, std::function<void(void*)> callback, void* param,
                       std::function<void()> task) {
    const int index = static_cast<int>(type);
    if (index < 0 || index > 2) {
        log("TaskPool: no worker for task type %d", index);
        return;
    }
    Worker& worker = _workers[index];
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        if (worker.stop) {
            return;
        }
        worker.tasks.push_back(std::move(task));
        // Task and callback are pushed under the same lock, so the n-th callback taken belongs to
        // the n-th task.
        worker.callbacks.push_back({std::move(callback), param});
    }
    worker.wakeUp.notify_one();
}

} // namespace lark
