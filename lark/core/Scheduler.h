#pragma once

#include "core/MainThreadQueue.h"
#include "core/Ref.h"
#include "core/RetainGuard.h"
#include "core/Timer.h"
#include "core/TimerTargetCallback.h"
#include "core/TimerTargetSelector.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace lark {

/// Decides what runs in each frame besides drawing: per-frame callbacks in
/// priority order, timers per target, and the functions other threads hand
/// to the main thread. Targets are identified by address and not retained:
/// a target unschedules everything before it dies (a node does so in its
/// destructor).
///
/// What a change asked for during a step (from a callback, or from whatever
/// it calls) does:
/// - Removing and pausing take effect at once: a timer or per-frame callback
///   that is unscheduled, replaced or paused is not called again, in this step
///   or later, until it is scheduled or resumed again. Pausing a target stops
///   the rest of its timers in this step.
/// - A timer scheduled during the step is added at once; the walk reaches it
///   when it has not passed its target, and its first update only starts its
///   clock. A timer on its last firing is finished as that firing starts, so
///   that its key or selector scheduled again from its call is a new timer.
/// - A per-frame registration for a target whose entry is in the lists takes
///   that entry over at once: the new callback is the one called, in the
///   entry's place and at most once in the step, and a new priority takes
///   the entry to its place when the step ends. A registration for a target
///   without an entry is filed when the step ends and first called in the
///   next step. The lists are never reshaped during the walk.
/// - Whatever the walk calls out on is held until the call returns: the
///   running timer (retained when it is removed meanwhile), its target's
///   record, and the running per-frame entry with its callback. A target may
///   die in its own callback.
/// - A callback that throws leaves the scheduler as a returning one would:
///   its firing counts, nothing stays set or held, entries are filed; the
///   exception goes on to the caller of update, and what the step did not
///   reach runs in the next step as scheduled.
/// - A step asked for from inside a step is refused, with a log line.
class Scheduler : public Ref {
public:
    /// The lowest priority, that of the action manager's per-frame update.
    static constexpr int kPrioritySystem = INT_MIN;

    struct UpdateEntry;
    struct TargetTimers;
    struct UpdateIndexEntry;

    Scheduler();
    ~Scheduler() override;

    /// Counts the calls that scheduled anything, for any target, since the
    /// scheduler was made (it starts at 1). A target that had nothing
    /// scheduled when the count was N has nothing scheduled while it is N.
    uint64_t registrations() const { return _registrations; }

    float getTimeScale() const { return _timeScale; }
    /// The factor of every step's time. One that is not finite, or is
    /// negative, is refused with a line: the scale stays as it was.
    void setTimeScale(float timeScale);

    // Timers. An interval or a delay that is not a number is refused with a
    // line, and nothing is scheduled.
    void scheduleSelector(ScheduleSelector selector, Ref* target, float interval, uint32_t repeat,
                          float delay, bool paused);
    void scheduleSelectorForever(ScheduleSelector selector, Ref* target, float interval, bool paused);
    /// A timer calling `callback` under `key` for `target`. A key the target
    /// has scheduled already keeps its timer and its callback, and takes the
    /// new interval alone (TimerTargetCallback).
    void scheduleCallback(const std::function<void(float)>& callback, void* target, float interval,
                          uint32_t repeat, float delay, bool paused, const std::string& key);
    void scheduleCallbackForever(const std::function<void(float)>& callback, void* target, float interval,
                                 bool paused, const std::string& key);
    void unscheduleSelector(ScheduleSelector selector, Ref* target);
    void unscheduleByKey(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);

    // Per-frame callbacks; a lower priority runs earlier.
    /// Registers a per-frame call of `target->update(dt)`.
    /// An engine object is held through its update, which a subclass may
    /// override.
    template <class T> void scheduleUpdate(T* target, int priority, bool paused) {
        scheduleEveryFrame(
            [target](float dt) {
                if constexpr (std::is_base_of_v<Ref, T>) {
                    const RetainGuard hold(target);
                    target->update(dt);
                } else {
                    target->update(dt);
                }
            },
            target, priority, paused);
    }
    void scheduleEveryFrame(const std::function<void(float)>& callback, void* target, int priority,
                            bool paused);
    void unscheduleUpdate(void* target);

    // The whole scheduler.
    void unscheduleAll();
    void unscheduleAllFromPriority(int minPriority);
    void pauseTarget(void* target);
    void resumeTarget(void* target);

    /// From any thread: the function runs on the main thread at the end of
    /// the next scheduler step.
    void queueForMainThread(const std::function<void()>& function);
    /// The queue behind queueForMainThread, for threads that may outlive the
    /// scheduler: once the scheduler is gone, what they queue is dropped.
    std::shared_ptr<MainThreadQueue> getMainThreadQueue() const { return _mainThreadQueue; }

    /// One step: per-frame callbacks (negative, zero, positive priorities),
    /// then timers by target, then the per-frame changes asked for meanwhile,
    /// then the queued functions. Main thread only. A step (scaled) that is
    /// not a finite time of at least 0 is taken as 0, with a line.
    void update(float dt);

private:
    template <class Match> void unscheduleTimer(void* target, Match&& match);
    template <class TimerKind, class IsSame, class Make>
    void addTimer(void* target, float interval, bool paused, IsSame&& isSame, Make&& make);
    TargetTimers* timersFor(void* target, bool paused);
    void removeTargetTimers(TargetTimers* element);
    void runEveryFrameCallbacks(float dt);
    void runTimers(float dt);
    void finishRunningTimer(TargetTimers* element);
    void leaveTimerWalk();
    void finishRunningEntry();
    void endStep();
    UpdateEntry** listFor(int priority);
    void linkUpdateEntry(UpdateEntry* entry, int priority);
    void unlinkUpdateEntry(UpdateEntry* entry);
    void takeOverUpdateEntry(UpdateEntry* entry, const std::function<void(float)>& callback, int priority,
                             bool paused);
    void fileWhenStepEnds(UpdateEntry* entry);
    void removeUpdateEntry(UpdateEntry* entry);

    float _timeScale = 1.0f;
    UpdateEntry* _updatesNegList = nullptr;
    UpdateEntry* _updatesZeroList = nullptr;
    UpdateEntry* _updatesPosList = nullptr;
    UpdateIndexEntry* _updateIndex = nullptr;
    TargetTimers* _timerTable = nullptr;
    TargetTimers* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateListsLocked = false;
    // The per-frame entry being called, and a callback that replaced its own
    // while it ran (it takes over when the call returns).
    UpdateEntry* _runningEntry = nullptr;
    std::function<void(float)> _runningReplacement;
    bool _runningReplaced = false;
    // Entries registered, re-registered or moved during the step, in the
    // order asked: filed when the step ends.
    std::vector<UpdateEntry*> _updatesToFile;
    uint64_t _registrations = 1;

    std::shared_ptr<MainThreadQueue> _mainThreadQueue;
    std::vector<std::function<void()>> _runningFunctions;
};

} // namespace lark
