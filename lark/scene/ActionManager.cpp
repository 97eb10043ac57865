#include "scene/ActionManager.h"

#include "core/Log.h"
#include "core/RefArray.h"
#include "core/RetainGuard.h"
#include "scene/Action.h"
#include "scene/Node.h"

#include <uthash.h>

#include <cstdlib>
#include <utility>

namespace lark {

struct ActionManager::TargetEntry {
    RefArray* actions;
    Node* target;
    int32_t actionIndex;
    Action* currentAction;
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
    // In the list of entries left during the walk, once out of the table.
    TargetEntry* nextLeft;
};

namespace {
constexpr int64_t kInitialActionRoom = 4;

bool holdsNoAction(const RefArray* actions) {
    return !actions || actions->count == 0;
}
} // namespace

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // In table order; each entry leaves the table before anything of it is
    // released, and whatever a release adds goes in turn.
    while (_targets) {
        deleteTargetEntry(_targets);
    }
    releaseLeftEntries();
}

void ActionManager::deleteTargetEntry(TargetEntry* entry) {
    HASH_DEL(_targets, entry);
    RefArray* actions = entry->actions;
    Node* target = entry->target;
    free(entry);
    // Released once the table is in order again: the end of an action or of
    // the node may reach the manager.
    refArrayFree(&actions);
    target->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        return;
    }
    TargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    if (!entry) {
        entry = static_cast<TargetEntry*>(calloc(1, sizeof(TargetEntry)));
        if (!entry) {
            return;
        }
        entry->paused = paused;
        target->retain();
        entry->target = target;
        HASH_ADD_PTR(_targets, target, entry);
    } else if (holdsNoAction(entry->actions)) {
        // An entry without actions only waits for the walk to leave it: it
        // starts afresh.
        entry->paused = paused;
    }
    if (!entry->actions) {
        // A new entry: without its array it goes at once.
        entry->actions = refArrayNew(kInitialActionRoom);
        if (!entry->actions) {
            deleteTargetEntry(entry);
            return;
        }
    } else if (entry->actions->count == entry->actions->capacity && !refArrayDoubleCapacity(entry->actions)) {
        return;
    }
    refArrayAppendObject(entry->actions, action);
    // The start is the action's own: it may remove the action or the
    // target's actions, and let go of either. One that throws leaves the
    // action out, as if never added (a started action is stepped).
    const RetainGuard holdAction(action);
    const RetainGuard holdTarget(target);
    try {
        action->startWithTarget(target);
    } catch (...) {
        removeFromTarget(action, target);
        throw;
    }
}

void ActionManager::removeFromTarget(Action* action, Node* target) {
    TargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    if (!entry || !entry->actions) {
        return;
    }
    int64_t index = refArrayIndexOfObject(entry->actions, action);
    if (index != -1) {
        removeActionAtIndex(index, entry);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!target) {
        return;
    }
    TargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    if (!entry) {
        return;
    }
    if (_currentTarget != entry) {
        deleteTargetEntry(entry);
        return;
    }
    if (entry->currentAction && !entry->currentActionSalvaged) {
        // It is stepping now: keep it alive until its step returns.
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    // The entry being walked takes a fresh array before any action is
    // released, so that an action added from here on stays, and the walk
    // steps it from the start.
    entry->actionIndex = -1;
    _currentTargetSalvaged = true;
    if (RefArray* fresh = refArrayNew(kInitialActionRoom)) {
        RefArray* actions = std::exchange(entry->actions, fresh);
        refArrayFree(&actions);
    } else {
        refArrayRemoveAllObjects(entry->actions);
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action) {
        return;
    }
    removeFromTarget(action, action->getOriginalTarget());
}

void ActionManager::removeActionAtIndex(int64_t index, TargetEntry* entry) {
    Action* action = static_cast<Action*>(entry->actions->items[index]);
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    refArrayRemoveObjectAtIndex(entry->actions, index, false);
    // Keep the loop in progress from skipping an action.
    if (entry->actionIndex >= index) {
        --entry->actionIndex;
    }
    if (entry->actions->count == 0) {
        if (_currentTarget == entry) {
            _currentTargetSalvaged = true;
        } else {
            deleteTargetEntry(entry);
        }
    }
    // Released once the manager is in order again.
    action->release();
}

void ActionManager::pauseTarget(Node* target) {
    TargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    if (entry) {
        entry->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target) {
    TargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    if (entry) {
        entry->paused = false;
    }
}

void ActionManager::stepAction(TargetEntry* entry, Action* action, float dt) {
    entry->currentAction = action;
    entry->currentActionSalvaged = false;
    try {
        action->step(dt);
    } catch (...) {
        finishAction(entry, action);
        throw;
    }
    finishAction(entry, action);
}

// After the action's step, returned or thrown: a done action is stopped and
// removed; one removed meanwhile is let go. It stays the current action until
// then, so that a removal asked for by its stop holds it too. A stop that
// throws has been made: the action goes all the same, and is never stepped
// or stopped again.
void ActionManager::finishAction(TargetEntry* entry, Action* action) {
    if (!entry->currentActionSalvaged && action->isDone()) {
        try {
            action->stop();
        } catch (...) {
            removeStopped(entry, action);
            letGoOfCurrent(entry, action);
            throw;
        }
        removeStopped(entry, action);
    }
    letGoOfCurrent(entry, action);
}

void ActionManager::removeStopped(TargetEntry* entry, Action* action) {
    if (entry->currentActionSalvaged) {
        return;
    }
    int64_t index = refArrayIndexOfObject(entry->actions, action);
    if (index != -1) {
        removeActionAtIndex(index, entry);
    }
}

void ActionManager::letGoOfCurrent(TargetEntry* entry, Action* action) {
    entry->currentAction = nullptr;
    if (entry->currentActionSalvaged) {
        entry->currentActionSalvaged = false;
        action->release();
    }
}

// The walk leaves the entry: emptied during its loop, it leaves the table now
// (it holds no action, so nothing is released) and its node waits for the
// end of the walk.
void ActionManager::leaveEntry(TargetEntry* entry) {
    _currentTarget = nullptr;
    const bool emptied = _currentTargetSalvaged && holdsNoAction(entry->actions);
    _currentTargetSalvaged = false;
    if (!emptied) {
        return;
    }
    HASH_DEL(_targets, entry);
    refArrayFree(&entry->actions);
    entry->nextLeft = _leftEntries;
    _leftEntries = entry;
}

void ActionManager::releaseLeftEntries() {
    while (_leftEntries) {
        TargetEntry* entry = _leftEntries;
        _leftEntries = entry->nextLeft;
        Node* target = entry->target;
        free(entry);
        target->release();
    }
}

void ActionManager::update(float dt) {
    if (_updating) {
        log("ActionManager: an update asked for from inside update is ignored");
        return;
    }
    _updating = true;
    try {
        for (TargetEntry* entry = _targets; entry;) {
            _currentTarget = entry;
            _currentTargetSalvaged = false;
            // The pause flag is read before each action, so that pausing the
            // node stops the rest of its actions at once.
            for (entry->actionIndex = 0; !entry->paused && entry->actionIndex < entry->actions->count;
                 ++entry->actionIndex) {
                auto* action = static_cast<Action*>(entry->actions->items[entry->actionIndex]);
                if (action) {
                    stepAction(entry, action, dt);
                }
            }
            // Read after everything the entry called out on has returned;
            // leaving the entry calls out on nothing.
            TargetEntry* next = static_cast<TargetEntry*>(entry->hh.next);
            leaveEntry(entry);
            entry = next;
        }
    } catch (...) {
        if (_currentTarget) {
            leaveEntry(_currentTarget);
        }
        _updating = false;
        releaseLeftEntries();
        throw;
    }
    _updating = false;
    releaseLeftEntries();
}

} // namespace lark
