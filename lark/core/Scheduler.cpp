#include "core/Scheduler.h"

#include "core/RefArray.h"

#include <uthash.h>
#include <utlist.h>

#include <cstdlib>
#include <new>

namespace lark {

// One per-frame callback, linked into the list of its priority's sign.
struct Scheduler::UpdateEntry {
    UpdateEntry* prev;
    UpdateEntry* next;
    std::function<void(float)> callback;
    void* target;
    int priority;
    bool paused;
    bool markedForDeletion;
};

// The update index: target address -> the list holding its entry, the entry.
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
} // namespace

Scheduler::Scheduler() : _mainThreadQueue(std::make_shared<MainThreadQueue>()) {
    _runningFunctions.reserve(kInitialQueueRoom);
}

Scheduler::~Scheduler() {
    unscheduleAll();
    // Queued functions that never ran are dropped, and so is whatever other
    // threads still queue.
    _mainThreadQueue->close();
}

Scheduler::TargetTimers* Scheduler::timersFor(void* target, bool paused) {
    TargetTimers* element = nullptr;
    HASH_FIND_PTR(_timerTable, &target, element);
    if (!element) {
        element = static_cast<TargetTimers*>(calloc(1, sizeof(TargetTimers)));
        if (!element) {
            return nullptr;
        }
        element->target = target;
        element->paused = paused;
        HASH_ADD_PTR(_timerTable, target, element);
    }
    return element;
}

void Scheduler::removeTargetTimers(TargetTimers* element) {
    refArrayFree(&element->timers);
    HASH_DEL(_timerTable, element);
    free(element);
}

// Adds a timer of one kind to the target's record. A timer of that kind
// that `isSame` recognises only takes the new interval; otherwise `make`
// builds a new timer, which the record's array alone keeps.
template <class TimerKind, class IsSame, class Make>
void Scheduler::addTimer(void* target, float interval, bool paused, IsSame&& isSame, Make&& make) {
    TargetTimers* element = timersFor(target, paused);
    if (!element) {
        return;
    }
    if (!element->timers) {
        element->timers = refArrayNew(kInitialTimerRoom);
    } else {
        for (int64_t i = 0; i < element->timers->count; ++i) {
            auto* timer = dynamic_cast<TimerKind*>(element->timers->items[i]);
            if (timer && isSame(timer)) {
                timer->setInterval(interval);
                return;
            }
        }
        refArrayEnsureExtraCapacity(element->timers, 1);
    }
    if (!element->timers) {
        return;
    }
    auto* timer = new (std::nothrow) TimerKind();
    if (!timer) {
        return;
    }
    make(timer);
    refArrayAppendObject(element->timers, timer);
    timer->release();
}

void Scheduler::scheduleSelector(ScheduleSelector selector, Ref* target, float interval, uint32_t repeat,
                                 float delay, bool paused) {
    if (!selector || !target) {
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
    if (!target || key.empty()) {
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
        refArrayRemoveObjectAtIndex(element->timers, i, true);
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
        if (element->timers) {
            if (element->currentTimer && refArrayContainsObject(element->timers, element->currentTimer) &&
                !element->currentTimerSalvaged) {
                element->currentTimer->retain();
                element->currentTimerSalvaged = true;
            }
            refArrayRemoveAllObjects(element->timers);
        }
        if (_currentTarget == element) {
            _currentTargetSalvaged = true;
        } else {
            removeTargetTimers(element);
        }
    }
    unscheduleUpdate(target);
}

void Scheduler::insertUpdateEntry(UpdateEntry** list, const std::function<void(float)>& callback,
                                  void* target, int priority, bool paused, bool byPriority) {
    auto* entry = new (std::nothrow) UpdateEntry{nullptr, nullptr, callback, target, priority, paused, false};
    if (!entry) {
        return;
    }
    auto* indexEntry = static_cast<UpdateIndexEntry*>(calloc(1, sizeof(UpdateIndexEntry)));
    if (!indexEntry) {
        delete entry;
        return;
    }
    UpdateEntry* before = nullptr;
    if (byPriority) {
        // Before the first entry of strictly greater priority, so that equal
        // priorities keep the order of registration.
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
    indexEntry->list = list;
    indexEntry->entry = entry;
    indexEntry->target = target;
    HASH_ADD_PTR(_updateIndex, target, indexEntry);
}

void Scheduler::removeUpdateEntry(UpdateEntry* entry) {
    UpdateIndexEntry* indexEntry = nullptr;
    void* target = entry->target;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (!indexEntry) {
        return;
    }
    DL_DELETE(*indexEntry->list, indexEntry->entry);
    delete indexEntry->entry;
    HASH_DEL(_updateIndex, indexEntry);
    free(indexEntry);
}

void Scheduler::scheduleEveryFrame(const std::function<void(float)>& callback, void* target, int priority,
                                   bool paused) {
    if (!target) {
        return;
    }
    UpdateIndexEntry* indexEntry = nullptr;
    HASH_FIND_PTR(_updateIndex, &target, indexEntry);
    if (indexEntry) {
        UpdateEntry* entry = indexEntry->entry;
        if (entry->priority == priority || _updateListsLocked) {
            // The entry stays where it is with its callback; it is only revived.
            entry->markedForDeletion = false;
            entry->paused = paused;
            return;
        }
        removeUpdateEntry(entry);
    }
    if (priority == 0) {
        insertUpdateEntry(&_updatesZeroList, callback, target, priority, paused, false);
    } else if (priority < 0) {
        insertUpdateEntry(&_updatesNegList, callback, target, priority, paused, true);
    } else {
        insertUpdateEntry(&_updatesPosList, callback, target, priority, paused, true);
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

void Scheduler::unscheduleAll() {
    unscheduleAllFromPriority(kPrioritySystem);
}

void Scheduler::unscheduleAllFromPriority(int minPriority) {
    TargetTimers* element = _timerTable;
    while (element) {
        TargetTimers* next = static_cast<TargetTimers*>(element->hh.next);
        unscheduleAllForTarget(element->target);
        element = next;
    }

    UpdateEntry* entry = nullptr;
    UpdateEntry* next = nullptr;
    if (minPriority < 0) {
        DL_FOREACH_SAFE(_updatesNegList, entry, next) {
            if (entry->priority >= minPriority) {
                unscheduleUpdate(entry->target);
            }
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(_updatesZeroList, entry, next) {
            unscheduleUpdate(entry->target);
        }
    }
    DL_FOREACH_SAFE(_updatesPosList, entry, next) {
        if (entry->priority >= minPriority) {
            unscheduleUpdate(entry->target);
        }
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

void Scheduler::update(float dt) {
    _updateListsLocked = true;
    if (_timeScale != 1.0f) {
        dt *= _timeScale;
    }

    // Per-frame callbacks; the next entry is read before each call.
    UpdateEntry* entry = nullptr;
    UpdateEntry* next = nullptr;
    for (UpdateEntry** list : {&_updatesNegList, &_updatesZeroList, &_updatesPosList}) {
        DL_FOREACH_SAFE(*list, entry, next) {
            if (!entry->paused && !entry->markedForDeletion) {
                entry->callback(dt);
            }
        }
    }

    // Timers, target by target in the order the records were made.
    for (TargetTimers* element = _timerTable; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        if (!element->paused && element->timers) {
            for (element->timerIndex = 0; element->timerIndex < element->timers->count;
                 ++element->timerIndex) {
                element->currentTimer = static_cast<Timer*>(element->timers->items[element->timerIndex]);
                element->currentTimerSalvaged = false;
                element->currentTimer->update(dt);
                if (element->currentTimerSalvaged) {
                    // Unscheduled while it ran: its own update is over now.
                    element->currentTimer->release();
                }
                element->currentTimer = nullptr;
            }
        }
        TargetTimers* nextElement = static_cast<TargetTimers*>(element->hh.next);
        if (_currentTargetSalvaged && (!element->timers || element->timers->count == 0)) {
            removeTargetTimers(element);
        }
        element = nextElement;
    }

    // Deferred removals of per-frame entries.
    for (UpdateEntry** list : {&_updatesNegList, &_updatesZeroList, &_updatesPosList}) {
        DL_FOREACH_SAFE(*list, entry, next) {
            if (entry->markedForDeletion) {
                removeUpdateEntry(entry);
            }
        }
    }

    _updateListsLocked = false;
    _currentTarget = nullptr;

    // Functions from other threads: taken under the lock, run outside it, so
    // that they may queue further functions (which run in the next step). One
    // that throws leaves those after it queued, in order, for the next step.
    _mainThreadQueue->runAll(_runningFunctions);
}

} // namespace lark
