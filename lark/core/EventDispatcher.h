#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lark {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventTouch;
class Node;

/// Delivers events to listeners. Listeners are filed by listener id and
/// ordered by fixed priority (below 0 first, above 0 last) or, at fixed
/// priority 0, by their node's place in the drawing order (the node drawn
/// last is asked first). A touch is routed to the one-by-one listeners that
/// claimed it. Listeners may be added and removed from inside their own
/// callbacks: while a dispatch runs, additions wait and removals only mark
/// the listener, and the outermost dispatch tidies up when it ends.
///
/// The dispatcher ignores every event until it is enabled. Main thread only.
class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    /// Adds a listener ordered by the node's place in the scene graph. The
    /// listener stays paused while the node is not running. Refused (not
    /// retained) when the listener is not available.
    void addListenerForNode(EventListener* listener, Node* node);
    /// Adds a listener that belongs to no node; the priority is never 0.
    void addListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    /// Creates a custom listener for the name and adds it with fixed priority 1.
    EventListenerCustom* addCustomListener(const std::string& eventName,
                                           const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeCustomListeners(const std::string& customEventName);
    /// Every listener of the id, filed or waiting to be filed.
    void removeListenersForId(const std::string& listenerId);
    /// Every listener except those filed under the reserved custom names.
    void removeAllListeners();

    void removeListenersForNode(Node* node, bool recursive = false);
    void pauseListenersForNode(Node* node, bool recursive = false);
    void resumeListenersForNode(Node* node, bool recursive = false);
    /// The node's place in the drawing order may have changed.
    void markNodePriorityDirty(Node* node);
    /// How many nodes and listeners the node hooks (removing, pausing,
    /// resuming, priority marks) and the removals of single listeners have
    /// looked at since the dispatcher was made: the measure of their work,
    /// which grows with the nodes and listeners concerned.
    uint64_t getNodeHookSteps() const { return _nodeHookSteps; }

    void dispatchEvent(Event* event);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

private:
    enum DirtyFlag : int {
        FixedPriority = 1,
        SceneGraphPriority = 2,
    };

    /// The listeners of one listener id.
    struct ListenerGroup {
        std::unique_ptr<std::vector<EventListener*>> fixedListeners;
        std::unique_ptr<std::vector<EventListener*>> sceneGraphListeners;
        int64_t negativeCount = 0;

        bool push(EventListener* listener);
        void clearSceneGraphListeners() { sceneGraphListeners.reset(); }
        void clearFixedListeners() { fixedListeners.reset(); }
        void clear();
        bool empty() const;
    };

    void addListener(EventListener* listener);
    void insertListener(EventListener* listener);
    void markListenerIdDirty(const std::string& listenerId, int flags);
    void bindListenerToNode(EventListener* listener, Node* node);
    void unbindListenerFromNode(EventListener* listener);
    void forgetPendingForNode(EventListener* listener);
    /// Pauses or resumes the node's own listeners, filed or waiting.
    void setNodeListenersPaused(Node* node, bool paused);
    void flushDirtyNodes();
    std::string listenerIdForEvent(Event* event) const;
    ListenerGroup* findGroup(const std::string& listenerId) const;
    void sortListeners(const std::string& listenerId);
    void sortFixedPriorityListeners(const std::string& listenerId);
    void sortSceneGraphListeners(const std::string& listenerId, Node* root);
    void assignNodePriorities(Node* node, bool isRoot);
    /// Calls step for every listener of the group that is enabled, not
    /// paused and registered, in dispatch order, until step answers true.
    void dispatchToListeners(ListenerGroup* group, const std::function<bool(EventListener*)>& step);
    void dispatchTouchEvent(EventTouch* event);
    void cleanupAfterDispatch(Event* event);
    void eraseEmptyGroups();

    std::unordered_map<std::string, std::unique_ptr<ListenerGroup>> _listenersById;
    std::unordered_map<std::string, int> _dirtyFlagsById;
    std::unordered_map<Node*, std::vector<EventListener*>> _listenersByNode;
    std::unordered_map<Node*, int> _nodePriorities;
    std::unordered_map<float, std::vector<Node*>> _nodesByGlobalZ;
    std::vector<EventListener*> _pendingListeners;
    /// The waiting listeners of each node, so that the node hooks find them
    /// without walking the whole waiting list.
    std::unordered_map<Node*, std::vector<EventListener*>> _pendingByNode;
    std::set<Node*> _dirtyNodes;
    /// The listener ids whose lists hold listeners removed during the
    /// current dispatch, erased when it ends.
    std::set<std::string> _idsToSweep;
    /// Every listener in one of the lists, so that a removal finds its list
    /// without a search (and without reading a listener it does not know).
    std::unordered_set<EventListener*> _filed;
    int _dispatchDepth = 0;
    bool _enabled = false;
    int _nextNodePriority = 0;
    uint64_t _nodeHookSteps = 0;
    std::set<std::string> _reservedCustomIds;
};

} // namespace lark
