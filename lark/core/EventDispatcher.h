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
/// claimed it.
///
/// Listeners may change the dispatcher from inside their callbacks, however
/// deeply dispatches nest. The rule (kept in one place in the source: the
/// dispatch's scope, its walk over a copy of the list, and the test made
/// before each call):
/// - A dispatch walks the listeners of its kind as they stood, and in the
///   order they had, when it began. A change of order (z orders, a node
///   moved, a new priority) reaches the next event, a nested one included;
///   the walks under way keep their order.
/// - Removing, pausing or disabling a listener takes effect at once: it is
///   asked before each call whether the listener is still filed (not
///   removed, even if added again since), enabled and not paused, so a
///   listener removed or whose node left the running scene before its turn
///   is not called. Its entry stays in its list until the outermost
///   dispatch ends, and is erased then.
/// - A listener added while a dispatch runs waits, paused as its node is,
///   and is filed when the outermost dispatch ends: it hears the next event.
/// - Whatever a dispatch calls out on is held until the call returns: a
///   listener by its list (a removed one is let go only when the outermost
///   dispatch ends), the dispatcher by the dispatch itself, and the running
///   callback, which the call may replace: a touch callback by a copy (a
///   listener may set another in its place), a custom, key or acceleration
///   listener's by the listener, which takes a callback given by a new
///   init only once the call has returned. The GL view holds the touches
///   of an event until its dispatch returns.
/// - A touch that ends or is cancelled from inside a listener of one of its
///   earlier phases is offered to nobody else in that phase and claimed by
///   nobody; when its end is dispatched, every listener forgets it, and a
///   listener taken out of the dispatcher forgets the touches it claimed.
/// - A listener that throws leaves the dispatcher as sound as one that
///   returns (the dispatch's scope, its walks and a touch's end are scope
///   guards), and the exception goes on to whoever dispatched the event.
///   An event that tells of a change already made still reaches every
///   listener after the one that threw, and the first exception goes on
///   once all have had it: a touch's end or cancel, a key, the device's
///   reading, the focus moved, the director's frame steps and projection,
///   and the reserved custom events. A touch's start and moves, and any
///   other custom event, stop at the throw.
///
/// A listener is added once: adding one that is registered is refused. A
/// listener bound to a node that is not running stays paused until the node
/// runs, and then pauses and resumes with it.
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

    class DispatchScope;
    class Walk;
    class TouchesOver;

    void addListener(EventListener* listener);
    /// Files the listener in its list; false (nothing filed, the reference
    /// still to be let go by the caller) when there is no memory.
    bool insertListener(EventListener* listener);
    void markListenerIdDirty(const std::string& listenerId, int flags);
    void bindListenerToNode(EventListener* listener, Node* node);
    void unbindListenerFromNode(EventListener* listener);
    void forgetPendingForNode(EventListener* listener);
    /// Whether a listener added now for the node starts paused: as the
    /// node's other listeners are, or as the node runs when it has none.
    bool nodeListenersPaused(Node* node) const;
    /// Pauses or resumes the node's own listeners, filed or waiting.
    void setNodeListenersPaused(Node* node, bool paused);
    /// Takes the listener out of the tables. The dispatcher's reference is
    /// appended to released when it is to be let go now (the callers let
    /// go once the tables are settled: a listener's destruction may come
    /// back to the dispatcher).
    void takeOut(EventListener* listener, std::vector<EventListener*>& released);
    void takeOutListenersForId(const std::string& listenerId, std::vector<EventListener*>& released);
    void takeOutListenersForNode(Node* node, bool recursive, std::vector<EventListener*>& released);
    static void releaseAll(std::vector<EventListener*>& released);
    /// Filed, not removed since (also when added again, and waiting).
    static bool isLive(const EventListener* listener);
    /// Live, enabled and not paused: the listener is called.
    static bool isCallable(const EventListener* listener);
    void markSubtreePriorityDirty(Node* node);
    void markParentPriorityDirty(Node* node);
    void flushDirtyNodes();
    std::string listenerIdForEvent(Event* event) const;
    ListenerGroup* findGroup(const std::string& listenerId) const;
    void sortListeners(const std::string& listenerId);
    void sortFixedPriorityListeners(const std::string& listenerId);
    void sortSceneGraphListeners(const std::string& listenerId, Node* root);
    void assignNodePriorities(Node* node, bool isRoot);
    void dispatchTouchEvent(EventTouch* event);
    /// Erases the listeners removed during the dispatch and files those
    /// added meanwhile; run when the outermost dispatch ends.
    void cleanupAfterDispatch();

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
    /// Spare buffers for the walks' copies of the lists.
    std::vector<std::vector<EventListener*>> _spareWalks;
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
