/*
 * Tests the frame clock, in which LKDirectorCaller keeps a display link on the main LKRunLoop.
 * Each refresh of that run loop is one screen refresh; the link fires once every interval
 * refreshes and the director then draws a frame. The cases cover frames per refresh count and
 * seconds turned into an interval (1.0 s gives 60). They also cover the director passing its
 * interval to the clock through the application, and Application::run starting the clock only
 * after a successful launch. The shared caller is destroyed after each case so the next one starts
 * with no display link.
 */
#include "platform/LKDirectorCaller.h"

#include "core/DisplayLinkDirector.h"
#include "platform/Application.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKRunLoop.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using lark::LKDirectorCaller;
using lark::LKRunLoop;
using lark::test::DirectorHarness;

// The program's application as far as the frame clock is concerned.
class ClockApplication : public lark::Application {
public:
    explicit ClockApplication(bool launches = true) : _launches(launches) {}
    // Counts every launch attempt, while the result returned is fixed at construction.
    bool applicationDidFinishLaunching() override {
        ++launches;
        return _launches;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    int launches = 0;

private:
    bool _launches;
};

void refresh(int times) {
    for (int i = 0; i < times; ++i) {
        LKRunLoop::main()->refresh();
    }
}

TEST(LKDirectorCaller, TheFrameClockDrivesOneFrameEveryIntervalRefreshes) {
    struct Case {
        int interval;
        int refreshes;
        uint32_t frames;
    };
    // With interval 15, 31 refreshes give 31 / 15 rounded down, 2 frames; interval 0 fires at
    // every refresh, the same as 1.
    const Case cases[] = {{1, 12, 12}, {2, 12, 6}, {15, 31, 2}, {0, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        DirectorHarness harness;
        harness.installView();
        harness.director()->runWithScene(lark::Scene::create());
        LKDirectorCaller* caller = LKDirectorCaller::sharedDirectorCaller();
        caller->setInterval(c.interval);
        caller->startMainLoop();
        const uint32_t before = harness.director()->getTotalFrames();
        refresh(c.refreshes);
        EXPECT_EQ(harness.director()->getTotalFrames() - before, c.frames);
        LKDirectorCaller::destroy();
        // After destroy, further refreshes must add nothing and must leave no link on the run
        // loop.
        refresh(4); // no caller, no frames
        EXPECT_EQ(harness.director()->getTotalFrames() - before, c.frames);
        EXPECT_EQ(LKRunLoop::main()->getDisplayLinkCount(), 0u);
    }
}

TEST(LKDirectorCaller, TheAnimationIntervalBecomesRefreshesPerFrame) {
    struct Case {
        double seconds;
        int interval;
    };
    // Beyond what an int counts, the clock waits as long as it can; below one
    // refresh, or not a number, it fires at every refresh.
    const Case cases[] = {{1.0 / 60.0, 1},  {1.0 / 30.0, 2},     {0.25, 15}, {1.0 / 120.0, 0}, {1.0, 60},
                          {1e300, INT_MAX}, {HUGE_VAL, INT_MAX}, {-1.0, 0},  {std::nan(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        LKDirectorCaller* caller = LKDirectorCaller::sharedDirectorCaller();
        caller->setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->getInterval(), c.interval);
        ASSERT_NE(caller->getDisplayLink(), nullptr); // changing the interval (re)starts the loop
        EXPECT_EQ(caller->getDisplayLink()->getFrameInterval(), c.interval);
        // Only one link is kept, so setting the interval again replaces the loop rather than
        // adding a second one.
        EXPECT_EQ(LKRunLoop::main()->getDisplayLinkCount(), 1u);
        LKDirectorCaller::destroy();
    }
}

TEST(LKDirectorCaller, TheDirectorHandsItsIntervalToTheClockThroughTheApplication) {
    ClockApplication application;
    {
        DirectorHarness harness;
        harness.installView();
        auto* director = static_cast<lark::DisplayLinkDirector*>(harness.director());
        director->runWithScene(lark::Scene::create()); // starts the animation
        LKDirectorCaller* caller = LKDirectorCaller::sharedDirectorCaller();
        // Starting the animation with a scene already set the clock to fire at every refresh.
        EXPECT_EQ(caller->getInterval(), 1);
        director->setAnimationInterval(0.25);
        // The director's 0.25 s reaches the caller as 15 refreshes through the live
        // ClockApplication.
        EXPECT_EQ(caller->getInterval(), 15);
        const uint32_t before = director->getTotalFrames();
        refresh(30);
        // 30 refreshes at an interval of 15 give 2 frames.
        EXPECT_EQ(director->getTotalFrames() - before, 2u);

        // A stopped director keeps the clock firing but draws nothing.
        director->stopAnimation();
        refresh(30);
        EXPECT_EQ(director->getTotalFrames() - before, 2u);
        EXPECT_EQ(LKRunLoop::main()->getDisplayLinkCount(), 1u);
    }
    // Destroyed only after the harness has gone, since the director used the caller up to the end
    // of that scope.
    LKDirectorCaller::destroy();
}

TEST(Application, RunStartsTheFrameClockOnlyAfterASuccessfulLaunch) {
    for (bool launches : {true, false}) {
        SCOPED_TRACE(launches);
        ClockApplication application(launches);
        // Building an application makes it the program's instance at once.
        EXPECT_EQ(lark::Application::getInstance(), &application);
        // run returns 0 whether or not the launch succeeds; only the clock shows the difference.
        EXPECT_EQ(application.run(), 0);
        EXPECT_EQ(application.launches, 1);
        EXPECT_EQ(LKRunLoop::main()->getDisplayLinkCount(), launches ? 1u : 0u);
        LKDirectorCaller::destroy();
    }
    // Once the last application is destroyed, no instance is left.
    EXPECT_EQ(lark::Application::getInstance(), nullptr);
}

} // namespace
