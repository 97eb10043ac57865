#pragma once

#include "core/MainThreadQueue.h"
#include "core/Ref.h"
#include "core/Timer.h"
#include "core/TimerTargetCallback.h"
#include "core/TimerTargetSelector.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lark {

/// Decides what runs in each frame besides drawing: per-frame callbacks in
/// priority order, timers per target, and the functions other threads hand
/// to the main thread. Targets are identified by address and not retained:
/// a target unschedules everything before it dies.
class Scheduler : public Ref {
public:
    /// The lowest priority, that of the action manager's per-frame update.
    static constexpr int kPrioritySystem = INT_MIN;

    struct UpdateEntry;
    struct TargetTimers;
    struct UpdateIndexEntry;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // Timers.
    void scheduleSelector(ScheduleSelector selector, Ref* target, float interval, uint32_t repeat,
                          float delay, bool paused);
    void scheduleSelectorForever(ScheduleSelector selector, Ref* target, float interval, bool paused);
    void scheduleCallback(const std::function<void(float)>& callback, void* target, float interval,
                          uint32_t repeat, float delay, bool paused, const std::string& key);
    void scheduleCallbackForever(const std::function<void(float)>& callback, void* target, float interval,
                                 bool paused, const std::string& key);
    void unscheduleSelector(ScheduleSelector selector, Ref* target);
    void unscheduleByKey(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);

    // Per-frame callbacks; a lower priority runs earlier.
    /// Registers a per-frame call of `target->update(dt)`.
    template <class T> void scheduleUpdate(T* target, int priority, bool paused) {
        scheduleEveryFrame([target](float dt) { target->update(dt); }, target, priority, paused);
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
    /// then timers by target, then deferred removals, then the queued
    /// functions. Main thread only.
    void update(float dt);

private:
    template <class Match> void unscheduleTimer(void* target, Match&& match);
    template <class TimerKind, class IsSame, class Make>
    void addTimer(void* target, float interval, bool paused, IsSame&& isSame, Make&& make);
    TargetTimers* timersFor(void* target, bool paused);
    void removeTargetTimers(TargetTimers* element);
    void insertUpdateEntry(UpdateEntry** list, const std::function<void(float)>& callback, void* target,
                           int priority, bool paused, bool byPriority);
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

    std::shared_ptr<MainThreadQueue> _mainThreadQueue;
    std::vector<std::function<void()>> _runningFunctions;
};

} // namespace lark
