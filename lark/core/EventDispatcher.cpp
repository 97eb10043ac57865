#include "core/EventDispatcher.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventListenerAcceleration.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/EventTouch.h"
#include "core/Log.h"
#include "core/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <exception>

namespace lark {

namespace {

// Removes one entry of the listener from its node's list in an index of
// listeners by node, and the node's list once it is empty.
void removeOneFromNodeIndex(std::unordered_map<Node*, std::vector<EventListener*>>& index,
                            EventListener* listener) {
    auto it = index.find(listener->getAssociatedNode());
    if (it == index.end()) {
        return;
    }
    auto& listeners = it->second;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
    if (listeners.empty()) {
        index.erase(it);
    }
}

// A listener taken out of the dispatcher hears no more of the touches it
// claimed: it forgets them, since they may end unseen and their memory be
// reused by a later touch before it is added again.
void forgetClaims(EventListener* listener) {
    if (listener->getType() == EventListener::Type::TouchOneByOne) {
        if (auto* touchListener = dynamic_cast<EventListenerTouchOneByOne*>(listener)) {
            touchListener->claimedTouches.clear();
        }
    }
}

// A listener claims a touch or two, and every phase of every touch asks each
// listener: a plain loop, which the compiler keeps inline, takes a touch to
// 1,000 listeners in 291,482 instructions against 321,483 through std::find's
// out-of-line call (callgrind, Release, TouchDispatchBench).
bool holdsTouch(const std::vector<Touch*>& touches, const Touch* touch) {
    for (const Touch* held : touches) {
        if (held == touch) {
            return true;
        }
    }
    return false;
}

void eraseTouch(std::vector<Touch*>& touches, Touch* touch) {
    for (auto it = touches.begin(); it != touches.end(); ++it) {
        if (*it == touch) {
            touches.erase(it);
            return;
        }
    }
}

// Listener ids of event kinds that have no listener class here.
const std::string kMouseListenerId = "__lk_mouse";
const std::string kFocusListenerId = "__lk_focus_event";
const std::string kControllerListenerId = "__lk_controller";

// Whether an event tells of a change already made, which reaches every
// listener whatever one of them throws (the first exception goes on once
// all have had it): a key pressed or let go, the device's reading, the
// focus moved, the director's steps of a frame and its projection, and the
// reserved names (the renderer made again, the program sent to the
// background or brought back). Any other custom event stops at a throw, as
// a touch's start and moves do. Asked only once a listener has thrown.
bool isNotice(const Event* event, const std::string& listenerId, const std::set<std::string>& reservedIds) {
    if (event->getType() != Event::Type::Custom) {
        return true;
    }
    return reservedIds.count(listenerId) != 0 || listenerId == Director::EVENT_PROJECTION_CHANGED ||
           listenerId == Director::EVENT_AFTER_UPDATE || listenerId == Director::EVENT_AFTER_VISIT ||
           listenerId == Director::EVENT_AFTER_DRAW;
}

constexpr size_t kListenerListCapacity = 100;
constexpr size_t kPendingCapacity = 50;

} // namespace

// One dispatch: holds the dispatcher and counts the depth; the outermost
// one tidies up as it ends, also when a listener throws.
class EventDispatcher::DispatchScope {
public:
    explicit DispatchScope(EventDispatcher* dispatcher) : _dispatcher(dispatcher) {
        _dispatcher->retain();
        ++_dispatcher->_dispatchDepth;
    }
    ~DispatchScope() {
        if (--_dispatcher->_dispatchDepth == 0) {
            _dispatcher->cleanupAfterDispatch();
        }
        _dispatcher->release();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    EventDispatcher* _dispatcher;
};

// The listeners of one group in dispatch order, copied when the dispatch
// begins: fixed priorities below 0, the scene-graph listeners, fixed
// priorities above 0. The entries stay valid for the whole dispatch, since
// no list loses an entry before the outermost dispatch ends.
class EventDispatcher::Walk {
public:
    Walk(EventDispatcher* dispatcher, const ListenerGroup* group) : _dispatcher(dispatcher) {
        if (!group) {
            return;
        }
        if (!_dispatcher->_spareWalks.empty()) {
            _listeners = std::move(_dispatcher->_spareWalks.back());
            _dispatcher->_spareWalks.pop_back();
        }
        const std::vector<EventListener*>* fixed = group->fixedListeners.get();
        const std::vector<EventListener*>* sceneGraph = group->sceneGraphListeners.get();
        const size_t negative =
            fixed ? std::min(static_cast<size_t>(std::max<int64_t>(group->negativeCount, 0)), fixed->size())
                  : 0;
        if (fixed) {
            _listeners.insert(_listeners.end(), fixed->begin(), fixed->begin() + negative);
        }
        if (sceneGraph) {
            _listeners.insert(_listeners.end(), sceneGraph->begin(), sceneGraph->end());
        }
        if (fixed) {
            _listeners.insert(_listeners.end(), fixed->begin() + negative, fixed->end());
        }
    }
    ~Walk() {
        if (_listeners.capacity() != 0) {
            _listeners.clear();
            _dispatcher->_spareWalks.push_back(std::move(_listeners));
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    const std::vector<EventListener*>& listeners() const { return _listeners; }

private:
    EventDispatcher* _dispatcher;
    std::vector<EventListener*> _listeners;
};

// The end of a touch dispatch that ends or cancels its touches, returned or
// thrown: no listener keeps them, also those the end did not reach (paused,
// behind a stop, removed meanwhile, or after a listener that threw). Their
// memory may serve a later touch.
class EventDispatcher::TouchesOver {
public:
    TouchesOver(const ListenerGroup* oneByOne, const std::vector<Touch*>& touches)
        : _oneByOne(oneByOne), _touches(touches) {}
    ~TouchesOver() {
        if (!_oneByOne) {
            return;
        }
        for (auto* list : {_oneByOne->fixedListeners.get(), _oneByOne->sceneGraphListeners.get()}) {
            if (!list) {
                continue;
            }
            for (EventListener* base : *list) {
                auto& claimedTouches = static_cast<EventListenerTouchOneByOne*>(base)->claimedTouches;
                if (claimedTouches.empty()) {
                    continue;
                }
                for (Touch* touch : _touches) {
                    eraseTouch(claimedTouches, touch);
                }
            }
        }
    }
    TouchesOver(const TouchesOver&) = delete;
    TouchesOver& operator=(const TouchesOver&) = delete;

private:
    const ListenerGroup* _oneByOne;
    const std::vector<Touch*>& _touches;
};

bool EventDispatcher::isLive(const EventListener* listener) {
    return listener->isRegistered() && !listener->_stale;
}

bool EventDispatcher::isCallable(const EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && isLive(listener);
}

void EventDispatcher::releaseAll(std::vector<EventListener*>& released) {
    for (EventListener* listener : released) {
        listener->release();
    }
    released.clear();
}

// ListenerGroup ---------------------------------------------------------------

bool EventDispatcher::ListenerGroup::push(EventListener* listener) {
    auto& list = listener->getFixedPriority() == 0 ? sceneGraphListeners : fixedListeners;
    if (!list) {
        list.reset(new (std::nothrow) std::vector<EventListener*>());
        if (!list) {
            return false;
        }
        list->reserve(kListenerListCapacity);
    }
    list->push_back(listener);
    return true;
}

void EventDispatcher::ListenerGroup::clear() {
    clearSceneGraphListeners();
    clearFixedListeners();
}

bool EventDispatcher::ListenerGroup::empty() const {
    return (!fixedListeners || fixedListeners->empty()) &&
           (!sceneGraphListeners || sceneGraphListeners->empty());
}

// Construction ----------------------------------------------------------------

EventDispatcher::EventDispatcher() {
    _pendingListeners.reserve(kPendingCapacity);
    _reservedCustomIds.insert("event_come_to_foreground");
    _reservedCustomIds.insert("event_come_to_background");
    _reservedCustomIds.insert("event_renderer_recreated");
}

EventDispatcher::~EventDispatcher() {
    // Nothing survives the dispatcher, not even the reserved names.
    _reservedCustomIds.clear();
    removeAllListeners();
}

// Adding ----------------------------------------------------------------------

void EventDispatcher::addListenerForNode(EventListener* listener, Node* node) {
    if (!listener || !node) {
        log("EventDispatcher: a scene-graph listener needs a listener and a node");
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher: a listener is added once; remove it before adding it again");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setPaused(nodeListenersPaused(node));
    listener->setRegistered(true);
    addListener(listener);
}

void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (!listener) {
        return;
    }
    if (fixedPriority == 0) {
        log("EventDispatcher: fixed priority 0 is reserved for scene-graph listeners");
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher: a listener is added once; remove it before adding it again");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    listener->setPaused(false);
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomListener(const std::string& eventName,
                                                        const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener) {
        addListenerWithFixedPriority(listener, 1);
    }
    return listener;
}

void EventDispatcher::addListener(EventListener* listener) {
    listener->retain();
    if (_dispatchDepth != 0) {
        _pendingListeners.push_back(listener);
        if (Node* node = listener->getAssociatedNode()) {
            _pendingByNode[node].push_back(listener);
        }
    } else if (!insertListener(listener)) {
        listener->setRegistered(false);
        listener->release();
    }
}

bool EventDispatcher::insertListener(EventListener* listener) {
    const std::string& listenerId = listener->getListenerId();
    auto it = _listenersById.find(listenerId);
    if (it == _listenersById.end()) {
        std::unique_ptr<ListenerGroup> group(new (std::nothrow) ListenerGroup());
        if (!group) {
            log("EventDispatcher: no memory for the listeners of %s", listenerId.c_str());
            return false;
        }
        it = _listenersById.emplace(listenerId, std::move(group)).first;
    }
    if (!it->second->push(listener)) {
        log("EventDispatcher: no memory for the listeners of %s", listenerId.c_str());
        if (it->second->empty()) {
            _dirtyFlagsById.erase(listenerId);
            _listenersById.erase(it);
        }
        return false;
    }
    _filed.insert(listener);

    if (listener->getFixedPriority() != 0) {
        markListenerIdDirty(listenerId, FixedPriority);
        return true;
    }
    // Its paused state was settled when it was added, and has followed its
    // node since.
    markListenerIdDirty(listenerId, SceneGraphPriority);
    bindListenerToNode(listener, listener->getAssociatedNode());
    return true;
}

void EventDispatcher::markListenerIdDirty(const std::string& listenerId, int flags) {
    _dirtyFlagsById[listenerId] |= flags;
}

void EventDispatcher::bindListenerToNode(EventListener* listener, Node* node) {
    _listenersByNode[node].push_back(listener);
}

void EventDispatcher::forgetPendingForNode(EventListener* listener) {
    // One entry, as the waiting list loses one.
    removeOneFromNodeIndex(_pendingByNode, listener);
}

void EventDispatcher::unbindListenerFromNode(EventListener* listener) {
    removeOneFromNodeIndex(_listenersByNode, listener);
}

bool EventDispatcher::nodeListenersPaused(Node* node) const {
    // Every listener of a node, filed or waiting, shares its paused state.
    auto filed = _listenersByNode.find(node);
    if (filed != _listenersByNode.end() && !filed->second.empty()) {
        return filed->second.front()->isPaused();
    }
    auto waiting = _pendingByNode.find(node);
    if (waiting != _pendingByNode.end() && !waiting->second.empty()) {
        return waiting->second.front()->isPaused();
    }
    return !node->isRunning();
}

// Removing --------------------------------------------------------------------

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) {
        return;
    }
    std::vector<EventListener*> released;
    takeOut(listener, released);
    releaseAll(released);
}

void EventDispatcher::takeOut(EventListener* listener, std::vector<EventListener*>& released) {
    // Looked up before the listener is read: a caller may name a listener
    // that is long gone, which is then simply not found.
    if (_filed.count(listener) && !listener->_stale) {
        auto it = _listenersById.find(listener->getListenerId());
        if (it == _listenersById.end()) {
            return;
        }
        ListenerGroup* group = it->second.get();
        const bool sceneGraph = listener->getFixedPriority() == 0;
        std::vector<EventListener*>* list =
            sceneGraph ? group->sceneGraphListeners.get() : group->fixedListeners.get();
        listener->setRegistered(false);
        forgetClaims(listener);
        if (listener->getAssociatedNode()) {
            unbindListenerFromNode(listener);
            listener->setAssociatedNode(nullptr);
        }
        markListenerIdDirty(it->first, sceneGraph ? SceneGraphPriority : FixedPriority);
        if (_dispatchDepth != 0) {
            // A dispatch may be walking the list: it is erased from the
            // list when the outermost dispatch ends, without a search now.
            listener->_stale = true;
            _idsToSweep.insert(it->first);
            return;
        }
        auto found =
            list ? std::find(list->begin(), list->end(), listener) : std::vector<EventListener*>::iterator();
        if (!list || found == list->end()) {
            log("EventDispatcher: a filed listener is missing from its list");
            _filed.erase(listener);
            return;
        }
        _nodeHookSteps += uint64_t(found - list->begin()) + 1;
        list->erase(found);
        _filed.erase(listener);
        if (group->empty()) {
            _dirtyFlagsById.erase(it->first);
            _listenersById.erase(it);
        }
        released.push_back(listener);
        return;
    }

    auto pending = std::find(_pendingListeners.begin(), _pendingListeners.end(), listener);
    _nodeHookSteps += uint64_t(pending - _pendingListeners.begin());
    if (pending != _pendingListeners.end()) {
        // Out of the index by node first, while it still names its node.
        forgetPendingForNode(listener);
        _pendingListeners.erase(pending);
        listener->setRegistered(false);
        forgetClaims(listener);
        listener->setAssociatedNode(nullptr);
        released.push_back(listener);
    }
}

void EventDispatcher::removeCustomListeners(const std::string& customEventName) {
    removeListenersForId(customEventName);
}

void EventDispatcher::removeListenersForId(const std::string& listenerId) {
    std::vector<EventListener*> released;
    takeOutListenersForId(listenerId, released);
    releaseAll(released);
}

void EventDispatcher::takeOutListenersForId(const std::string& listenerId,
                                            std::vector<EventListener*>& released) {
    auto it = _listenersById.find(listenerId);
    if (it != _listenersById.end()) {
        ListenerGroup* group = it->second.get();
        auto removeAll = [this, &released](std::vector<EventListener*>* list) {
            if (!list) {
                return;
            }
            for (auto iter = list->begin(); iter != list->end();) {
                EventListener* listener = *iter;
                if (listener->_stale) {
                    // Removed already: the listener's node and flags belong
                    // to its new filing, if it has one.
                    ++iter;
                    continue;
                }
                listener->setRegistered(false);
                forgetClaims(listener);
                if (listener->getAssociatedNode()) {
                    unbindListenerFromNode(listener);
                    listener->setAssociatedNode(nullptr);
                }
                if (_dispatchDepth == 0) {
                    iter = list->erase(iter);
                    _filed.erase(listener);
                    released.push_back(listener);
                } else {
                    listener->_stale = true;
                    ++iter;
                }
            }
        };
        removeAll(group->sceneGraphListeners.get());
        removeAll(group->fixedListeners.get());
        _dirtyFlagsById.erase(listenerId);
        if (_dispatchDepth == 0) {
            _listenersById.erase(it);
        } else {
            _idsToSweep.insert(listenerId);
        }
    }

    for (auto iter = _pendingListeners.begin(); iter != _pendingListeners.end();) {
        EventListener* listener = *iter;
        if (listener->getListenerId() == listenerId) {
            forgetPendingForNode(listener);
            listener->setRegistered(false);
            forgetClaims(listener);
            listener->setAssociatedNode(nullptr);
            iter = _pendingListeners.erase(iter);
            released.push_back(listener);
        } else {
            ++iter;
        }
    }
}

void EventDispatcher::removeAllListeners() {
    // The kinds of the filed listeners and of those waiting to be filed.
    std::set<std::string> ids;
    bool reservedHasGroup = false;
    for (const auto& entry : _listenersById) {
        if (_reservedCustomIds.count(entry.first)) {
            reservedHasGroup = true;
        } else {
            ids.insert(entry.first);
        }
    }
    for (EventListener* listener : _pendingListeners) {
        if (!_reservedCustomIds.count(listener->getListenerId())) {
            ids.insert(listener->getListenerId());
        }
    }
    std::vector<EventListener*> released;
    for (const std::string& id : ids) {
        takeOutListenersForId(id, released);
    }
    if (_dispatchDepth == 0 && !reservedHasGroup) {
        _listenersById.clear();
    }
    releaseAll(released);
}

// Node hooks ------------------------------------------------------------------

void EventDispatcher::removeListenersForNode(Node* node, bool recursive) {
    std::vector<EventListener*> released;
    takeOutListenersForNode(node, recursive, released);
    releaseAll(released);
}

void EventDispatcher::takeOutListenersForNode(Node* node, bool recursive,
                                              std::vector<EventListener*>& released) {
    if (!node) {
        return;
    }
    _nodePriorities.erase(node);
    _dirtyNodes.erase(node);

    auto it = _listenersByNode.find(node);
    if (it != _listenersByNode.end()) {
        const std::vector<EventListener*> listeners = it->second;
        for (EventListener* listener : listeners) {
            takeOut(listener, released);
        }
    }

    auto pending = _pendingByNode.find(node);
    if (pending != _pendingByNode.end()) {
        const std::vector<EventListener*> waiting = std::move(pending->second);
        _pendingByNode.erase(pending);
        _pendingListeners.erase(
            std::remove_if(_pendingListeners.begin(), _pendingListeners.end(),
                           [node](EventListener* l) { return l->getAssociatedNode() == node; }),
            _pendingListeners.end());
        for (EventListener* listener : waiting) {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            forgetClaims(listener);
            released.push_back(listener);
        }
    }

    if (recursive) {
        for (Node* child : node->getChildren()) {
            takeOutListenersForNode(child, true, released);
        }
    }
}

void EventDispatcher::setNodeListenersPaused(Node* node, bool paused) {
    ++_nodeHookSteps;
    auto it = _listenersByNode.find(node);
    if (it != _listenersByNode.end()) {
        for (EventListener* listener : it->second) {
            ++_nodeHookSteps;
            listener->setPaused(paused);
        }
    }
    auto pending = _pendingByNode.find(node);
    if (pending != _pendingByNode.end()) {
        for (EventListener* listener : pending->second) {
            ++_nodeHookSteps;
            listener->setPaused(paused);
        }
    }
}

void EventDispatcher::pauseListenersForNode(Node* node, bool recursive) {
    if (!node) {
        return;
    }
    setNodeListenersPaused(node, true);
    // A node leaving the stage may leave its parent's place among its other
    // children changed.
    markParentPriorityDirty(node);
    if (recursive) {
        for (Node* child : node->getChildren()) {
            pauseListenersForNode(child, true);
        }
    }
}

void EventDispatcher::resumeListenersForNode(Node* node, bool recursive) {
    if (!node) {
        return;
    }
    setNodeListenersPaused(node, false);
    // The node's own listeners may now take a new place in the order. Its
    // descendants did not move relative to it: when they enter the stage
    // with it, each marks itself as it is resumed, so the subtree is not
    // walked here (that walk, once per level, made a deep tree's entry cost
    // grow with the square of its depth).
    if (_listenersByNode.count(node)) {
        _dirtyNodes.insert(node);
    }
    if (recursive) {
        for (Node* child : node->getChildren()) {
            resumeListenersForNode(child, true);
        }
    }
}

void EventDispatcher::markNodePriorityDirty(Node* node) {
    if (!node) {
        return;
    }
    markParentPriorityDirty(node);
    markSubtreePriorityDirty(node);
}

void EventDispatcher::markParentPriorityDirty(Node* node) {
    // A child's local z, and whether it is there at all, decide whether the
    // siblings after it are drawn before or after their parent: the parent's
    // place among them may change, also when the child and its subtree have
    // no listeners.
    if (Node* parent = node->getParent()) {
        if (_listenersByNode.count(parent)) {
            _dirtyNodes.insert(parent);
        }
    }
}

void EventDispatcher::markSubtreePriorityDirty(Node* node) {
    ++_nodeHookSteps;
    if (_listenersByNode.count(node)) {
        _dirtyNodes.insert(node);
    }
    for (Node* child : node->getChildren()) {
        markSubtreePriorityDirty(child);
    }
}

void EventDispatcher::flushDirtyNodes() {
    for (Node* node : _dirtyNodes) {
        auto it = _listenersByNode.find(node);
        if (it == _listenersByNode.end()) {
            continue;
        }
        for (EventListener* listener : it->second) {
            markListenerIdDirty(listener->getListenerId(), SceneGraphPriority);
        }
    }
    _dirtyNodes.clear();
}

// Sorting ---------------------------------------------------------------------

EventDispatcher::ListenerGroup* EventDispatcher::findGroup(const std::string& listenerId) const {
    auto it = _listenersById.find(listenerId);
    return it == _listenersById.end() ? nullptr : it->second.get();
}

void EventDispatcher::sortListeners(const std::string& listenerId) {
    auto it = _dirtyFlagsById.find(listenerId);
    if (it == _dirtyFlagsById.end() || it->second == 0) {
        return;
    }
    const int flags = it->second;
    it->second = 0;

    if (flags & FixedPriority) {
        sortFixedPriorityListeners(listenerId);
    }
    if (flags & SceneGraphPriority) {
        Scene* root = Director::getInstance()->getRunningScene();
        if (root) {
            sortSceneGraphListeners(listenerId, root);
        } else {
            // Sorted at a later dispatch, once a scene runs.
            _dirtyFlagsById[listenerId] = SceneGraphPriority;
        }
    }
}

void EventDispatcher::sortFixedPriorityListeners(const std::string& listenerId) {
    ListenerGroup* group = findGroup(listenerId);
    if (!group || !group->fixedListeners) {
        return;
    }
    auto& listeners = *group->fixedListeners;
    std::stable_sort(listeners.begin(), listeners.end(), [](EventListener* a, EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    int64_t negative = 0;
    while (negative < static_cast<int64_t>(listeners.size()) && listeners[negative]->getFixedPriority() < 0) {
        ++negative;
    }
    group->negativeCount = negative;
}

void EventDispatcher::sortSceneGraphListeners(const std::string& listenerId, Node* root) {
    ListenerGroup* group = findGroup(listenerId);
    if (!group || !group->sceneGraphListeners) {
        return;
    }
    _nextNodePriority = 0;
    _nodePriorities.clear();
    assignNodePriorities(root, true);

    auto& listeners = *group->sceneGraphListeners;
    // A node the walk did not reach counts as 0.
    for (EventListener* listener : listeners) {
        _nodePriorities.emplace(listener->getAssociatedNode(), 0);
    }
    std::stable_sort(listeners.begin(), listeners.end(), [this](EventListener* a, EventListener* b) {
        return _nodePriorities.at(a->getAssociatedNode()) > _nodePriorities.at(b->getAssociatedNode());
    });
}

void EventDispatcher::assignNodePriorities(Node* node, bool isRoot) {
    const auto& children = node->getChildren();
    const size_t count = children.size();
    size_t i = 0;
    // Children drawn before their parent: the leading run of negative z.
    for (; i < count; ++i) {
        Node* child = children.at(i);
        if (!child || child->getLocalZOrder() >= 0) {
            break;
        }
        assignNodePriorities(child, false);
    }
    if (_listenersByNode.count(node)) {
        _nodesByGlobalZ[node->getGlobalZOrder()].push_back(node);
    }
    for (; i < count; ++i) {
        Node* child = children.at(i);
        if (child) {
            assignNodePriorities(child, false);
        }
    }

    if (!isRoot) {
        return;
    }
    std::vector<float> globalZOrders;
    globalZOrders.reserve(_nodesByGlobalZ.size());
    for (const auto& entry : _nodesByGlobalZ) {
        globalZOrders.push_back(entry.first);
    }
    std::sort(globalZOrders.begin(), globalZOrders.end());
    for (float z : globalZOrders) {
        for (Node* n : _nodesByGlobalZ[z]) {
            _nodePriorities[n] = ++_nextNodePriority;
        }
    }
    _nodesByGlobalZ.clear();
}

// Delivering ------------------------------------------------------------------

std::string EventDispatcher::listenerIdForEvent(Event* event) const {
    switch (event->getType()) {
    case Event::Type::Keyboard:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::Acceleration:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::Mouse:
        return kMouseListenerId;
    case Event::Type::Focus:
        return kFocusListenerId;
    case Event::Type::GameController:
        return kControllerListenerId;
    case Event::Type::Custom:
        return static_cast<EventCustom*>(event)->getEventName();
    default:
        return std::string();
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_enabled || !event) {
        return;
    }
    flushDirtyNodes();
    DispatchScope scope(this);

    if (event->getType() == Event::Type::Touch) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    const std::string listenerId = listenerIdForEvent(event);
    sortListeners(listenerId);
    const Walk walk(this, findGroup(listenerId));
    std::exception_ptr thrown;
    for (EventListener* listener : walk.listeners()) {
        if (!isCallable(listener)) {
            continue;
        }
        event->setCurrentTarget(listener->getAssociatedNode());
        if (listener->hasCallback()) {
            try {
                listener->call(event);
            } catch (...) {
                if (!isNotice(event, listenerId, _reservedCustomIds)) {
                    throw;
                }
                if (!thrown) {
                    thrown = std::current_exception();
                }
            }
        }
        if (event->isStopped()) {
            break;
        }
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    const std::string& oneByOneId = EventListenerTouchOneByOne::LISTENER_ID;
    const std::string& allAtOnceId = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortListeners(oneByOneId);
    sortListeners(allAtOnceId);

    // No group is freed before the outermost dispatch ends.
    ListenerGroup* oneByOne = findGroup(oneByOneId);
    ListenerGroup* allAtOnce = findGroup(allAtOnceId);
    if (!oneByOne && !allAtOnce) {
        return;
    }
    const bool editWorkingSet = oneByOne && allAtOnce;
    const EventTouch::EventCode code = event->getEventCode();
    const bool finishing = code == EventTouch::EventCode::Ended || code == EventTouch::EventCode::Cancelled;
    const std::vector<Touch*> touches = event->getTouches();
    std::vector<Touch*> workingSet = touches;
    const Walk oneByOneWalk(this, oneByOne);
    const Walk allAtOnceWalk(this, allAtOnce);
    const TouchesOver over(finishing ? oneByOne : nullptr, touches);
    // A touch's end or cancel tells of a change already made (the finger is
    // up whatever a listener does): a listener that throws from it keeps it
    // from none after it, and the first exception goes on once all have had
    // it. A touch's start and moves stop at a throw: the listeners after it
    // have not claimed the touch, or hear its place again from the next move
    // or its end.
    std::exception_ptr thrown;

    for (Touch* touch : touches) {
        for (EventListener* base : oneByOneWalk.listeners()) {
            if (!finishing && touch->isFinished()) {
                // Ended from inside this phase: its end has been dispatched.
                break;
            }
            if (!isCallable(base)) {
                continue;
            }
            auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
            event->setCurrentTarget(listener->getAssociatedNode());

            bool claimed = false;
            if (code == EventTouch::EventCode::Began) {
                if (listener->touchBegan) {
                    // Each callback is called through a copy: it may set
                    // another in its place, which would destroy it running.
                    const auto began = listener->touchBegan;
                    claimed = began(touch, event);
                    if (claimed && isLive(listener) && !touch->isFinished()) {
                        listener->claimedTouches.push_back(touch);
                    }
                }
            } else if (holdsTouch(listener->claimedTouches, touch)) {
                claimed = true;
                if (code == EventTouch::EventCode::Moved) {
                    if (listener->touchMoved) {
                        const auto moved = listener->touchMoved;
                        moved(touch, event);
                    }
                } else {
                    const auto finish = code == EventTouch::EventCode::Ended ? listener->touchEnded
                                                                             : listener->touchCancelled;
                    if (finish) {
                        try {
                            finish(touch, event);
                        } catch (...) {
                            if (!thrown) {
                                thrown = std::current_exception();
                            }
                        }
                    }
                    // Over for this listener: the sweep at the end is left with
                    // the listeners the end did not reach.
                    eraseTouch(listener->claimedTouches, touch);
                }
            }

            if (event->isStopped()) {
                break;
            }
            if (claimed && isLive(listener) && listener->swallowTouches) {
                if (editWorkingSet) {
                    eraseTouch(workingSet, touch);
                }
                break;
            }
        }
        if (event->isStopped()) {
            break;
        }
    }

    if (!event->isStopped()) {
        for (EventListener* base : allAtOnceWalk.listeners()) {
            if (!finishing) {
                // Touches ended from inside this phase have had their end.
                workingSet.erase(std::remove_if(workingSet.begin(), workingSet.end(),
                                                [](Touch* t) { return t->isFinished(); }),
                                 workingSet.end());
            }
            if (workingSet.empty()) {
                break;
            }
            if (!isCallable(base)) {
                continue;
            }
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            event->setCurrentTarget(listener->getAssociatedNode());
            const EventListenerTouchAllAtOnce::TouchesCallback* callback = nullptr;
            switch (code) {
            case EventTouch::EventCode::Began:
                callback = &listener->touchesBegan;
                break;
            case EventTouch::EventCode::Moved:
                callback = &listener->touchesMoved;
                break;
            case EventTouch::EventCode::Ended:
                callback = &listener->touchesEnded;
                break;
            case EventTouch::EventCode::Cancelled:
                callback = &listener->touchesCancelled;
                break;
            }
            if (callback && *callback) {
                const EventListenerTouchAllAtOnce::TouchesCallback running = *callback;
                try {
                    running(workingSet, event);
                } catch (...) {
                    if (!finishing) {
                        throw;
                    }
                    if (!thrown) {
                        thrown = std::current_exception();
                    }
                }
            }
            if (event->isStopped()) {
                break;
            }
        }
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

// Cleaning up -----------------------------------------------------------------

void EventDispatcher::cleanupAfterDispatch() {
    // The lists a listener was removed from while the dispatch ran, whatever
    // kind of event was dispatched (a rebuild inside a touch removes
    // listeners of other kinds too: left there, they would pile up until an
    // event of their kind came).
    std::set<std::string> ids;
    ids.swap(_idsToSweep);

    // Released only once the tables are settled: a listener's destruction
    // may run code that comes back to the dispatcher.
    std::vector<EventListener*> released;
    auto sweep = [this, &released](std::unique_ptr<std::vector<EventListener*>>& list) {
        if (!list) {
            return false;
        }
        // One pass that keeps the order of those that stay.
        auto kept = std::stable_partition(list->begin(), list->end(),
                                          [](EventListener* listener) { return !listener->_stale; });
        for (auto iter = kept; iter != list->end(); ++iter) {
            _filed.erase(*iter);
            (*iter)->_stale = false;
            released.push_back(*iter);
        }
        const bool erased = kept != list->end();
        list->erase(kept, list->end());
        if (list->empty()) {
            list.reset();
        }
        return erased;
    };
    for (const std::string& id : ids) {
        auto it = _listenersById.find(id);
        if (it == _listenersById.end()) {
            continue;
        }
        sweep(it->second->sceneGraphListeners);
        if (sweep(it->second->fixedListeners)) {
            // The count of priorities below 0 counted the erased entries.
            markListenerIdDirty(id, FixedPriority);
        }
        if (it->second->empty()) {
            _dirtyFlagsById.erase(it->first);
            _listenersById.erase(it);
        }
    }

    // Filed after the sweep: a listener removed and added again meanwhile
    // leaves its old entry first.
    if (!_pendingListeners.empty()) {
        std::vector<EventListener*> pending;
        pending.swap(_pendingListeners);
        _pendingByNode.clear();
        for (EventListener* listener : pending) {
            if (!insertListener(listener)) {
                listener->setRegistered(false);
                released.push_back(listener);
            }
        }
        pending.clear();
        // Keep the reserved room of the pending list.
        _pendingListeners.swap(pending);
    }

    releaseAll(released);
}

} // namespace lark
