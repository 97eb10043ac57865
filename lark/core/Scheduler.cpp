#include "core/Scheduler.h"

#include "core/Log.h"
#include "core/RefArray.h"
#include "core/ScopeExit.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// The tables are keyed by a target's address. Every node looks itself up in
// them as it enters, exits and is cleaned up; uthash's own hash (Jenkins)
// takes about sixty instructions for the eight bytes, the finalizer of
// MurmurHash3 below about ten, and spreads addresses as well over a table of
// powers of two. Figures: bench/RESULTS.md, "The scheduler's hash".
namespace {
unsigned hashOfAddress(const void* key) {
    uint64_t x = 0;
    std::memcpy(&x, key, sizeof(void*));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<unsigned>(x);
}
} // namespace
#define HASH_FUNCTION(keyptr, keylen, hashv) ((hashv) = hashOfAddress(keyptr))
#include <uthash.h>
#include <utlist.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace lark {

// One per-frame callback, linked into the list of its priority's sign.
struct Scheduler::UpdateEntry {
    UpdateEntry* prev;
    UpdateEntry* next;
    std::function<void(float)> callback;
    void* target;
    // The priority of its place in its list.
    int priority;
    bool paused;
    bool markedForDeletion;
    // The priority asked for last; it differs from `priority` only while the
    // entry waits to be filed at the end of a step.
    int nextPriority;
};

// The update index: target address -> the list holding its entry (null while
// the entry waits to be filed), the entry.
struct Scheduler::UpdateIndexEntry {
    UpdateEntry** list;
    UpdateEntry* entry;
    void* target;
    UT_hash_handle hh;
};

// The timers of one target. The table keeps the records in creation order.
struct Scheduler::TargetTimers {
    RefArray* timers;
    void* target;
    int timerIndex;
    Timer* currentTimer;
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {
constexpr int64_t kInitialTimerRoom = 10;
constexpr size_t kInitialQueueRoom = 30;
constexpr size_t kInitialFilingRoom = 8;

bool holdsNoTimer(const RefArray* timers) {
    return !timers || timers->count == 0;
}
} // namespace

Scheduler::Scheduler() : _mainThreadQueue(std::make_shared<MainThreadQueue>()) {
    _runningFunctions.reserve(kInitialQueueRoom);
    _updatesToFile.reserve(kInitialFilingRoom);
}

Scheduler::~Scheduler() {
    unscheduleAll();
    // Queued functions that never ran are dropped, and so is whatever other
    // threads still queue.
    _mainThreadQueue->close();
}

// Timers.

Scheduler::TargetTimers* Scheduler::timersFor(void* target, bool paused) {
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (element) {
        // A record that holds no timer only waits for the walk to leave it:
        // whoever schedules now starts it afresh (it may be a new object at
        // the address of one that died in its own timer).
        if (holdsNoTimer(element->timers)) {
            element->paused = paused;
        }
        return element;
    }
    element = static_cast<TargetTimers*>(calloc(1, sizeof(TargetTimers)));
    if (!element) {
        return nullptr;
    }
    element->target = target;
    element->paused = paused;
    HASH_ADD_PTR(_timerTable, target, element);
    return element;
}

void Scheduler::removeTargetTimers(TargetTimers* element) {
    HASH_DEL(_timerTable, element);
    RefArray* timers = element->timers;
    free(element);
    // Released last: a timer's end may reach the scheduler again.
    refArrayFree(&timers);
}

// Adds a timer of one kind to the target's record. A timer of that kind
// that `isSame` recognises only takes the new interval; otherwise `make`
// builds a new timer, which the record's array alone keeps.
template <class TimerKind, class IsSame, class Make>
void Scheduler::addTimer(void* target, float interval, bool paused, IsSame&& isSame, Make&& make) {
    ++_registrations;
    TargetTimers* element = timersFor(target, paused);
    if (!element) {
        return;
    }
    if (!element->timers) {
        // A new record: without its array it goes at once.
        element->timers = refArrayNew(kInitialTimerRoom);
        if (!element->timers) {
            removeTargetTimers(element);
            return;
        }
    } else {
        for (int64_t i = 0; i < element->timers->count; ++i) {
            auto* timer = dynamic_cast<TimerKind*>(element->timers->items[i]);
            if (timer && isSame(timer)) {
                timer->setInterval(interval);
                return;
            }
        }
        if (!refArrayEnsureExtraCapacity(element->timers, 1)) {
            return;
        }
    }
    auto* timer = new (std::nothrow) TimerKind();
    if (!timer) {
        return;
    }
    make(timer);
    refArrayAppendObject(element->timers, timer);
    timer->release();
}

namespace {

// A timer whose interval or delay is not a number would never fire.
bool refusedTiming(float interval, float delay) {
    if (std::isnan(interval) || std::isnan(delay)) {
        log("Scheduler: refused a timer whose interval or delay is not a number");
        return true;
    }
    return false;
}

} // namespace

void Scheduler::setTimeScale(float timeScale) {
    // Every step is scaled: a factor that is not finite, or is negative,
    // would leave every timer's and action's clock stuck for good.
    if (!std::isfinite(timeScale) || timeScale < 0.0f) {
        log("Scheduler: refused a time scale of %g; it stays %g", double(timeScale), double(_timeScale));
        return;
    }
    _timeScale = timeScale;
}

void Scheduler::scheduleSelector(ScheduleSelector selector, Ref* target, float interval, uint32_t repeat,
                                 float delay, bool paused) {
    if (!selector || !target || refusedTiming(interval, delay)) {
        return;
    }
    addTimer<TimerTargetSelector>(
        target, interval, paused,
        [selector](TimerTargetSelector* timer) { return timer->getSelector() == selector; },
        [&](TimerTargetSelector* timer) {
            timer->initWithSelector(this, selector, target, interval, repeat, delay);
        });
}

void Scheduler::scheduleSelectorForever(ScheduleSelector selector, Ref* target, float interval, bool paused) {
    scheduleSelector(selector, target, interval, kRepeatForever, 0.0f, paused);
}

void Scheduler::scheduleCallback(const std::function<void(float)>& callback, void* target, float interval,
                                 uint32_t repeat, float delay, bool paused, const std::string& key) {
    if (!target || key.empty() || refusedTiming(interval, delay)) {
        return;
    }
    addTimer<TimerTargetCallback>(
        target, interval, paused, [&key](TimerTargetCallback* timer) { return timer->getKey() == key; },
        [&](TimerTargetCallback* timer) {
            timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
        });
}

void Scheduler::scheduleCallbackForever(const std::function<void(float)>& callback, void* target,
                                        float interval, bool paused, const std::string& key) {
    scheduleCallback(callback, target, interval, kRepeatForever, 0.0f, paused, key);
}

template <class Match> void Scheduler::unscheduleTimer(void* target, Match&& match) {
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (!element || !element->timers) {
        return;
    }
    for (int64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = static_cast<Timer*>(element->timers->items[i]);
        if (!match(timer)) {
            continue;
        }
        if (timer == element->currentTimer && !element->currentTimerSalvaged) {
            // It is running now: keep it alive until its update returns.
            timer->retain();
            element->currentTimerSalvaged = true;
        }
        refArrayRemoveObjectAtIndex(element->timers, i, false);
        // Keep the walk in progress from skipping or repeating a timer.
        if (i <= element->timerIndex) {
            --element->timerIndex;
        }
        if (element->timers->count == 0) {
            if (_currentTarget == element) {
                _currentTargetSalvaged = true;
            } else {
                removeTargetTimers(element);
            }
        }
        // Released once the scheduler is in order again: the timer's end may
        // reach it.
        timer->release();
        return;
    }
}

void Scheduler::unscheduleSelector(ScheduleSelector selector, Ref* target) {
    if (!selector || !target) {
        return;
    }
    unscheduleTimer(target, [selector](Timer* timer) {
        auto* selectorTimer = dynamic_cast<TimerTargetSelector*>(timer);
        return selectorTimer && selectorTimer->getSelector() == selector;
    });
}

void Scheduler::unscheduleByKey(const std::string& key, void* target) {
    if (key.empty() || !target) {
        return;
    }
    unscheduleTimer(target, [&key](Timer* timer) {
        auto* callbackTimer = dynamic_cast<TimerTargetCallback*>(timer);
        return callbackTimer && callbackTimer->getKey() == key;
    });
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) {
        return;
    }
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (element) {
        if (_currentTarget != element) {
            removeTargetTimers(element);
        } else {
            if (element->currentTimer && !element->currentTimerSalvaged) {
                // Still in the array, running now: keep it until its update returns.
                element->currentTimer->retain();
                element->currentTimerSalvaged = true;
            }
            // The record being walked takes a fresh array before any timer is
            // released, so that what a timer's end schedules stays, and the
            // walk reaches it from the start.
            element->timerIndex = -1;
            _currentTargetSalvaged = true;
            if (RefArray* fresh = refArrayNew(kInitialTimerRoom)) {
                RefArray* timers = std::exchange(element->timers, fresh);
                refArrayFree(&timers);
            } else {
                refArrayRemoveAllObjects(element->timers);
            }
        }
    }
    unscheduleUpdate(target);
}

// Per-frame callbacks.

Scheduler::UpdateEntry** Scheduler::listFor(int priority) {
    if (priority == 0) {
        return &_updatesZeroList;
    }
    return priority < 0 ? &_updatesNegList : &_updatesPosList;
}

// Puts the entry in the list of its priority's sign: the zero list appends,
// the others insert before the first entry of strictly greater priority, so
// that equal priorities keep the order of registration.
void Scheduler::linkUpdateEntry(UpdateEntry* entry, int priority) {
    UpdateEntry** list = listFor(priority);
    entry->priority = priority;
    entry->nextPriority = priority;
    UpdateEntry* before = nullptr;
    if (priority != 0) {
        UpdateEntry* walk = nullptr;
        DL_FOREACH(*list, walk) {
            if (priority < walk->priority) {
                before = walk;
                break;
            }
        }
    }
    if (before) {
        DL_PREPEND_ELEM(*list, before, entry);
    } else {
        DL_APPEND(*list, entry);
    }
    UpdateIndexEntry* indexEntry = nullptr;
    void* target = entry->target;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (indexEntry) {
        indexEntry->list = list;
    }
}

// Takes the entry out of its list (when filed) and out of the index; the
// entry itself is the caller's to delete.
void Scheduler::unlinkUpdateEntry(UpdateEntry* entry) {
    UpdateIndexEntry* indexEntry = nullptr;
    void* target = entry->target;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (!indexEntry) {
        return;
    }
    if (indexEntry->list) {
        DL_DELETE(*indexEntry->list, entry);
    }
    HASH_DEL(_updateIndex, indexEntry);
    free(indexEntry);
}

void Scheduler::removeUpdateEntry(UpdateEntry* entry) {
    unlinkUpdateEntry(entry);
    // Deleted last: destroying the callback may reach the scheduler again.
    delete entry;
}

void Scheduler::fileWhenStepEnds(UpdateEntry* entry) {
    auto queued = std::find(_updatesToFile.begin(), _updatesToFile.end(), entry);
    if (queued != _updatesToFile.end()) {
        _updatesToFile.erase(queued);
    }
    _updatesToFile.push_back(entry);
}

void Scheduler::takeOverUpdateEntry(UpdateEntry* entry, const std::function<void(float)>& callback,
                                    int priority, bool paused) {
    entry->markedForDeletion = false;
    entry->paused = paused;
    entry->nextPriority = priority;
    // Filed again when the step ends: at its new priority's place, or at the
    // end of its own when it had been unscheduled.
    fileWhenStepEnds(entry);
    std::function<void(float)> replaced;
    if (entry == _runningEntry) {
        // The running callback stays whole until its call returns.
        _runningReplacement = callback;
        _runningReplaced = true;
    } else {
        replaced = std::exchange(entry->callback, callback);
    }
}

void Scheduler::scheduleEveryFrame(const std::function<void(float)>& callback, void* target, int priority,
                                   bool paused) {
    if (!target) {
        return;
    }
    ++_registrations;
    UpdateIndexEntry* indexEntry = nullptr;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (indexEntry) {
        UpdateEntry* entry = indexEntry->entry;
        if (!entry->markedForDeletion && entry->nextPriority == priority) {
            // Already registered there: the callback and the place stay.
            entry->paused = paused;
            return;
        }
        if (_updateListsLocked) {
            takeOverUpdateEntry(entry, callback, priority, paused);
            return;
        }
        removeUpdateEntry(entry);
    }
    auto* entry =
        new (std::nothrow) UpdateEntry{nullptr, nullptr, callback, target, priority, paused, false, priority};
    if (!entry) {
        return;
    }
    auto* newIndexEntry = static_cast<UpdateIndexEntry*>(calloc(1, sizeof(UpdateIndexEntry)));
    if (!newIndexEntry) {
        delete entry;
        return;
    }
    newIndexEntry->entry = entry;
    newIndexEntry->target = target;
    HASH_ADD_PTR(_updateIndex, target, newIndexEntry);
    if (_updateListsLocked) {
        fileWhenStepEnds(entry);
    } else {
        linkUpdateEntry(entry, priority);
    }
}

void Scheduler::unscheduleUpdate(void* target) {
    if (!target) {
        return;
    }
    UpdateIndexEntry* indexEntry = nullptr;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (!indexEntry) {
        return;
    }
    if (_updateListsLocked) {
        indexEntry->entry->markedForDeletion = true;
    } else {
        removeUpdateEntry(indexEntry->entry);
    }
}

// The whole scheduler.

void Scheduler::unscheduleAll() {
    unscheduleAllFromPriority(kPrioritySystem);
}

void Scheduler::unscheduleAllFromPriority(int minPriority) {
    // The targets are listed first: what a removal releases may remove
    // other records and entries meanwhile.
    std::vector<void*> targets;
    for (TargetTimers* element = _timerTable; element;
         element = static_cast<TargetTimers*>(element->hh.next)) {
        targets.push_back(element->target);
    }
    for (void* target : targets) {
        unscheduleAllForTarget(target);
    }

    // Per-frame entries by the priority asked for last (an entry moving at
    // the end of the step counts by its new one), those waiting to be filed
    // included.
    targets.clear();
    for (UpdateEntry** list : {&_updatesNegList, &_updatesZeroList, &_updatesPosList}) {
        UpdateEntry* entry = nullptr;
        DL_FOREACH(*list, entry) {
            if (entry->nextPriority >= minPriority) {
                targets.push_back(entry->target);
            }
        }
    }
    for (UpdateEntry* waiting : _updatesToFile) {
        if (waiting->nextPriority >= minPriority) {
            targets.push_back(waiting->target);
        }
    }
    for (void* target : targets) {
        unscheduleUpdate(target);
    }
}

void Scheduler::pauseTarget(void* target) {
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (element) {
        element->paused = true;
    }
    UpdateIndexEntry* indexEntry = nullptr;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (indexEntry) {
        indexEntry->entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (element) {
        element->paused = false;
    }
    UpdateIndexEntry* indexEntry = nullptr;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (indexEntry) {
        indexEntry->entry->paused = false;
    }
}

void Scheduler::queueForMainThread(const std::function<void()>& function) {
    _mainThreadQueue->push(function);
}

// The step.

void Scheduler::finishRunningEntry() {
    UpdateEntry* entry = _runningEntry;
    _runningEntry = nullptr;
    if (_runningReplaced) {
        _runningReplaced = false;
        std::function<void(float)> replaced = std::exchange(entry->callback, std::move(_runningReplacement));
        _runningReplacement = nullptr;
    }
}

void Scheduler::runEveryFrameCallbacks(float dt) {
    // Nothing is linked into or out of the lists during the step, so the
    // next entry is read after each call.
    for (UpdateEntry** list : {&_updatesNegList, &_updatesZeroList, &_updatesPosList}) {
        for (UpdateEntry* entry = *list; entry; entry = entry->next) {
            if (entry->paused || entry->markedForDeletion) {
                continue;
            }
            _runningEntry = entry;
            entry->callback(dt);
            finishRunningEntry();
        }
    }
}

void Scheduler::finishRunningTimer(TargetTimers* element) {
    Timer* timer = element->currentTimer;
    element->currentTimer = nullptr;
    if (element->currentTimerSalvaged) {
        // Unscheduled while it ran: its own update is over now.
        element->currentTimerSalvaged = false;
        timer->release();
    }
}

void Scheduler::runTimers(float dt) {
    // Target by target in the order the records were made; the pause flag is
    // read before each timer, so that pausing a target stops the rest of its
    // timers at once.
    for (TargetTimers* element = _timerTable; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        for (element->timerIndex = 0; !element->paused && element->timerIndex < element->timers->count;
             ++element->timerIndex) {
            element->currentTimer = static_cast<Timer*>(element->timers->items[element->timerIndex]);
            element->currentTimerSalvaged = false;
            element->currentTimer->update(dt);
            finishRunningTimer(element);
        }
        // Read after everything this record called out on has returned.
        TargetTimers* nextElement = static_cast<TargetTimers*>(element->hh.next);
        if (_currentTargetSalvaged && holdsNoTimer(element->timers)) {
            removeTargetTimers(element);
        }
        element = nextElement;
    }
    _currentTarget = nullptr;
}

// After a timer threw: the timer walk is left as a finished one leaves it.
void Scheduler::leaveTimerWalk() {
    TargetTimers* element = _currentTarget;
    if (!element) {
        return;
    }
    Timer* salvaged = element->currentTimerSalvaged ? element->currentTimer : nullptr;
    element->currentTimer = nullptr;
    element->currentTimerSalvaged = false;
    const bool emptied = _currentTargetSalvaged && holdsNoTimer(element->timers);
    _currentTarget = nullptr;
    _currentTargetSalvaged = false;
    if (emptied) {
        removeTargetTimers(element);
    }
    if (salvaged) {
        salvaged->release();
    }
}

// The per-frame changes asked for during the step: registrations filed in
// the order asked, unscheduled entries removed, the lists unlocked; the
// removed callbacks are destroyed last, when a removal or registration they
// ask for applies at once.
void Scheduler::endStep() {
    if (_runningEntry) {
        finishRunningEntry();
    }
    UpdateEntry* removed = nullptr;
    for (UpdateEntry* entry : _updatesToFile) {
        UpdateIndexEntry* indexEntry = nullptr;
        void* target = entry->target;
        HASH_FIND_PTR(_updateIndex, &target, indexEntry);
        if (entry->markedForDeletion) {
            if (indexEntry && !indexEntry->list) {
                // Registered and unscheduled within the step: never filed.
                unlinkUpdateEntry(entry);
                DL_APPEND(removed, entry);
            }
            continue;
        }
        if (indexEntry && indexEntry->list) {
            DL_DELETE(*indexEntry->list, entry);
        }
        linkUpdateEntry(entry, entry->nextPriority);
    }
    _updatesToFile.clear();
    for (UpdateEntry** list : {&_updatesNegList, &_updatesZeroList, &_updatesPosList}) {
        UpdateEntry* entry = nullptr;
        UpdateEntry* next = nullptr;
        DL_FOREACH_SAFE(*list, entry, next) {
            if (entry->markedForDeletion) {
                unlinkUpdateEntry(entry);
                DL_APPEND(removed, entry);
            }
        }
    }
    _updateListsLocked = false;
    _currentTarget = nullptr;
    UpdateEntry* entry = nullptr;
    UpdateEntry* next = nullptr;
    DL_FOREACH_SAFE(removed, entry, next) {
        DL_DELETE(removed, entry);
        delete entry;
    }
}

void Scheduler::update(float dt) {
    if (_updateListsLocked) {
        log("Scheduler: a step asked for from inside a step is ignored");
        return;
    }
    _updateListsLocked = true;
    if (_timeScale != 1.0f) {
        dt *= _timeScale;
    }
    // A step that is not a time (not a number, infinite, or negative, which
    // the director never gives) would leave the clocks stuck for good.
    if (!(dt >= 0.0f && dt <= FLT_MAX)) {
        log("Scheduler: a step of %g seconds is taken as 0", double(dt));
        dt = 0.0f;
    }

    {
        // Returned or thrown, the step ends the same way (a walk over the
        // timers that a throw cut short is left first).
        const ScopeExit ended([this] {
            leaveTimerWalk();
            endStep();
        });
        runEveryFrameCallbacks(dt);
        runTimers(dt);
    }

    // Functions from other threads: taken under the lock, run outside it, so
    // that they may queue further functions (which run in the next step). One
    // that throws leaves those after it queued, in order, for the next step.
    _mainThreadQueue->runAll(_runningFunctions);
}

} // namespace lark
