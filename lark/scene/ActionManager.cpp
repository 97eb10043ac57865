#include "scene/ActionManager.h"

#include "core/RefArray.h"
#include "scene/Action.h"
#include "scene/Node.h"

#include <uthash.h>

#include <cstdlib>

namespace lark {

struct ActionManager::TargetEntry {
    RefArray* actions;
    Node* target;
    int32_t actionIndex;
    Action* currentAction;
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {
constexpr int64_t kInitialActionRoom = 4;
}

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    for (TargetEntry* entry = _targets; entry;) {
        TargetEntry* next = static_cast<TargetEntry*>(entry->hh.next);
        removeAllActionsFromTarget(entry->target);
        entry = next;
    }
}

void ActionManager::deleteTargetEntry(TargetEntry* entry) {
    refArrayFree(&entry->actions);
    HASH_DEL(_targets, entry);
    Node* target = entry->target;
    free(entry);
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
    }
    if (!entry->actions) {
        entry->actions = refArrayNew(kInitialActionRoom);
        if (!entry->actions) {
            return;
        }
    } else if (entry->actions->count == entry->actions->capacity && !refArrayDoubleCapacity(entry->actions)) {
        return;
    }
    refArrayAppendObject(entry->actions, action);
    action->startWithTarget(target);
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
    if (entry->actions) {
        if (entry->currentAction && refArrayContainsObject(entry->actions, entry->currentAction) &&
            !entry->currentActionSalvaged) {
            // It is stepping now: keep it alive until its step returns.
            entry->currentAction->retain();
            entry->currentActionSalvaged = true;
        }
        refArrayRemoveAllObjects(entry->actions);
    }
    if (_currentTarget == entry) {
        _currentTargetSalvaged = true;
    } else {
        deleteTargetEntry(entry);
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action) {
        return;
    }
    Node* target = action->getOriginalTarget();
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

void ActionManager::removeActionAtIndex(int64_t index, TargetEntry* entry) {
    Action* action = static_cast<Action*>(entry->actions->items[index]);
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    refArrayRemoveObjectAtIndex(entry->actions, index, true);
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

void ActionManager::update(float dt) {
    for (TargetEntry* entry = _targets; entry;) {
        _currentTarget = entry;
        _currentTargetSalvaged = false;
        if (!entry->paused && entry->actions) {
            for (entry->actionIndex = 0; entry->actionIndex < entry->actions->count; ++entry->actionIndex) {
                entry->currentAction = static_cast<Action*>(entry->actions->items[entry->actionIndex]);
                if (!entry->currentAction) {
                    continue;
                }
                entry->currentActionSalvaged = false;
                entry->currentAction->step(dt);
                if (entry->currentActionSalvaged) {
                    // Removed during its own step: its step is over now.
                    entry->currentAction->release();
                } else if (entry->currentAction->isDone()) {
                    entry->currentAction->stop();
                    Action* action = entry->currentAction;
                    entry->currentAction = nullptr;
                    removeAction(action);
                }
                entry->currentAction = nullptr;
            }
        }
        TargetEntry* next = static_cast<TargetEntry*>(entry->hh.next);
        if (_currentTargetSalvaged && (!entry->actions || entry->actions->count == 0)) {
            deleteTargetEntry(entry);
        }
        entry = next;
    }
    _currentTarget = nullptr;
}

} // namespace lark
