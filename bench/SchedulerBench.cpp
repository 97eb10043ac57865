// One scheduler step with 1,000 running timers and 1,000 running actions,
// two ways in the same run:
//   engine: 1,000 running nodes, each with a keyed timer (interval 0,
//           forever) and a repeated move (RepeatForever of a 1 s MoveBy);
//           a frame is one Scheduler::update of the director's scheduler,
//           which steps the action manager, then walks the timers;
//   floor:  the same timer callbacks and the same actions' steps, on 1,000
//           other nodes, called from two plain loops over vectors.
// Reported: the median wall time per frame of each (over rounds of frames)
// and their ratio. For instruction counts run it under callgrind, collecting
// the engine's frames only:
//   valgrind --tool=callgrind --toggle-collect='*engineFrames*' SchedulerBench 200 1
// and divide by the frames.
//
// Usage: SchedulerBench [frames per round [rounds]]

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "scene/MoveBy.h"
#include "scene/Node.h"
#include "scene/RepeatForever.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kTimers = 1000;
constexpr float kFrame = 1.0f / 60.0f;

__attribute__((noinline)) void engineFrames(lark::Scheduler* scheduler, int frames) {
    for (int i = 0; i < frames; ++i) {
        scheduler->update(kFrame);
    }
}

__attribute__((noinline)) void floorFrames(const std::vector<std::function<void(float)>>& callbacks,
                                           const std::vector<lark::Action*>& actions, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (lark::Action* action : actions) {
            action->step(kFrame);
        }
        for (const auto& callback : callbacks) {
            callback(kFrame);
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Run> double microsecondsPerFrame(Run&& run, int frames) {
    const auto start = std::chrono::steady_clock::now();
    run(frames);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / frames;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    lark::Director* director = lark::Director::getInstance();
    lark::Scheduler* scheduler = director->getScheduler();
    long fired = 0;
    auto tick = [&fired](float) { ++fired; };

    auto* root = new lark::Node();
    root->onEnter();
    for (int i = 0; i < kTimers; ++i) {
        auto* node = new lark::Node();
        root->addChild(node);
        node->release();
        node->scheduleCallback(tick, 0.0f, "tick");
        node->runAction(lark::RepeatForever::create(lark::MoveBy::create(1.0f, lark::Vec3(1, 0, 0))));
    }

    std::vector<lark::Node*> floorNodes;
    std::vector<lark::Action*> floorActions;
    std::vector<std::function<void(float)>> floorCallbacks(kTimers, tick);
    for (int i = 0; i < kTimers; ++i) {
        auto* node = new lark::Node();
        auto* action = lark::RepeatForever::create(lark::MoveBy::create(1.0f, lark::Vec3(1, 0, 0)));
        action->retain();
        action->startWithTarget(node);
        floorNodes.push_back(node);
        floorActions.push_back(action);
    }
    lark::PoolManager::getInstance()->getCurrentPool()->clear();

    // Warm-up: the timers' clocks start, the actions take their first tick.
    engineFrames(scheduler, 10);
    floorFrames(floorCallbacks, floorActions, 10);

    std::vector<double> engine;
    std::vector<double> floor;
    for (int round = 0; round < rounds; ++round) {
        engine.push_back(microsecondsPerFrame([&](int n) { engineFrames(scheduler, n); }, frames));
        floor.push_back(
            microsecondsPerFrame([&](int n) { floorFrames(floorCallbacks, floorActions, n); }, frames));
    }
    const double engineMedian = median(engine);
    const double floorMedian = median(floor);
    std::printf("1,000 timers and 1,000 actions, %d frames x %d rounds (median per frame)\n", frames, rounds);
    std::printf("  engine: %8.2f us\n", engineMedian);
    std::printf("  floor:  %8.2f us\n", floorMedian);
    std::printf("  engine / floor: %.2f\n", engineMedian / floorMedian);
    std::printf("  (timer calls: %ld)\n", fired);

    for (lark::Action* action : floorActions) {
        action->release();
    }
    for (lark::Node* node : floorNodes) {
        node->release();
    }
    root->onExit();
    root->cleanup();
    root->release();
    return 0;
}
