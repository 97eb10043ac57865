#pragma once

#include "core/Ref.h"

#include <cstdint>

namespace lark {

class Action;
class Node;

/// Holds the running actions of every node and steps them once per frame.
/// It retains every node that has actions and every action it holds; a
/// node's entry goes as soon as its last action ends or is removed.
class ActionManager : public Ref {
public:
    struct TargetEntry;

    ActionManager();
    ~ActionManager() override;

    /// Appends the action to the target's list (a new target's entry starts
    /// with `paused`; an existing entry keeps its state), then starts it.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    /// Steps every action of every unpaused target, in the order the targets
    /// got their first action.
    void update(float dt);

private:
    void removeActionAtIndex(int64_t index, TargetEntry* entry);
    void deleteTargetEntry(TargetEntry* entry);

    TargetEntry* _targets = nullptr;
    TargetEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
};

} // namespace lark
