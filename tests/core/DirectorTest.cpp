/*
 * Tests the director through a DirectorHarness, which supplies its clock, its view and its frames.
 * The areas covered are the defaults read at creation, the fixed order of a frame's steps, how
 * delta time is measured, animation stop and start, the scene stack's life-cycle calls, the
 * autorelease pool, functions queued from other threads, matrix stacks and projection, and console
 * logging. RecordingScene writes each life-cycle call as "<label> <call>" into a vector that the
 * test owns. StackCase and play run a scripted sequence of stack changes against a fresh director
 * and compare the resulting log. Each test builds its own harness, but settings held by static
 * functions, such as the image decoder's PVR switch, outlive it.
 */
#include "core/Director.h"
#include "core/AutoreleasePool.h"
#include "core/Console.h"
#include "core/DisplayLinkDirector.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "platform/Application.h"
#include "rendering/Image.h"
#include "rendering/Texture2D.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using lark::Director;
using lark::Scene;
using lark::test::DirectorHarness;

// A scene that writes its life cycle into a shared log.
class RecordingScene : public Scene {
public:
    // The initializer lambda captures the arguments by reference and sets the fields before
    // init(), so the scene logs under its label from its first call. The value of init() decides
    // whether the creation succeeds.
    static RecordingScene* create(std::vector<std::string>* log, const std::string& name,
                                  bool logDraws = false) {
        return lark::makeRef<RecordingScene>([&](RecordingScene* s) {
            s->_log = log;
            s->_label = name;
            s->_logDraws = logDraws;
            return s->init();
        });
    }
    // Logs "gone" when the scene's last reference is released. This lets the log show when the
    // director or the pool lets a scene go, relative to the other calls.
    ~RecordingScene() override { record("gone"); }
    // The entry is recorded before the base call. A `throwIn` of "enter" therefore throws before
    // Scene::onEnter runs, which is why the throwing scene never logs "entered".
    void onEnter() override {
        record("enter");
        Scene::onEnter();
    }
    // Same pattern as onEnter: record first, then the base call, so a throw here skips the base's
    // work.
    void onEnterTransitionFinished() override {
        record("entered");
        Scene::onEnterTransitionFinished();
    }
    // Throwing here skips the base exit transition. The throw-case test then shows that this
    // scene's onExit and cleanup are never called.
    void onExitTransitionStarted() override {
        record("exiting");
        Scene::onExitTransitionStarted();
    }
    // Record first, then Scene::onExit. A throw here skips the base exit, and the director then
    // skips this scene's cleanup as well.
    void onExit() override {
        record("exit");
        Scene::onExit();
    }
    // Throwing here stops the base cleanup. The director still lets the scene go and lets the
    // coming scene enter.
    void cleanup() override {
        record("cleanup");
        Scene::cleanup();
    }
    // Draws nothing. With `_logDraws` set it logs "draw", which places the scene's render within
    // the frame's order of steps.
    void draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) override {
        if (_logDraws) {
            record("draw");
        }
    }

    /// The call named ("enter", "exit", "cleanup"...) throws after its record.
    std::string throwIn;
    /// Runs inside the call named `hookIn`, once, after its record.
    std::string hookIn;
    // Emptied by record() before it is called, so a hook runs at most once, even if its call is
    // made again.
    std::function<void()> hook;

private:
    // The order is log entry, then hook, then throw. With `throwIn` set to "exit", for example, "A
    // exit" is logged and any hook for "exit" runs before the exception leaves.
    void record(const char* what) {
        if (_log) {
            _log->push_back(_label + " " + what);
        }
        // std::exchange empties the hook before calling it. A scene switch asked for from inside
        // the hook may lead back to the same call, and it then finds no hook to run a second time.
        if (hook && hookIn == what) {
            std::exchange(hook, nullptr)();
        }
        // Checked after the log entry and the hook, so the expected logs always contain the entry
        // of the call that threw.
        if (throwIn == what) {
            throw std::runtime_error(what);
        }
    }
    // With a null log nothing is recorded, but hooks and throws still work.
    std::vector<std::string>* _log = nullptr;
    std::string _label;
    bool _logDraws = false;
};

// Each listener checks that the event carries the director singleton as its user data, then logs
// the event's name. The lambda keeps `name` as a pointer, so callers pass string constants.
void listen(Director* director, const char* name, std::vector<std::string>* log) {
    director->getEventDispatcher()->addCustomListener(name, [log, name](lark::EventCustom* event) {
        EXPECT_EQ(event->getUserData(), Director::getInstance());
        log->push_back(name);
    });
}

// A default appears here either as a getter's value or, for the PVR switch, as how a file is
// decoded once the director exists.
TEST(Director, CreationReadsTheConfigurationDefaults) {
    // No configuration key says that PVR version 2 files carry premultiplied
    // alpha: a new director sets the decoder's switch back to false.
    lark::Image::setPVRv2AlphaPremultiplied(true);
    // The switch was set to true before the harness was made, so only the new director's reading
    // of its configuration can turn it off.
    DirectorHarness harness;
    // A PVR version 2 file from the test data. Decoding it shows the switch's state through
    // hasPremultipliedAlpha().
    std::ifstream file(LARK_TEST_DATA_DIR "/images/compressed/rgba8888_levels.pvr", std::ios::binary);
    const std::vector<unsigned char> pvr((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
    lark::Image image;
    const bool decoded = image.initFromEncodedData(pvr.data(), int64_t(pvr.size()));
    // Reset before the assertion, so that a failed decode cannot leave the switch set for later
    // tests.
    lark::Image::setPVRv2AlphaPremultiplied(false);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(image.hasPremultipliedAlpha()) << "the PVR alpha setting was not read";
    Director* director = harness.director();
    // Sixty frames a second by default.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::Projection::_3D);
    EXPECT_EQ(lark::Texture2D::getDefaultPixelFormat(), lark::Texture2D::PixelFormat::RGBA8888);
    EXPECT_NE(director->getScheduler(), nullptr);
    EXPECT_NE(director->getActionManager(), nullptr);
    EXPECT_NE(director->getEventDispatcher(), nullptr);
    EXPECT_NE(director->getRenderer(), nullptr);
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_NE(director->getConsole(), nullptr);
    // No view has been installed, so the window and visible sizes are still zero.
    EXPECT_EQ(director->getWinSize(), lark::Size::ZERO);
    EXPECT_EQ(director->getVisibleSize(), lark::Size::ZERO);
    EXPECT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_EQ(Director::getInstance(), director);
}

// One frame, in its fixed order: input poll, scheduler (per-frame updates,
// timers, queued functions), "director_after_update", scene switch, the
// scene's render, "director_after_visit", "director_after_draw", swap. A
// frame that would look like the one on screen runs every step but the swap.
TEST(Director, FrameRunsItsStepsInOrder) {
    // The "poll" and "swap" entries come from the view that installView adds with this log.
    std::vector<std::string> log; // outlives the harness: scenes log while it shuts down
    DirectorHarness harness;
    Director* director = harness.director();
    // The view logs its input poll and its buffer swap into the same log as the scenes and events.
    harness.installView(&log);
    for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT,
                             Director::EVENT_AFTER_DRAW, Director::EVENT_PROJECTION_CHANGED}) {
        listen(director, name, &log);
    }
    // Only its address is used, as the scheduler's key for both callbacks. They are removed at the
    // end because `target` dies before the harness.
    int target = 0;
    director->getScheduler()->scheduleEveryFrame([&log](float) { log.push_back("update"); }, &target, 0,
                                                 false);
    // A timer with a zero interval. Its clock only starts in the first frame, so "timer" first
    // appears in the second frame.
    director->getScheduler()->scheduleCallbackForever([&log](float) { log.push_back("timer"); }, &target,
                                                      0.0f, false, "timer");
    director->runWithScene(RecordingScene::create(&log, "A", true));
    // Queued after the scene was run. It runs once, in the first frame, after the per-frame
    // updates.
    director->getScheduler()->queueForMainThread([&log] { log.push_back("queued"); });
    // Drops what setup logged, so that only the frames' steps are compared.
    log.clear();

    // First frame: the scene enters after "director_after_update", and its draw comes between
    // entering and "director_after_visit". The new picture is swapped.
    harness.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"poll", "update", "queued", "director_after_update", "A enter",
                                             "A entered", "A draw", "director_after_visit",
                                             "director_after_draw", "swap"}));
    log.clear();
    // Second frame: the picture looks like the one on screen, so there is no swap. Two frames were
    // counted but only one was drawn.
    harness.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"poll", "update", "timer", "director_after_update", "A draw",
                                             "director_after_visit", "director_after_draw"}));
    EXPECT_EQ(director->getTotalFrames(), 2u);
    EXPECT_EQ(director->getDrawnFrames(), 1u);

    // Paused: no scheduler step and no "director_after_update"; the scene is
    // still visited.
    director->pause();
    log.clear();
    // A paused frame still polls, draws and announces the visit and the draw. The update, timer
    // and queued steps are all missing.
    harness.frame();
    EXPECT_EQ(log,
              (std::vector<std::string>{"poll", "A draw", "director_after_visit", "director_after_draw"}));
    director->resume();
    // The callbacks keyed to `target` are removed before `target` goes out of scope, which happens
    // ahead of the harness.
    director->getScheduler()->unscheduleAllForTarget(&target);
}

// With neither a scene nor a view, "director_after_visit" is never sent, yet each frame still
// sends "director_after_draw" and is counted.
TEST(Director, FrameWithoutSceneOrViewStillCountsAndAnnouncesTheDraw) {
    std::vector<std::string> log; // outlives the harness: scenes log while it shuts down
    DirectorHarness harness;
    Director* director = harness.director();
    // Without a view nothing turns event dispatch on (the view is what enables it), so the test
    // does it itself.
    director->getEventDispatcher()->setEnabled(true);
    listen(director, Director::EVENT_AFTER_VISIT, &log);
    listen(director, Director::EVENT_AFTER_DRAW, &log);
    harness.frame();
    harness.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"director_after_draw", "director_after_draw"}));
    EXPECT_EQ(director->getTotalFrames(), 2u);
}

TEST(Director, DeltaTimeIsZeroAfterStartOrResumeAndNeverNegative) {
    std::vector<std::string> log;
    DirectorHarness harness;
    Director* director = harness.director();
    std::vector<float> deltas;
    int target = 0;
    director->getScheduler()->scheduleEveryFrame([&deltas](float dt) { deltas.push_back(dt); }, &target, 0,
                                                 false);
    director->runWithScene(RecordingScene::create(&log, "A"));

    // `advance` is how far the harness clock moves before the frame, in seconds. `delta` is the
    // delta time that frame must report, and `before` runs first when set.
    struct Step {
        const char* what;
        std::function<void()> before;
        double advance;
        float delta;
    };
    // The steps are played in order. In "readable again", for example, the failed frame gave 0 and
    // the next is measured from the last good reading: 0.5 + 0.5 = 1.0 s. A backwards step gives
    // 0, never a negative delta.
    const Step steps[] = {
        {"first frame after the start", nullptr, 0.5, 0.0f},
        {"a plain frame", nullptr, 0.25, 0.25f},
        {"a long stall is carried whole", nullptr, 30.0, 30.0f},
        {"the clock went backwards", nullptr, -2.0, 0.0f},
        {"the clock moves on again", nullptr, 0.5, 0.5f},
        {"the clock cannot be read", [&] { harness.clock().setFailing(true); }, 0.5, 0.0f},
        {"readable again: measured from the last good reading", [&] { harness.clock().setFailing(false); },
         0.5, 1.0f},
        {"first frame after a stop and start",
         [&] {
             director->stopAnimation();
             director->startAnimation();
         },
         0.75, 0.0f},
        {"a frame after that", nullptr, 0.125, 0.125f},
    };
    for (const Step& step : steps) {
        if (step.before) {
            step.before();
        }
        // Moves the harness clock by `advance` seconds and runs one frame.
        harness.frame(step.advance);
        EXPECT_FLOAT_EQ(director->getDeltaTime(), step.delta) << step.what;
    }
    // The scheduler was handed the same deltas.
    ASSERT_EQ(deltas.size(), std::size(steps));
    for (size_t i = 0; i < deltas.size(); ++i) {
        EXPECT_FLOAT_EQ(deltas[i], steps[i].delta) << steps[i].what;
    }

    // Pausing twice and resuming once restores the interval from before the
    // first pause; the first frame after the resume has delta 0.
    director->setAnimationInterval(1.0 / 30.0);
    director->pause();
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    // A second pause must not overwrite the kept interval with the paused 0.25 s.
    director->pause();
    harness.frame(0.25);
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30.0);
    // Three seconds passed during the pause, yet the first frame after the resume reports 0. The
    // next frame measures normally.
    harness.frame(3.0);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.0f);
    harness.frame(0.5);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.5f);
    // The callback keyed to the local `target` is removed before `target` goes out of scope.
    director->getScheduler()->unscheduleAllForTarget(&target);
}

// Records each animation interval the director hands to the application, which shows when the
// director actually restarts its clock.
class RecordingApplication : public lark::Application {
public:
    // Only setAnimationInterval is exercised, so the life-cycle overrides do nothing.
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void setAnimationInterval(double seconds) override { intervals.push_back(seconds); }
    std::vector<double> intervals;
};

TEST(Director, AnimationControl) {
    RecordingApplication application;
    std::vector<std::string> log;
    DirectorHarness harness;
    // The cast gives access to isAnimationStopped.
    auto* director = static_cast<lark::DisplayLinkDirector*>(harness.director());
    director->runWithScene(RecordingScene::create(&log, "A"));
    // Running the first scene started the animation and handed on 1/60 s exactly once.
    EXPECT_EQ(application.intervals, std::vector<double>{1.0 / 60.0});
    harness.frame();
    ASSERT_EQ(director->getTotalFrames(), 1u);

    // Stopped: a pass does nothing, not even the pool clear.
    director->stopAnimation();
    EXPECT_TRUE(director->isAnimationStopped());
    // An autoreleased scene with one extra retain has a count of 2. A pool clear brings it to 1,
    // so the count shows whether a pass cleared the pool.
    auto* pooled = lark::Scene::create();
    pooled->retain();
    harness.frame();
    EXPECT_EQ(director->getTotalFrames(), 1u);
    // Still 2: the stopped pass did not clear the pool.
    EXPECT_EQ(pooled->getReferenceCount(), 2u);

    // While stopped, a new interval is only stored; the next start hands it on.
    director->setAnimationInterval(0.5);
    EXPECT_EQ(application.intervals.size(), 1u);
    EXPECT_TRUE(director->isAnimationStopped());
    director->startAnimation();
    EXPECT_EQ(application.intervals, (std::vector<double>{1.0 / 60.0, 0.5}));
    // While running, a new interval restarts the clock at once.
    director->setAnimationInterval(0.25);
    EXPECT_EQ(application.intervals.back(), 0.25);
    // An interval that is not finite is refused: the clock keeps its own.
    const size_t handedOn = application.intervals.size();
    // NaN and both infinities are each refused with the same line on stdout.
    for (double refused : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        testing::internal::CaptureStdout();
        director->setAnimationInterval(refused);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Director: refused an animation interval that is not a finite number\n");
    }
    EXPECT_EQ(application.intervals.size(), handedOn);
    // Nothing was handed on, and the stored interval is still the last finite one, 0.25.
    EXPECT_EQ(director->getAnimationInterval(), 0.25);
    harness.frame();
    EXPECT_EQ(director->getTotalFrames(), 2u);
    // The running frame cleared the pool and dropped the pool's reference, 2 to 1. The test then
    // releases its own.
    EXPECT_EQ(pooled->getReferenceCount(), 1u);
    pooled->release();
}

// Builds a scene stack script against a fresh director and compares the
// life-cycle log (draws not recorded).
struct StackCase {
    // Shown by SCOPED_TRACE, so a failure names the case.
    const char* name;
    // Drives the director and may append its own markers, such as "frame", to the log.
    std::function<void(DirectorHarness&, std::vector<std::string>&)> script;
    // The leading part of the log the case must produce. Anything after it is cut off by play().
    std::vector<std::string> expected;
};

// Makes a RecordingScene that logs into `log` without draws, so the expected logs stay short.
RecordingScene* scene(std::vector<std::string>& log, const char* name) {
    return RecordingScene::create(&log, name);
}

// Frames, each marked in the log before it; a frame that throws is logged
// as "threw".
void framesCatching(DirectorHarness& h, std::vector<std::string>& log, int count) {
    // Catches only std::runtime_error, the type RecordingScene throws. A frame that throws leaves
    // the later frames of the count to run.
    for (int i = 0; i < count; ++i) {
        log.push_back("frame");
        try {
            h.frame();
        } catch (const std::runtime_error&) {
            log.push_back("threw");
        }
    }
}

// Plays the case's script against a fresh director. Whatever is left dies
// with the director; only the script's part of the log is compared.
void play(const StackCase& c) {
    // The log is declared outside the harness's scope, so shutdown entries such as "gone" can
    // still be written to it.
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    {
        // The harness is destroyed at the closing brace, and the scenes still held then log their
        // exits and releases.
        DirectorHarness harness;
        c.script(harness, log);
    }
    // Cuts the log to the expected length, so shutdown entries are not compared. For example, the
    // first case keeps "frame", "A enter", "A entered" and drops what A logs as the director goes.
    // A log shorter than expected still fails.
    log.resize(std::min(log.size(), c.expected.size()));
    EXPECT_EQ(log, c.expected);
}

TEST(Director, SceneStackRules) {
    const StackCase cases[] = {
        {"run enters the scene at the next frame",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             // Running does not enter the scene at once: "frame" is logged before "A enter".
             h.director()->runWithScene(scene(log, "A"));
             log.push_back("frame");
             h.frame();
         },
         {"frame", "A enter", "A entered"}},
        {"push keeps the lower scene without cleanup; pop brings it back",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // Pushing covers A: it exits but is not cleaned up, because it stays on the stack.
             h.director()->pushScene(scene(log, "B"));
             log.push_back("frame");
             h.frame();
             // The pop cleans up and releases B ("B gone") before A enters again.
             h.director()->popScene();
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "B enter", "B entered", "frame",
          "B exiting", "B exit", "B cleanup", "B gone", "A enter", "A entered"}},
        {"two pushes in one frame: only the second runs; the first enters when the second is popped",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // The second push in the same frame means B never enters in that frame. It stays on
             // the stack and enters only when C is popped.
             h.director()->pushScene(scene(log, "B"));
             h.director()->pushScene(scene(log, "C"));
             log.push_back("frame");
             h.frame();
             h.director()->popScene();
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "C enter", "C entered", "frame",
          "C exiting", "C exit", "C cleanup", "C gone", "B enter", "B entered"}},
        {"push then pop in one frame: the running scene stays, exits and enters again without cleanup",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // B is pushed and popped before any frame. It never enters and is cleaned up, while A
             // exits and enters again without cleanup. B is released only after A has entered.
             h.director()->pushScene(scene(log, "B"));
             h.director()->popScene();
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "B cleanup", "A enter", "A entered",
          "B gone"}},
        {"pop then push in one frame: the popped scene is cleaned up and let go",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             // Pushed before any frame, so A never enters and B is the first scene to run.
             h.director()->runWithScene(scene(log, "A"));
             h.director()->pushScene(scene(log, "B"));
             h.frame();
             // The pop and the push fall in the same frame. B is cleaned up and released before C
             // enters.
             h.director()->popScene();
             h.director()->pushScene(scene(log, "C"));
             log.push_back("frame");
             h.frame();
         },
         {"B enter", "B entered", "frame", "B exiting", "B exit", "B cleanup", "B gone", "C enter",
          "C entered"}},
        {"replace cleans the outgoing scene up and lets it go",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // Replacing cleans up and releases A before B enters, in the next frame.
             h.director()->replaceScene(scene(log, "B"));
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A cleanup", "A gone", "B enter",
          "B entered"}},
        {"replace while a replacement is pending abandons the pending scene",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             h.director()->replaceScene(scene(log, "B"));
             // The second replace cleans up the pending B at once: "B cleanup" comes before
             // "frame", and B is never entered.
             h.director()->replaceScene(scene(log, "C"));
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "B cleanup", "frame", "A exiting", "A exit", "A cleanup", "A gone",
          "C enter", "C entered", "B gone"}},
        {"replace with the scene already pending does nothing",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             h.director()->replaceScene(b);
             // Asking again for the scene that is already pending logs nothing, so B is not
             // cleaned up.
             h.director()->replaceScene(b);
             log.push_back("frame");
             h.frame();
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A cleanup", "A gone", "B enter",
          "B entered"}},
        {"replace with no running scene starts like run",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             // The animation is stopped first. The frame that follows still enters A, so replacing
             // with no running scene started the animation again, as running a scene does.
             h.director()->stopAnimation();
             h.director()->replaceScene(scene(log, "A"));
             log.push_back("frame");
             h.frame();
         },
         {"frame", "A enter", "A entered"}},
        {"popping the last scene ends the director at the next pass",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             // The view logs "poll", "swap" and, when the director ends, "view end".
             h.installView(&log);
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // Popping the last scene. The next pass neither polls nor draws: A exits, is cleaned
             // up and released, and the view ends.
             h.director()->popScene();
             log.push_back("pass");
             h.frame();
             // Called once the director has ended itself, as every case here does after an ending
             // pass.
             h.forget();
             log.push_back("ended");
         },
         {"poll", "A enter", "A entered", "swap", "pass", "A exit", "A cleanup", "A gone", "view end",
          "ended"}},
        {"popping a pending scene that was the last one",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             // Run and popped before any frame: A never enters, and the pass only cleans it up and
             // releases it.
             h.director()->runWithScene(scene(log, "A"));
             h.director()->popScene();
             log.push_back("pass");
             h.frame();
             h.forget();
         },
         {"pass", "A cleanup", "A gone"}},
    };
    for (const StackCase& c : cases) {
        play(c);
    }
}

// A scene's call that throws during a switch, or a switch asked for from a
// scene's call: the switch is made once (the coming scene enters before the
// exception goes on), the throwing scene's later calls are not made, and
// nothing is made again at the next frame.
TEST(Director, SceneSwitchesSurviveScenesThatThrowOrSwitchAgain) {
    const StackCase cases[] = {
        {"the leaving scene's exit throws during a replacement",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // A's exit throws. Its cleanup is skipped, but A is still released and B enters
             // before the exception leaves the frame. The second frame adds nothing.
             static_cast<RecordingScene*>(h.director()->getRunningScene())->throwIn = "exit";
             h.director()->replaceScene(scene(log, "B"));
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A gone", "B enter", "B entered", "threw",
          "frame"}},
        {"the leaving scene's exit transition throws",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // Throwing at the exit transition skips A's exit and cleanup as well. B still enters
             // before the throw leaves.
             static_cast<RecordingScene*>(h.director()->getRunningScene())->throwIn = "exiting";
             h.director()->replaceScene(scene(log, "B"));
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A gone", "B enter", "B entered", "threw", "frame"}},
        {"the leaving scene's cleanup throws",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             // The cleanup's throw comes after its record. B still enters in the same frame.
             static_cast<RecordingScene*>(h.director()->getRunningScene())->throwIn = "cleanup";
             h.director()->replaceScene(scene(log, "B"));
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A cleanup", "A gone", "B enter",
          "B entered", "threw", "frame"}},
        {"the coming scene's enter throws: it stays, entered, and is not entered again",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             // The throw comes before Scene::onEnter, so B never logs "entered". It is still the
             // running scene and is not entered again at the next frame.
             b->throwIn = "enter";
             h.director()->replaceScene(b);
             framesCatching(h, log, 2);
             log.push_back(h.director()->getRunningScene() == b ? "B runs" : "B does not run");
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A cleanup", "A gone", "B enter", "threw",
          "frame", "B runs"}},
        {"the covered scene's exit throws during a push; the pop brings it back",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             auto* a = static_cast<RecordingScene*>(h.director()->getRunningScene());
             // A's exit throws when the push covers it. B enters anyway, and A stays on the stack
             // without cleanup.
             a->throwIn = "exit";
             h.director()->pushScene(scene(log, "B"));
             framesCatching(h, log, 2);
             // Cleared so that A's later exit, when the harness shuts down, does not throw.
             a->throwIn.clear();
             h.director()->popScene();
             framesCatching(h, log, 1);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "B enter", "B entered", "threw", "frame",
          "frame", "B exiting", "B exit", "B cleanup", "B gone", "A enter", "A entered"}},
        {"the popped scene's exit throws",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             // B's exit throws at the pop. B's cleanup is skipped, but it is released and A enters
             // before the throw leaves the frame.
             b->throwIn = "exit";
             h.director()->pushScene(b);
             h.frame();
             h.director()->popScene();
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "A exiting", "A exit", "B enter", "B entered", "frame", "B exiting",
          "B exit", "B gone", "A enter", "A entered", "threw", "frame"}},
        {"an abandoned pending scene's cleanup throws: the new replacement stands",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             // B's cleanup throws when the second replace abandons it. The exception comes out of
             // replaceScene itself, not out of a frame.
             b->throwIn = "cleanup";
             h.director()->replaceScene(b);
             try {
                 // C stays pending despite the throw and enters at the next frame.
                 h.director()->replaceScene(scene(log, "C"));
             } catch (const std::runtime_error&) {
                 log.push_back("threw");
             }
             framesCatching(h, log, 1);
         },
         {"A enter", "A entered", "B cleanup", "threw", "frame", "A exiting", "A exit", "A cleanup", "A gone",
          "C enter", "C entered"}},
        {"the leaving scene's exit replaces the coming scene: the newest one comes",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             auto* a = static_cast<RecordingScene*>(h.director()->getRunningScene());
             RecordingScene* c = scene(log, "C");
             a->hookIn = "exit";
             // During A's exit the hook replaces the pending B with C. B is cleaned up at once, C
             // enters in the same frame, and B is released afterwards.
             a->hook = [&h, c] { h.director()->replaceScene(c); };
             h.director()->replaceScene(scene(log, "B"));
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "B cleanup", "A cleanup", "A gone",
          "C enter", "C entered", "B gone", "frame"}},
        {"a scene that left without running throws from its cleanup: the others are cleaned up too",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             RecordingScene* c = scene(log, "C");
             // B and C are each pushed and popped in the same frame, so neither runs. C is cleaned
             // up first, and B is cleaned up even though C's cleanup threw. A enters again before
             // the exception leaves.
             c->throwIn = "cleanup";
             h.director()->pushScene(b);
             h.director()->pushScene(c);
             h.director()->popScene();
             h.director()->popScene();
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "C cleanup", "B cleanup", "A enter",
          "A entered", "threw", "frame", "B gone", "C gone"}},
        {"a scene that left without running pushes a scene from its cleanup: that one comes",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             RecordingScene* c = scene(log, "C");
             b->hookIn = "cleanup";
             // B is pushed and popped in one frame, and its cleanup pushes C during the switch. C
             // enters in that same frame.
             b->hook = [&h, c] { h.director()->pushScene(c); };
             h.director()->pushScene(b);
             h.director()->popScene();
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "B cleanup", "C enter", "C entered",
          "B gone", "frame"}},
        {"the running scene's exit throws as the director ends: it ends all the same",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.installView(&log);
             h.director()->runWithScene(scene(log, "A"));
             h.director()->pushScene(scene(log, "B"));
             h.frame();
             // B, on top of A, throws from its exit as the director ends. A is cleaned up without
             // an exit call because it is covered, both are released, and the view ends before the
             // exception leaves.
             static_cast<RecordingScene*>(h.director()->getRunningScene())->throwIn = "exit";
             h.director()->end();
             framesCatching(h, log, 1);
             h.forget();
         },
         {"poll", "B enter", "B entered", "swap", "frame", "B exit", "A cleanup", "B gone", "A gone",
          "view end", "threw"}},
        {"the coming scene's enter replaces it again: the next frame switches once more",
         [](DirectorHarness& h, std::vector<std::string>& log) {
             h.director()->runWithScene(scene(log, "A"));
             h.frame();
             RecordingScene* b = scene(log, "B");
             RecordingScene* c = scene(log, "C");
             b->hookIn = "enter";
             // B's enter asks to replace B with C. B finishes entering in the first frame, and the
             // switch to C happens in the second.
             b->hook = [&h, c] { h.director()->replaceScene(c); };
             h.director()->replaceScene(b);
             framesCatching(h, log, 2);
         },
         {"A enter", "A entered", "frame", "A exiting", "A exit", "A cleanup", "A gone", "B enter",
          "B entered", "frame", "B exiting", "B exit", "B cleanup", "B gone", "C enter", "C entered"}},
    };
    for (const StackCase& c : cases) {
        play(c);
    }
}

TEST(Director, AutoreleasedObjectsDieAtTheFramesPoolClear) {
    std::vector<std::string> log;
    DirectorHarness harness;
    Director* director = harness.director();
    harness.installView();
    Scene* kept = nullptr;
    Scene* loose = nullptr;
    int target = 0;
    // Creates both scenes from inside a frame, so they are made within that frame and are subject
    // to its pool clear.
    director->getScheduler()->scheduleCallback(
        [&](float) {
            // Only autoreleased, so the pool holds its last reference. `kept` is also retained, so
            // it outlives the clear.
            loose = RecordingScene::create(&log, "loose");
            kept = RecordingScene::create(&log, "kept");
            kept->retain();
        },
        &target, 0.0f, 0, 0.0f, false, "make");
    // Set from "director_after_draw". It is true only if no scene had been released yet, which
    // shows that the pool is cleared after the draw.
    bool aliveAtDraw = false;
    director->getEventDispatcher()->addCustomListener(Director::EVENT_AFTER_DRAW, [&](lark::EventCustom*) {
        if (loose) {
            aliveAtDraw = log.empty();
        }
    });
    harness.frame(); // the timer's clock starts
    EXPECT_EQ(loose, nullptr);
    harness.frame();
    EXPECT_TRUE(aliveAtDraw);
    // The clear released `loose` only. `kept` survives with the test's reference as its only one.
    EXPECT_EQ(log, std::vector<std::string>{"loose gone"});
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    // Releasing the test's reference lets `kept` go.
    EXPECT_EQ(log, (std::vector<std::string>{"loose gone", "kept gone"}));
}

TEST(Director, FunctionsQueuedFromAnotherThreadRunInTheNextUnpausedFrameOnTheMainThread) {
    DirectorHarness harness;
    Director* director = harness.director();
    std::thread::id ranOn;
    int runs = 0;
    // Paused first, so the queued function cannot run before the checks.
    director->pause();
    // Queues from a worker thread. join() makes sure the function is queued before any frame runs.
    std::thread worker([&] {
        director->getScheduler()->queueForMainThread([&] {
            ++runs;
            ranOn = std::this_thread::get_id();
        });
    });
    worker.join();
    harness.frame();
    harness.frame();
    EXPECT_EQ(runs, 0) << "a paused director does not step its scheduler";
    director->resume();
    // Resumed but stopped: the stopped pass does nothing, so the queue is still untouched.
    director->stopAnimation();
    harness.frame();
    EXPECT_EQ(runs, 0) << "a stopped director draws nothing";
    director->startAnimation();
    // The first running, unpaused frame runs the function once, on the thread that drives the
    // frames.
    harness.frame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Another frame does not run the function again.
    harness.frame();
    EXPECT_EQ(runs, 1);
}

TEST(Director, MatrixStacksAndProjection) {
    DirectorHarness harness;
    Director* director = harness.director();
    using Kind = lark::MatrixStackKind;
    // A value that names none of the matrix stack kinds.
    const auto bogus = static_cast<Kind>(7);

    lark::Mat4 translated;
    translated.translate(1, 2, 3);
    director->pushMatrix(Kind::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(Kind::MATRIX_STACK_MODELVIEW, translated);
    EXPECT_EQ(director->getMatrix(Kind::MATRIX_STACK_MODELVIEW), translated);
    EXPECT_EQ(director->getMatrix(bogus), translated) << "an unknown kind reads the model-view stack";
    // Pushing the unknown kind changes nothing, so one pop of the model-view stack brings it back
    // to its identity.
    director->pushMatrix(bogus); // nothing
    director->popMatrix(Kind::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(director->getMatrix(Kind::MATRIX_STACK_MODELVIEW), lark::Mat4::IDENTITY);
    // A pop at the bottom leaves the identity matrix in place.
    director->popMatrix(Kind::MATRIX_STACK_MODELVIEW); // the bottom matrix stays
    EXPECT_EQ(director->getMatrix(Kind::MATRIX_STACK_MODELVIEW), lark::Mat4::IDENTITY);
    director->loadMatrix(Kind::MATRIX_STACK_TEXTURE, translated);
    // Resetting brings every stack back to the identity, the texture stack included.
    director->resetMatrixStack();
    EXPECT_EQ(director->getMatrix(Kind::MATRIX_STACK_TEXTURE), lark::Mat4::IDENTITY);

    std::vector<std::string> log;
    listen(director, Director::EVENT_PROJECTION_CHANGED, &log);
    // 640 x 1136, 3D by default. The view's projection is announced before
    // the view enables event dispatch, so nobody hears that one.
    harness.installView();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(director->getWinSize(), lark::Size(640, 1136));
    EXPECT_NEAR(director->getEyeDistance(), 982.2f, 0.05f);
    struct Case {
        lark::Vec2 view;
        lark::Vec2 gl;
    };
    // The view's y grows downwards and GL's upwards, so the view's top-left corner maps near (0,
    // 1136), while the centre maps onto itself.
    for (const Case& c : {Case{{0, 0}, {0.53f, 1135.07f}}, Case{{320, 568}, {320, 568}}}) {
        lark::Vec2 gl = director->viewPointToGL(c.view);
        EXPECT_NEAR(gl.x, c.gl.x, 0.01f);
        EXPECT_NEAR(gl.y, c.gl.y, 0.01f);
    }

    // A custom projection keeps the matrices but is stored and announced.
    lark::Mat4 projection = director->getMatrix(Kind::MATRIX_STACK_PROJECTION);
    // Switching to a custom projection keeps the current projection matrix and announces the
    // change once.
    director->setProjection(Director::Projection::CUSTOM);
    EXPECT_EQ(director->getProjection(), Director::Projection::CUSTOM);
    EXPECT_EQ(director->getMatrix(Kind::MATRIX_STACK_PROJECTION), projection);
    EXPECT_EQ(log, std::vector<std::string>{Director::EVENT_PROJECTION_CHANGED});

    // 2D: the window maps onto clip space corner to corner.
    director->setProjection(Director::Projection::_2D);
    lark::Vec4 corner;
    director->getMatrix(Kind::MATRIX_STACK_PROJECTION).transformVector(lark::Vec4(640, 1136, 0, 1), &corner);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
}

TEST(Director, LogLinesReachTheConsoleOnlyWhileItsSwitchIsOn) {
    DirectorHarness harness;
    lark::Console* console = harness.director()->getConsole();
    testing::internal::CaptureStdout();
    // Sent before the switch is on, so it reaches stdout but is not kept for the console.
    lark::log("before %d", 1);
    console->setSendDebugMessages(true);
    lark::log("during %s", "two");
    // A 20000-character line is cut to 16380 characters plus a newline, both in the console's copy
    // and on stdout.
    lark::log("%s", std::string(20000, 'x').c_str());
    console->setSendDebugMessages(false);
    // Printed after the switch is off, so only stdout has it.
    lark::log("after");
    std::string out = testing::internal::GetCapturedStdout();
    // Takes the kept lines and empties the store, so the second call returns nothing.
    std::vector<std::string> kept = console->takeDebugMessages();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], "during two\n");
    EXPECT_EQ(kept[1], std::string(16380, 'x') + "\n");
    EXPECT_EQ(out, "before 1\nduring two\n" + std::string(16380, 'x') + "\nafter\n");
    EXPECT_TRUE(console->takeDebugMessages().empty());
}

} // namespace
