/*
 * Tests the process-wide task pool. getInstance gives the same pool on repeated calls while a
 * DirectorHarness exists, and destroyInstance tears it down. Tasks run off the main thread, and
 * their callbacks arrive only when the test pumps the director's scheduler with update, so each
 * test drives that loop itself. The tear-down test pins the order destroyInstance must keep: first
 * drop the queued tasks, then wait for the running one.
 */
#include "core/TaskPool.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "support/DirectorHarness.h"
#include "support/HangLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using lark::TaskPool;
using namespace std::chrono_literals;

TEST(TaskPool, DestroyingWithoutAPoolDoesNothingAndTwiceIsHarmless) {
    // Destroying before any pool exists must do nothing, and so must a second destroy in a row;
    // the pair at the end repeats this after a real pool is gone.
    TaskPool::destroyInstance();
    TaskPool::destroyInstance();
    lark::test::DirectorHarness harness;
    ASSERT_NE(TaskPool::getInstance(), nullptr);
    EXPECT_EQ(TaskPool::getInstance(), TaskPool::getInstance());
    TaskPool::destroyInstance();
    TaskPool::destroyInstance();
}

TEST(TaskPool, TasksFromSeveralThreadsDeliverEachCallbackOnceOnTheMainThread) {
    lark::test::DirectorHarness harness;
    TaskPool* pool = TaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    const auto mainThread = std::this_thread::get_id();
    constexpr int kThreads = 4, kTasksEach = 25;

    std::atomic<int> tasksRun{0};
    std::atomic<bool> taskOnMainThread{false};
    std::map<intptr_t, int> delivered; // main thread only
    bool callbackOffMainThread = false;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kTasksEach; ++i) {
                // Each of the 4 × 25 tasks gets a distinct id from 0 to 99; for example thread 2,
                // task 3 gives 53. The id travels as the void* param so the callback can count
                // deliveries per task, and id % 3 spreads the tasks over task types 0, 1 and 2.
                const intptr_t id = t * kTasksEach + i;
                pool->enqueue(
                    static_cast<TaskPool::TaskType>(id % 3),
                    [&](void* param) {
                        // delivered and this flag are written without a lock because the callbacks
                        // are expected to run on the main thread, inside update.
                        callbackOffMainThread |= std::this_thread::get_id() != mainThread;
                        ++delivered[reinterpret_cast<intptr_t>(param)];
                    },
                    reinterpret_cast<void*>(id),
                    [&] {
                        // Records whether any task body ran on the main thread, which must never
                        // happen.
                        taskOnMainThread = taskOnMainThread || std::this_thread::get_id() == mainThread;
                        ++tasksRun;
                    });
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // Pumps the scheduler in 1/60 s steps until all 100 distinct ids have arrived or the hang
    // limit passes. The sleep gives the worker threads time to run.
    const auto deadline = std::chrono::steady_clock::now() + lark::test::hangLimit();
    while (delivered.size() < size_t(kThreads * kTasksEach) && std::chrono::steady_clock::now() < deadline) {
        harness.director()->getScheduler()->update(1.0f / 60);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(tasksRun.load(), kThreads * kTasksEach);
    ASSERT_EQ(delivered.size(), size_t(kThreads * kTasksEach));
    for (const auto& [id, count] : delivered) {
        // A count above 1 would mean one task's callback was delivered more than once.
        EXPECT_EQ(count, 1) << id;
    }
    EXPECT_FALSE(callbackOffMainThread);
    EXPECT_FALSE(taskOnMainThread.load());
    TaskPool::destroyInstance();
}

TEST(TaskPool, TearDownFinishesTheRunningTaskAndDropsWhatIsQueued) {
    lark::test::DirectorHarness harness;
    TaskPool* pool = TaskPool::getInstance();
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, release = false;
    std::atomic<bool> runningFinished{false};
    std::atomic<int> laterRun{0};
    int callbacks = 0;

    pool->enqueue(
        TaskPool::TaskType::IO, [&](void*) { ++callbacks; }, nullptr,
        [&] {
            // The first task reports that it has started, then blocks until release is set by the
            // deleter below.
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            runningFinished = true;
        });
    {
        // The running task is let go only when the tear-down drops the tasks queued behind
        // it, which it does before it waits for the running one.
        std::shared_ptr<void> dropped(nullptr, [&](void*) {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
            changed.notify_all();
        });
        // Each queued task's lambda holds a copy of dropped. Once the block ends, only those
        // copies keep it alive, so its deleter runs when the pool destroys all five queued tasks.
        for (int i = 0; i < 5; ++i) {
            pool->enqueue(
                TaskPool::TaskType::IO, [&](void*) { ++callbacks; }, nullptr,
                [&laterRun, dropped] { ++laterRun; });
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until the first task is running, so destroyInstance meets one running task and
        // five queued ones.
        changed.wait(lock, [&] { return started; });
    }
    // If the pool waited for the running task before dropping the queued ones, the running task
    // would never be released and this call would block.
    TaskPool::destroyInstance();
    // The tear-down waited for the running task; nothing queued ran.
    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(laterRun.load(), 0);
    // Pumping after the tear-down shows that no callback is delivered, neither for the finished
    // task nor for the dropped ones.
    for (int i = 0; i < 10; ++i) {
        harness.director()->getScheduler()->update(1.0f / 60);
    }
    EXPECT_EQ(callbacks, 0);
}

} // namespace
