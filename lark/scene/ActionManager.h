#pragma once

#include "core/Ref.h"

#include <cstdint>

namespace lark {

class Action;
class Node;

/// Holds the running actions of every node and steps them once per frame.
/// It retains every node that has actions and every action it holds; a
/// node's entry goes as soon as its last action ends or is removed.
///
/// What a change asked for during update (from an action's step, or from
/// whatever it calls: a callback, a node's destructor) does:
/// - It takes effect at once, with the walk kept in step: a removed action
///   is not stepped again, in this frame or later; pausing a node stops the
///   rest of its actions in this frame; an action added to the node being
///   stepped, or a node's first action, is stepped in this frame when the
///   walk has not passed it.
/// - Whatever the walk calls out on is held until the call returns: the
///   action being stepped (retained when it is removed meanwhile) and the
///   entry of the node being stepped, which goes, when emptied, as the walk
///   leaves it; its node is released when the walk ends, so that nothing
///   the node's end does can pull an entry from under the walk.
/// - An action whose step throws is finished as a returning one would be
///   (stopped and removed when done), the walk is left in order and the
///   exception goes on to the caller; the actions the walk did not reach step
///   in the next frame. A done action whose stop throws is removed all the
///   same (and let go, when the stop removed it itself): it is stopped once.
/// - An action whose start throws in addAction is left out, as if never
///   added; the action and its target are held through the start.
/// - An update asked for from inside update is refused, with a log line.
class ActionManager : public Ref {
public:
    struct TargetEntry;

    ActionManager();
    ~ActionManager() override;

    /// Appends the action to the target's list (a new target's entry, or one
    /// that holds no action, takes `paused`; an entry with actions keeps its
    /// state), then starts it.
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
    void stepAction(TargetEntry* entry, Action* action, float dt);
    void finishAction(TargetEntry* entry, Action* action);
    /// The done action leaves its target's list after its stop (returned
    /// or thrown), unless the stop removed it.
    void removeStopped(TargetEntry* entry, Action* action);
    /// The step is over: the action is no longer current, and one removed
    /// meanwhile is released.
    void letGoOfCurrent(TargetEntry* entry, Action* action);
    /// Removes `action` from the list of `target`, looked up afresh.
    void removeFromTarget(Action* action, Node* target);
    void leaveEntry(TargetEntry* entry);
    void releaseLeftEntries();

    TargetEntry* _targets = nullptr;
    TargetEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updating = false;
    // Entries that went as the walk left them, out of the table: their nodes
    // are released when the walk ends.
    TargetEntry* _leftEntries = nullptr;
};

} // namespace lark
