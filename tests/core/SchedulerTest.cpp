#include "core/Scheduler.h"
#include "core/Director.h"
#include "core/Ref.h"
#include "scene/MoveBy.h"
#include "scene/Node.h"
#include "scene/RepeatForever.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using lark::Ref;
using lark::Scheduler;

// A target whose selector and per-frame update record what they were given.
class Target : public Ref {
public:
    explicit Target(std::vector<std::string>* log = nullptr, std::string name = "")
        : _log(log), _name(name) {}
    void tick(float elapsed) {
        fired.push_back(elapsed);
        if (_log) {
            _log->push_back(_name + ".tick");
        }
    }
    void update(float dt) {
        updates.push_back(dt);
        if (_log) {
            _log->push_back(_name + ".update");
        }
    }
    std::vector<float> fired;
    std::vector<float> updates;

private:
    std::vector<std::string>* _log;
    std::string _name;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler = new Scheduler(); }
    void TearDown() override { scheduler->release(); }
    Scheduler* scheduler = nullptr;
};

// A target that lets go of its last reference in its own selector or
// update, then still uses itself: the scheduler holds it through the call.
class LetsGoOfItself : public Ref {
public:
    explicit LetsGoOfItself(std::vector<std::string>* log) : _log(log) {}
    ~LetsGoOfItself() override { _log->push_back("gone"); }
    void tick(float) { finish("tick"); }
    void update(float) { finish("update"); }

private:
    void finish(const char* what) {
        release();
        _log->push_back(what);
    }
    std::vector<std::string>* _log;
};

TEST(SchedulerCallOuts, ATargetIsHeldThroughItsSelectorAndItsUpdate) {
    for (const bool selector : {true, false}) {
        SCOPED_TRACE(selector ? "selector" : "update");
        auto* scheduler = new Scheduler();
        std::vector<std::string> log;
        auto* target = new LetsGoOfItself(&log);
        if (selector) {
            // Once: the first step starts its clock, the second fires it.
            scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(LetsGoOfItself::tick), target, 0.0f, 0, 0.0f,
                                        false);
            scheduler->update(0.1f);
        } else {
            scheduler->scheduleUpdate(target, 0, false);
        }
        scheduler->update(0.1f);
        EXPECT_EQ(log, (std::vector<std::string>{selector ? "tick" : "update", "gone"}));
        // A target that is no node does not unschedule itself as it goes.
        scheduler->unscheduleUpdate(target);
        scheduler->release();
    }
}

TEST(SchedulerConstants, RepeatForeverIsTwoToTheThirtySecondMinusTwo) {
    EXPECT_EQ(lark::kRepeatForever, 4294967294u);
}

// The firing rule, for selector timers and keyed callbacks alike: the first
// update only starts the clock, a timer fires at most once per step with the
// time accumulated since its last firing, a delay replaces the first
// interval (its surplus carried over), and repeat r means r + 1 firings.
TEST_F(SchedulerTest, TimerTable) {
    struct Case {
        const char* name;
        float interval;
        uint32_t repeat;
        float delay;
        std::vector<float> steps;
        std::vector<float> fired;
    };
    const Case cases[] = {
        {"interval 0 fires every step from the second on",
         0.0f,
         lark::kRepeatForever,
         0.0f,
         {0.5f, 0.25f, 0.125f, 1.0f},
         {0.25f, 0.125f, 1.0f}},
        {"forever never catches up after a long step",
         1.0f,
         lark::kRepeatForever,
         0.0f,
         {0.5f, 2.5f, 0.5f, 0.5f, 3.0f},
         {2.5f, 1.0f, 3.0f}},
        {"repeat 2 fires three times",
         1.0f,
         2,
         0.0f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         {1.0f, 1.0f, 1.0f}},
        {"repeat 0 with a delay fires once when the delay has passed",
         0.0f,
         0,
         2.0f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f},
         {2.25f}},
        {"repeat 1 carries the surplus of the delay into the interval",
         1.0f,
         1,
         0.5f,
         {0.0f, 0.75f, 0.5f, 0.25f, 0.5f, 0.5f},
         {0.75f, 1.0f}},
        {"forever with a delay waits once, then keeps the interval",
         0.5f,
         lark::kRepeatForever,
         1.0f,
         {0.0f, 0.75f, 0.75f, 0.125f, 0.5f, 0.25f},
         {1.5f, 0.625f, 0.5f}},
        {"the first step only starts the clock even when long",
         0.5f,
         0,
         0.0f,
         {10.0f, 0.25f, 0.25f, 1.0f},
         {0.5f}},
    };
    for (const Case& c : cases) {
        for (bool keyed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keyed ? " (keyed callback)" : " (selector)"));
            Target target;
            std::vector<float> fired;
            if (keyed) {
                scheduler->scheduleCallback([&fired](float elapsed) { fired.push_back(elapsed); }, &target,
                                            c.interval, c.repeat, c.delay, false, "key");
            } else {
                scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &target, c.interval,
                                            c.repeat, c.delay, false);
            }
            for (float dt : c.steps) {
                scheduler->update(dt);
            }
            EXPECT_EQ(keyed ? fired : target.fired, c.fired);
            scheduler->unscheduleAllForTarget(&target);
        }
    }
}

TEST_F(SchedulerTest, AFinishedTimerIsDestroyedAndItsTargetForgotten) {
    Target target;
    int calls = 0;
    scheduler->scheduleCallback([&calls](float) { ++calls; }, &target, 0.0f, 0, 0.0f, false, "once");
    for (int i = 0; i < 4; ++i) {
        scheduler->update(0.1f);
    }
    EXPECT_EQ(calls, 1);
    // A new timer under the same key is a fresh one (it starts its clock again)
    // rather than an interval change of the finished one.
    scheduler->scheduleCallback([&calls](float) { calls += 10; }, &target, 0.0f, 0, 0.0f, false, "once");
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 11);
}

TEST_F(SchedulerTest, SchedulingTheSameKeyOrSelectorAgainOnlyChangesTheInterval) {
    Target target;
    std::vector<std::string> calls;
    scheduler->scheduleCallback([&calls](float) { calls.push_back("first"); }, &target, 1.0f, 0, 0.0f, false,
                                "k");
    scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &target, 1.0f, 0, 0.0f, false);
    scheduler->update(0.0f);
    scheduler->update(0.25f);
    // Same key: the callback, repeat and elapsed time stay; only the interval changes.
    scheduler->scheduleCallback([&calls](float) { calls.push_back("second"); }, &target, 0.5f,
                                lark::kRepeatForever, 0.0f, false, "k");
    scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &target, 0.5f, lark::kRepeatForever,
                                0.0f, false);
    scheduler->update(0.25f);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(target.fired, std::vector<float>{0.5f});
    // Repeat 0 was kept: both timers are gone after their one firing.
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(target.fired.size(), 1u);
}

// A time that is no time (not a number, infinite, negative) given as a
// time scale or as a step, or made by a scale times a long stall, would leave
// every clock stuck for good: a scale is refused and a step taken as 0, each
// with a line, and the timers and actions go on.
TEST(SchedulerBadTimes, NeverStopTheClocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(lark::test::DirectorHarness&)> apply;
        const char* line;
        float scaleAfter;
    };
    const Case cases[] = {
        {"a time scale that is not a number",
         [&](lark::test::DirectorHarness& h) { h.director()->getScheduler()->setTimeScale(nan); },
         "Scheduler: refused a time scale of nan; it stays 1", 1.0f},
        {"an infinite time scale",
         [&](lark::test::DirectorHarness& h) { h.director()->getScheduler()->setTimeScale(inf); },
         "Scheduler: refused a time scale of inf; it stays 1", 1.0f},
        {"a negative time scale",
         [&](lark::test::DirectorHarness& h) { h.director()->getScheduler()->setTimeScale(-1e9f); },
         "Scheduler: refused a time scale of -1e+09; it stays 1", 1.0f},
        {"a huge time scale over a long stall",
         [&](lark::test::DirectorHarness& h) {
             h.director()->getScheduler()->setTimeScale(1e38f);
             h.frame(30.0);
             h.director()->getScheduler()->setTimeScale(1.0f);
         },
         "Scheduler: a step of inf seconds is taken as 0", 1.0f},
        {"a step that is not a number",
         [&](lark::test::DirectorHarness& h) { h.director()->getScheduler()->update(nan); },
         "Scheduler: a step of nan seconds is taken as 0", 1.0f},
        {"a negative step",
         [&](lark::test::DirectorHarness& h) { h.director()->getScheduler()->update(-inf); },
         "Scheduler: a step of -inf seconds is taken as 0", 1.0f},
        {"a time scale of 0 stops time until it is set again",
         [&](lark::test::DirectorHarness& h) {
             h.director()->getScheduler()->setTimeScale(0.0f);
             h.frame();
             h.director()->getScheduler()->setTimeScale(2.0f);
         },
         nullptr, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lark::test::DirectorHarness h;
        lark::Director* director = h.director();
        int ticks = 0;
        int target = 0;
        director->getScheduler()->scheduleCallbackForever([&ticks](float) { ++ticks; }, &target, 0.0f, false,
                                                          "tick");
        lark::Scene* scene = lark::Scene::create();
        director->runWithScene(scene);
        h.frame();
        auto* node = new lark::Node();
        scene->addChild(node);
        node->runAction(lark::RepeatForever::create(lark::MoveBy::create(1.0f, lark::Vec3(60, 0, 0))));
        h.frame();
        h.frame();
        testing::internal::CaptureStdout();
        c.apply(h);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.line ? std::string(c.line) + "\n" : "");
        EXPECT_EQ(director->getScheduler()->getTimeScale(), c.scaleAfter);
        const int ticksBefore = ticks;
        const float xBefore = node->getPositionX();
        h.frame();
        h.frame();
        EXPECT_EQ(ticks, ticksBefore + 2) << "the timer stopped";
        EXPECT_GT(node->getPositionX(), xBefore) << "the action stopped";
        EXPECT_TRUE(std::isfinite(node->getPositionX()));
        director->getScheduler()->unscheduleAllForTarget(&target);
        node->release();
    }
}

// A timer whose interval or delay is not a number would never fire: it is
// refused with a line, and a timer already there keeps its interval.
TEST_F(SchedulerTest, TimingsThatAreNotANumberAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Target target;
    int calls = 0;
    scheduler->scheduleCallback([&calls](float) { ++calls; }, &target, 0.0f, lark::kRepeatForever, 0.0f,
                                false, "k");
    const uint64_t registrations = scheduler->registrations();
    struct Case {
        const char* name;
        std::function<void()> schedule;
        const char* line;
    };
    const Case cases[] = {
        {"the key again with an interval that is not a number",
         [&] {
             scheduler->scheduleCallback([](float) {}, &target, nan, lark::kRepeatForever, 0.0f, false, "k");
         },
         "Scheduler: refused a timer whose interval or delay is not a number"},
        {"a new key with a delay that is not a number",
         [&] { scheduler->scheduleCallback([](float) {}, &target, 0.0f, 0, nan, false, "other"); },
         "Scheduler: refused a timer whose interval or delay is not a number"},
        {"a selector with an interval that is not a number",
         [&] {
             scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &target, nan, 0, 0.0f, false);
         },
         "Scheduler: refused a timer whose interval or delay is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        c.schedule();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "\n");
        EXPECT_EQ(scheduler->registrations(), registrations) << "something was scheduled";
    }
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 2) << "the timer already there lost its interval";
    EXPECT_TRUE(target.fired.empty());
    scheduler->unscheduleAllForTarget(&target);
}

// Per-frame callbacks run negative, zero and positive priorities in order,
// equal priorities in registration order, before any timer; the queued
// functions run last.
TEST_F(SchedulerTest, StepOrderFollowsPriorities) {
    std::vector<std::string> log;
    Target a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d"), e(&log, "e"), f(&log, "f"), g(&log, "g");
    Target timed(&log, "timed");
    scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &timed, 0.0f, lark::kRepeatForever,
                                0.0f, false);
    scheduler->scheduleUpdate(&a, 5, false);
    scheduler->scheduleUpdate(&b, -3, false);
    scheduler->scheduleUpdate(&c, 0, false);
    scheduler->scheduleUpdate(&d, -3, false);
    scheduler->scheduleUpdate(&e, INT_MIN, false);
    scheduler->scheduleUpdate(&f, 2, false);
    scheduler->scheduleUpdate(&g, 0, false);
    scheduler->queueForMainThread([&log] { log.push_back("queued"); });
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    const std::vector<std::string> step = {"e.update", "b.update", "d.update", "c.update",
                                           "g.update", "f.update", "a.update"};
    std::vector<std::string> expected = step;
    expected.push_back("queued");
    expected.insert(expected.end(), step.begin(), step.end());
    expected.push_back("timed.tick");
    EXPECT_EQ(log, expected);

    // A new priority outside the update moves the entry; the same priority keeps its place.
    log.clear();
    scheduler->scheduleUpdate(&a, -10, false);
    scheduler->scheduleUpdate(&e, INT_MIN, false);
    scheduler->unscheduleUpdate(&timed); // no per-frame entry: nothing happens
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"e.update", "a.update", "b.update", "d.update", "c.update",
                                             "g.update", "f.update", "timed.tick"}));
    scheduler->unscheduleAll();
    log.clear();
    scheduler->update(0.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(SchedulerTest, UnschedulingUpdatesDuringTheStepTakesEffectAfterIt) {
    std::vector<std::string> log;
    Target a(&log, "a"), b(&log, "b"), c(&log, "c");
    // a removes b (not yet called) and c; then registers c again in the same step.
    bool once = true;
    scheduler->scheduleEveryFrame(
        [&](float) {
            log.push_back("a.update");
            if (once) {
                once = false;
                scheduler->unscheduleUpdate(&b);
                scheduler->unscheduleUpdate(&c);
                scheduler->scheduleUpdate(&c, 7, false); // locked: revives c in its old place
            }
        },
        &a, 0, false);
    scheduler->scheduleUpdate(&b, 0, false);
    scheduler->scheduleUpdate(&c, 0, false);
    // The same target and priority again keeps the first callback.
    scheduler->scheduleEveryFrame([&](float) { log.push_back("replaced"); }, &a, 0, false);
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.update", "c.update", "a.update", "c.update"}));
}

TEST_F(SchedulerTest, TimersUnscheduledDuringTheirOwnStepNeitherSkipNorRepeat) {
    Target target;
    std::vector<std::string> log;
    // t1 removes itself on its second firing; t3 removes t1's neighbour t2 on its second firing.
    int t1Count = 0, t3Count = 0;
    scheduler->scheduleCallbackForever(
        [&](float) {
            log.push_back("t1");
            if (++t1Count == 2) {
                scheduler->unscheduleByKey("t1", &target);
            }
        },
        &target, 0.0f, false, "t1");
    scheduler->scheduleCallbackForever([&](float) { log.push_back("t2"); }, &target, 0.0f, false, "t2");
    scheduler->scheduleCallbackForever(
        [&](float) {
            log.push_back("t3");
            if (++t3Count == 3) {
                scheduler->unscheduleByKey("t2", &target);
            }
        },
        &target, 0.0f, false, "t3");
    scheduler->scheduleCallbackForever([&](float) { log.push_back("t4"); }, &target, 0.0f, false, "t4");
    for (int i = 0; i < 5; ++i) {
        scheduler->update(0.1f);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"t1", "t2", "t3", "t4", // second step
                                             "t1", "t2", "t3", "t4", // t1 removes itself
                                             "t2", "t3", "t4",       // t3 removes the earlier t2
                                             "t3", "t4"}));
}

TEST_F(SchedulerTest, UnscheduleAllForTargetFromItsOwnTimerStopsTheRestOfItsStep) {
    std::vector<std::string> log;
    Target target(&log, "target");
    Target other(&log, "other");
    scheduler->scheduleUpdate(&target, 1, false);
    scheduler->scheduleCallbackForever(
        [&](float) {
            log.push_back("first");
            scheduler->unscheduleAllForTarget(&target);
        },
        &target, 0.0f, false, "first");
    scheduler->scheduleCallbackForever([&](float) { log.push_back("second"); }, &target, 0.0f, false,
                                       "second");
    scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &other, 0.0f, lark::kRepeatForever,
                                0.0f, false);
    scheduler->update(0.0f); // clocks start
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"target.update", "target.update", "first", "other.tick",
                                             "other.tick"}));
    // The record is gone: a new timer for the target starts from scratch.
    log.clear();
    scheduler->scheduleCallbackForever([&](float) { log.push_back("again"); }, &target, 0.0f, false, "first");
    scheduler->update(0.0f);
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"other.tick", "other.tick", "again"}));
    scheduler->unscheduleAllForTarget(&other);
    scheduler->unscheduleAllForTarget(&target);
}

TEST_F(SchedulerTest, PausedTargetsFreezeAndResumeWhereTheyWere) {
    Target target;
    scheduler->scheduleSelector(LARK_SCHEDULE_SELECTOR(Target::tick), &target, 1.0f, lark::kRepeatForever,
                                0.0f, false);
    scheduler->scheduleUpdate(&target, 0, false);
    scheduler->update(0.0f);
    scheduler->update(0.75f);
    scheduler->pauseTarget(&target);
    scheduler->update(5.0f);
    scheduler->update(5.0f);
    EXPECT_TRUE(target.fired.empty());
    EXPECT_EQ(target.updates, (std::vector<float>{0.0f, 0.75f}));
    scheduler->resumeTarget(&target);
    scheduler->update(0.25f); // 0.75 before the pause + 0.25
    EXPECT_EQ(target.fired, std::vector<float>{1.0f});
    EXPECT_EQ(target.updates, (std::vector<float>{0.0f, 0.75f, 0.25f}));

    // A target scheduled paused stays silent until resumed; a later call with
    // paused false does not wake an existing record.
    Target sleeper;
    scheduler->scheduleCallbackForever([&sleeper](float e) { sleeper.fired.push_back(e); }, &sleeper, 0.0f,
                                       true, "a");
    scheduler->scheduleCallbackForever([&sleeper](float e) { sleeper.fired.push_back(e); }, &sleeper, 0.0f,
                                       false, "b");
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    EXPECT_TRUE(sleeper.fired.empty());
    scheduler->resumeTarget(&sleeper);
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    EXPECT_EQ(sleeper.fired, (std::vector<float>{0.5f, 0.5f}));
    scheduler->unscheduleAllForTarget(&target);
    scheduler->unscheduleAllForTarget(&sleeper);
}

TEST_F(SchedulerTest, NullTargetsSelectorsAndEmptyKeysAreIgnored) {
    Target target;
    // A timer and a per-frame update that the ignored calls must leave alone.
    int live = 0;
    scheduler->scheduleCallbackForever([&live](float) { ++live; }, &target, 0.0f, false, "live");
    scheduler->scheduleUpdate(&target, 0, false);

    scheduler->scheduleSelector(nullptr, &target, 0.0f, 0, 0.0f, false);
    scheduler->scheduleCallback([](float) { FAIL() << "an empty key is not scheduled"; }, &target, 0.0f, 0,
                                0.0f, false, "");
    scheduler->unscheduleSelector(nullptr, &target);
    scheduler->unscheduleByKey("", &target);
    scheduler->unscheduleByKey("absent", &target);
    scheduler->unscheduleAllForTarget(nullptr);
    scheduler->unscheduleUpdate(nullptr);
    for (int step = 0; step < 3; ++step) {
        scheduler->update(0.1f);
    }

    // The first step only starts the timer's clock; the update runs every step.
    EXPECT_EQ(live, 2);
    EXPECT_EQ(target.updates.size(), 3u);
    EXPECT_TRUE(target.fired.empty());
    scheduler->unscheduleAllForTarget(&target);
}

TEST_F(SchedulerTest, FunctionsQueuedFromOtherThreadsRunInTheNextStepOnTheCallingThread) {
    std::vector<std::string> log;
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            scheduler->queueForMainThread([&, i] {
                log.push_back("job" + std::to_string(i));
                ranOn.push_back(std::this_thread::get_id());
                if (i == 2) {
                    // Queued while the queue runs: waits for the next step.
                    scheduler->queueForMainThread([&] { log.push_back("follow-up"); });
                }
            });
        }
    });
    worker.join();
    EXPECT_TRUE(log.empty());
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"job0", "job1", "job2"}));
    for (auto id : ranOn) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    scheduler->update(0.0f);
    EXPECT_EQ(log.back(), "follow-up");
    scheduler->update(0.0f);
    EXPECT_EQ(log.size(), 4u);
}

// A queued function that throws: the exception reaches whoever runs the step,
// the function and what it holds go at once, and the functions queued after it
// run in the next step, in order, ahead of those queued since.
TEST_F(SchedulerTest, AQueuedFunctionThatThrowsLeavesTheRestForTheNextStep) {
    std::vector<std::string> log;
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> thrower = held;
    scheduler->queueForMainThread([&log] { log.push_back("before"); });
    scheduler->queueForMainThread([&log, held] {
        log.push_back("throws");
        throw std::runtime_error("from a queued function");
    });
    for (const char* name : {"after1", "after2"}) {
        scheduler->queueForMainThread([&log, name] { log.push_back(name); });
    }
    held.reset();

    EXPECT_THROW(scheduler->update(0.0f), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "throws"}));
    EXPECT_TRUE(thrower.expired()) << "the thrown function still holds what it captured";

    std::thread late([&] { scheduler->queueForMainThread([&log] { log.push_back("late"); }); });
    late.join();
    scheduler->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "throws", "after1", "after2", "late"}));
    scheduler->update(0.0f);
    EXPECT_EQ(log.size(), 5u) << "each ran once";
}

TEST_F(SchedulerTest, ManyThreadsQueueWithoutLosingAFunction) {
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                scheduler->queueForMainThread([&ran] { ++ran; });
            }
        });
    }
    // The main thread keeps stepping while the workers queue.
    for (int spins = 0; ran < 1000 && spins < 10000000; ++spins) {
        scheduler->update(0.0f);
        std::this_thread::yield();
    }
    for (auto& w : workers) {
        w.join();
    }
    scheduler->update(0.0f);
    EXPECT_EQ(ran, 1000);
}

} // namespace

// Changes made from the scheduler's own callbacks, each a case that broke
// the walk: what the callbacks logged, step by step ("|" between steps).
namespace {

using lark::Node;

// A node whose timers and per-frame update log into a shared list.
class LoggedNode : public Node {
public:
    explicit LoggedNode(std::vector<std::string>* log) : _log(log) {}
    ~LoggedNode() override { _log->push_back("gone"); }
    void first(float) {
        _log->push_back("first");
        // The parent held it alone: it dies here, inside its own timer.
        removeFromParentAndCleanup(false);
    }
    void second(float) { _log->push_back("second"); }
    void update(float) override { _log->push_back("update"); }

private:
    std::vector<std::string>* _log;
};

struct ChangeCase {
    const char* name;
    // Runs the case on the director's scheduler, logging into `log`.
    std::function<void(Scheduler* scheduler, std::vector<std::string>& log)> run;
    std::vector<std::string> expected;
};

// Steps the scheduler, marking each step in the log; a step that throws is
// logged as "caught".
void steps(Scheduler* scheduler, std::vector<std::string>& log, int count) {
    for (int i = 0; i < count; ++i) {
        try {
            scheduler->update(0.25f);
        } catch (const std::runtime_error&) {
            log.push_back("caught");
        }
        log.push_back("|");
    }
}

const ChangeCase kChangeCases[] = {
    {"ReRegisteredAfterAnUnscheduleTheNewCallbackRuns",
     [](Scheduler* s, std::vector<std::string>& log) {
         int a = 0, b = 0;
         bool once = true;
         s->scheduleEveryFrame(
             [&](float) {
                 log.push_back("b");
                 if (std::exchange(once, false)) {
                     s->unscheduleUpdate(&a);
                     s->scheduleEveryFrame([&](float) { log.push_back("a2"); }, &a, 1, false);
                 }
             },
             &b, 0, false);
         s->scheduleEveryFrame([&](float) { log.push_back("a1"); }, &a, 1, false);
         steps(s, log, 2);
         s->unscheduleUpdate(&a);
         s->unscheduleUpdate(&b);
     },
     // The new callback takes the entry's place at once; the old one never runs again.
     {"b", "a2", "|", "b", "a2", "|"}},
    {"ANewPriorityAndCallbackFromItsOwnCallTakeEffectFromTheNextStep",
     [](Scheduler* s, std::vector<std::string>& log) {
         int a = 0, b = 0;
         bool once = true;
         s->scheduleEveryFrame(
             [&](float) {
                 log.push_back("a1");
                 if (std::exchange(once, false)) {
                     s->scheduleEveryFrame([&](float) { log.push_back("a2"); }, &a, 3, false);
                 }
             },
             &a, 1, false);
         s->scheduleEveryFrame([&](float) { log.push_back("b"); }, &b, 2, false);
         steps(s, log, 3);
         s->unscheduleUpdate(&a);
         s->unscheduleUpdate(&b);
     },
     {"a1", "b", "|", "b", "a2", "|", "b", "a2", "|"}},
    {"ARunOnceTimerThatUnschedulesItselfAndSchedulesItsKeyAgain",
     [](Scheduler* s, std::vector<std::string>& log) {
         int target = 0;
         s->scheduleCallback(
             [&](float) {
                 log.push_back("first");
                 s->unscheduleByKey("k", &target);
                 s->scheduleCallback([&](float) { log.push_back("second"); }, &target, 0.0f, 0, 0.0f, false,
                                     "k");
             },
             &target, 0.0f, 0, 0.0f, false, "k");
         steps(s, log, 4);
         s->unscheduleAllForTarget(&target);
     },
     // The new timer starts its clock in the step that made it, fires once in the next.
     {"|", "first", "|", "second", "|", "|"}},
    {"ATimerSchedulingItsKeyAgainFromItsLastFiringMakesANewTimer",
     [](Scheduler* s, std::vector<std::string>& log) {
         int target = 0;
         s->scheduleCallback(
             [&](float) {
                 log.push_back("first");
                 s->scheduleCallback([&](float) { log.push_back("second"); }, &target, 0.0f, 1, 0.0f, false,
                                     "k");
             },
             &target, 0.0f, 0, 0.0f, false, "k");
         steps(s, log, 5);
         s->unscheduleAllForTarget(&target);
     },
     {"|", "first", "|", "second", "|", "second", "|", "|"}},
    {"ATargetPausedByItsOwnTimerRunsNoFurtherTimerInThatStep",
     [](Scheduler* s, std::vector<std::string>& log) {
         int target = 0;
         bool once = true;
         s->scheduleCallbackForever(
             [&](float) {
                 log.push_back("t1");
                 if (std::exchange(once, false)) {
                     s->pauseTarget(&target);
                 }
             },
             &target, 0.0f, false, "t1");
         s->scheduleCallbackForever([&](float) { log.push_back("t2"); }, &target, 0.0f, false, "t2");
         steps(s, log, 3);
         s->resumeTarget(&target);
         steps(s, log, 1);
         s->unscheduleAllForTarget(&target);
     },
     {"|", "t1", "|", "|", "t1", "t2", "|"}},
    {"ATimerThatThrowsCountsItsFiringAndHoldsNothing",
     [](Scheduler* s, std::vector<std::string>& log) {
         int target = 0;
         // The throwing timer's callback owns this; it goes with the timer.
         auto owned = std::make_shared<int>(0);
         s->scheduleCallbackForever(
             [&, owned](float) {
                 log.push_back("boom");
                 s->unscheduleByKey("boom", &target);
                 throw std::runtime_error("boom");
             },
             &target, 0.0f, false, "boom");
         s->scheduleCallback([&](float) { log.push_back("once"); }, &target, 0.0f, 1, 0.0f, false, "once");
         std::weak_ptr<int> watch = owned;
         owned.reset();
         steps(s, log, 4);
         log.push_back(watch.expired() ? "released" : "held");
         s->unscheduleAllForTarget(&target);
     },
     // The step is cut at the throw; the next target's timer runs in the next steps as scheduled.
     {"|", "boom", "caught", "|", "once", "|", "once", "|", "released"}},
    {"APerFrameCallbackThatThrowsLeavesTheListsInOrder",
     [](Scheduler* s, std::vector<std::string>& log) {
         int a = 0, b = 0, c = 0;
         bool once = true;
         s->scheduleEveryFrame(
             [&](float) {
                 log.push_back("a");
                 if (std::exchange(once, false)) {
                     s->scheduleEveryFrame([&](float) { log.push_back("c"); }, &c, -1, false);
                     throw std::runtime_error("a");
                 }
             },
             &a, 0, false);
         s->scheduleEveryFrame([&](float) { log.push_back("b1"); }, &b, 1, false);
         steps(s, log, 1);
         // Outside the step: a replacement applies at once.
         s->unscheduleUpdate(&b);
         s->scheduleEveryFrame([&](float) { log.push_back("b2"); }, &b, 1, false);
         steps(s, log, 2);
         s->unscheduleUpdate(&a);
         s->unscheduleUpdate(&b);
         s->unscheduleUpdate(&c);
     },
     {"a", "caught", "|", "c", "a", "b2", "|", "c", "a", "b2", "|"}},
    {"AStepAskedForFromInsideAStepIsRefused",
     [](Scheduler* s, std::vector<std::string>& log) {
         int a = 0, b = 0, t = 0;
         bool once = true;
         s->scheduleEveryFrame(
             [&](float) {
                 log.push_back("a");
                 if (std::exchange(once, false)) {
                     s->update(0.25f);
                 }
             },
             &a, 0, false);
         s->scheduleEveryFrame([&](float) { log.push_back("b"); }, &b, 1, false);
         s->scheduleCallbackForever([&](float) { log.push_back("t"); }, &t, 0.0f, false, "t");
         steps(s, log, 2);
         s->unscheduleUpdate(&a);
         s->unscheduleUpdate(&b);
         s->unscheduleAllForTarget(&t);
     },
     {"a", "b", "|", "a", "b", "t", "|"}},
    {"ANodeFreedByItsFirstTimerIsNotCalledByItsSecond",
     [](Scheduler* s, std::vector<std::string>& log) {
         auto* parent = new Node();
         parent->onEnter();
         auto* node = new LoggedNode(&log);
         parent->addChild(node);
         node->release(); // the parent holds it alone
         node->scheduleSelector(LARK_SCHEDULE_SELECTOR(LoggedNode::first));
         node->scheduleSelector(LARK_SCHEDULE_SELECTOR(LoggedNode::second));
         steps(s, log, 3);
         parent->onExit();
         parent->release();
     },
     {"|", "first", "gone", "|", "|"}},
    {"APausedTimerDoesNotOutliveItsNode",
     [](Scheduler* s, std::vector<std::string>& log) {
         auto* node = new LoggedNode(&log);
         node->scheduleSelector(LARK_SCHEDULE_SELECTOR(LoggedNode::second)); // not running: paused
         void* address = node;
         node->release();
         // Whatever comes to live at that address next resumes it on entering.
         s->resumeTarget(address);
         steps(s, log, 2);
     },
     {"gone", "|", "|"}},
    {"ThePerFrameUpdateOfANodeFreedEarlierInTheStepIsNotCalled",
     [](Scheduler* s, std::vector<std::string>& log) {
         // Registered unpaused, as a node outside the scene may do.
         Node* node = new LoggedNode(&log);
         s->scheduleUpdate(node, 1, false);
         int remover = 0;
         s->scheduleEveryFrame(
             [&](float) {
                 log.push_back("remover");
                 if (node) {
                     std::exchange(node, nullptr)->release();
                 }
             },
             &remover, 0, false);
         steps(s, log, 2);
         s->unscheduleUpdate(&remover);
     },
     {"remover", "gone", "|", "remover", "|"}},
};

class SchedulerChangesFromCallbacks : public ::testing::TestWithParam<ChangeCase> {
protected:
    lark::test::DirectorHarness harness;
};

TEST_P(SchedulerChangesFromCallbacks, Case) {
    std::vector<std::string> log;
    GetParam().run(harness.director()->getScheduler(), log);
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SchedulerChangesFromCallbacks, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

} // namespace
