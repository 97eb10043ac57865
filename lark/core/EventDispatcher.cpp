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
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>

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

// Listener ids of event kinds that have no listener class here.
const std::string kMouseListenerId = "__lk_mouse";
const std::string kFocusListenerId = "__lk_focus_event";
const std::string kControllerListenerId = "__lk_controller";

constexpr size_t kListenerListCapacity = 100;
constexpr size_t kPendingCapacity = 50;

bool isCallable(EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

} // namespace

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
    for (EventListener* listener : _pendingListeners) {
        listener->setRegistered(false);
        listener->release();
    }
    _pendingListeners.clear();
    _pendingByNode.clear();
}

// Adding ----------------------------------------------------------------------

void EventDispatcher::addListenerForNode(EventListener* listener, Node* node) {
    if (!listener || !node) {
        log("EventDispatcher: a scene-graph listener needs a listener and a node");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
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
    } else {
        insertListener(listener);
    }
}

void EventDispatcher::insertListener(EventListener* listener) {
    const std::string& listenerId = listener->getListenerId();
    auto it = _listenersById.find(listenerId);
    if (it == _listenersById.end()) {
        std::unique_ptr<ListenerGroup> group(new (std::nothrow) ListenerGroup());
        if (!group) {
            log("EventDispatcher: no memory for the listeners of %s", listenerId.c_str());
            listener->setRegistered(false);
            listener->release();
            return;
        }
        it = _listenersById.emplace(listenerId, std::move(group)).first;
    }
    if (!it->second->push(listener)) {
        log("EventDispatcher: no memory for the listeners of %s", listenerId.c_str());
        listener->setRegistered(false);
        listener->release();
        return;
    }
    _filed.insert(listener);

    if (listener->getFixedPriority() != 0) {
        markListenerIdDirty(listenerId, FixedPriority);
        return;
    }
    markListenerIdDirty(listenerId, SceneGraphPriority);
    Node* node = listener->getAssociatedNode();
    bindListenerToNode(listener, node);
    if (node->isRunning()) {
        resumeListenersForNode(node, false);
    }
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

// Removing --------------------------------------------------------------------

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) {
        return;
    }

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
        if (listener->getAssociatedNode()) {
            unbindListenerFromNode(listener);
            listener->setAssociatedNode(nullptr);
        }
        markListenerIdDirty(it->first, sceneGraph ? SceneGraphPriority : FixedPriority);
        if (_dispatchDepth != 0) {
            // The dispatch may be walking the list: it is erased from the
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
        listener->release();
        return;
    }

    auto pending = std::find(_pendingListeners.begin(), _pendingListeners.end(), listener);
    _nodeHookSteps += uint64_t(pending - _pendingListeners.begin());
    if (pending != _pendingListeners.end()) {
        forgetPendingForNode(listener);
        _pendingListeners.erase(pending);
        listener->setRegistered(false);
        listener->release();
    }
}

void EventDispatcher::removeCustomListeners(const std::string& customEventName) {
    removeListenersForId(customEventName);
}

void EventDispatcher::removeListenersForId(const std::string& listenerId) {
    auto it = _listenersById.find(listenerId);
    if (it != _listenersById.end()) {
        ListenerGroup* group = it->second.get();
        auto removeAll = [this](std::vector<EventListener*>* list) {
            if (!list) {
                return;
            }
            for (auto iter = list->begin(); iter != list->end();) {
                EventListener* listener = *iter;
                listener->setRegistered(false);
                if (listener->getAssociatedNode()) {
                    unbindListenerFromNode(listener);
                    listener->setAssociatedNode(nullptr);
                }
                if (_dispatchDepth == 0) {
                    iter = list->erase(iter);
                    _filed.erase(listener);
                    listener->release();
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
            iter = _pendingListeners.erase(iter);
            listener->release();
        } else {
            ++iter;
        }
    }
}

void EventDispatcher::removeAllListeners() {
    std::vector<std::string> ids;
    bool reservedHasGroup = false;
    for (const auto& entry : _listenersById) {
        if (_reservedCustomIds.count(entry.first)) {
            reservedHasGroup = true;
        } else {
            ids.push_back(entry.first);
        }
    }
    for (const std::string& id : ids) {
        removeListenersForId(id);
    }
    if (_dispatchDepth == 0 && !reservedHasGroup) {
        _listenersById.clear();
    }
}

// Node hooks ------------------------------------------------------------------

void EventDispatcher::removeListenersForNode(Node* node, bool recursive) {
    if (!node) {
        return;
    }
    _nodePriorities.erase(node);
    _dirtyNodes.erase(node);

    auto it = _listenersByNode.find(node);
    if (it != _listenersByNode.end()) {
        std::vector<EventListener*> listeners = it->second;
        for (EventListener* listener : listeners) {
            removeEventListener(listener);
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
            listener->release();
        }
    }

    if (recursive) {
        for (Node* child : node->getChildren()) {
            removeListenersForNode(child, true);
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
    ++_nodeHookSteps;
    if (_listenersByNode.count(node)) {
        _dirtyNodes.insert(node);
    }
    for (Node* child : node->getChildren()) {
        markNodePriorityDirty(child);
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
    ++_dispatchDepth;

    if (event->getType() == Event::Type::Touch) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
    } else {
        const std::string listenerId = listenerIdForEvent(event);
        sortListeners(listenerId);
        if (ListenerGroup* group = findGroup(listenerId)) {
            dispatchToListeners(group, [event](EventListener* listener) {
                event->setCurrentTarget(listener->getAssociatedNode());
                if (listener->hasCallback()) {
                    listener->getCallback()(event);
                }
                return event->isStopped();
            });
        }
        cleanupAfterDispatch(event);
    }

    --_dispatchDepth;
}

void EventDispatcher::dispatchToListeners(ListenerGroup* group,
                                          const std::function<bool(EventListener*)>& step) {
    // The lists keep their size while a dispatch walks them; sizes are read
    // again at each step all the same.
    std::vector<EventListener*>* fixed = group->fixedListeners.get();
    std::vector<EventListener*>* sceneGraph = group->sceneGraphListeners.get();

    size_t i = 0;
    if (fixed && !fixed->empty() && group->negativeCount > 0) {
        const size_t negative = static_cast<size_t>(group->negativeCount);
        for (; i < negative && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && step(listener)) {
                return;
            }
        }
    }
    if (sceneGraph) {
        for (size_t j = 0; j < sceneGraph->size(); ++j) {
            EventListener* listener = (*sceneGraph)[j];
            if (isCallable(listener) && step(listener)) {
                return;
            }
        }
    }
    if (fixed) {
        for (; i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && step(listener)) {
                return;
            }
        }
    }
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    const std::string& oneByOneId = EventListenerTouchOneByOne::LISTENER_ID;
    const std::string& allAtOnceId = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortListeners(oneByOneId);
    sortListeners(allAtOnceId);

    const bool hasOneByOne = findGroup(oneByOneId) != nullptr;
    const bool hasAllAtOnce = findGroup(allAtOnceId) != nullptr;
    if (!hasOneByOne && !hasAllAtOnce) {
        return;
    }
    const bool editWorkingSet = hasOneByOne && hasAllAtOnce;
    const std::vector<Touch*> touches = event->getTouches();
    std::vector<Touch*> workingSet = touches;
    const EventTouch::EventCode code = event->getEventCode();

    if (hasOneByOne) {
        for (Touch* touch : touches) {
            auto step = [&](EventListener* base) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                if (!listener->isRegistered()) {
                    return false;
                }
                event->setCurrentTarget(listener->getAssociatedNode());

                bool claimed = false;
                auto& claimedTouches = listener->claimedTouches;
                if (code == EventTouch::EventCode::Began) {
                    if (listener->touchBegan) {
                        claimed = listener->touchBegan(touch, event);
                        if (claimed && listener->isRegistered()) {
                            claimedTouches.push_back(touch);
                        }
                    }
                } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) !=
                           claimedTouches.end()) {
                    claimed = true;
                    if (code == EventTouch::EventCode::Moved) {
                        if (listener->touchMoved) {
                            listener->touchMoved(touch, event);
                        }
                    } else {
                        const auto& finish = code == EventTouch::EventCode::Ended ? listener->touchEnded
                                                                                  : listener->touchCancelled;
                        if (finish) {
                            finish(touch, event);
                        }
                        if (listener->isRegistered()) {
                            auto found = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                            if (found != claimedTouches.end()) {
                                claimedTouches.erase(found);
                            }
                        }
                    }
                }

                if (event->isStopped()) {
                    cleanupAfterDispatch(event);
                    return true;
                }
                if (claimed && listener->isRegistered() && listener->swallowTouches) {
                    if (editWorkingSet) {
                        auto found = std::find(workingSet.begin(), workingSet.end(), touch);
                        if (found != workingSet.end()) {
                            workingSet.erase(found);
                        }
                    }
                    return true;
                }
                return false;
            };
            if (ListenerGroup* group = findGroup(oneByOneId)) {
                dispatchToListeners(group, step);
            }
            if (event->isStopped()) {
                return;
            }
        }
    }

    if (hasAllAtOnce && !workingSet.empty()) {
        if (ListenerGroup* group = findGroup(allAtOnceId)) {
            dispatchToListeners(group, [&](EventListener* base) {
                auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
                if (!listener->isRegistered()) {
                    return false;
                }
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
                    (*callback)(workingSet, event);
                }
                if (event->isStopped()) {
                    cleanupAfterDispatch(event);
                    return true;
                }
                return false;
            });
            if (event->isStopped()) {
                return;
            }
        }
    }

    cleanupAfterDispatch(event);
}

// Cleaning up -----------------------------------------------------------------

void EventDispatcher::cleanupAfterDispatch(Event* event) {
    if (_dispatchDepth > 1) {
        return;
    }

    // The dispatched lists, and every list a listener was removed from
    // while the dispatch ran (a rebuild inside a touch removes listeners of
    // other kinds too: left there, they would pile up until an event of
    // their kind came).
    std::set<std::string> ids;
    ids.swap(_idsToSweep);
    if (event->getType() == Event::Type::Touch) {
        ids.insert(EventListenerTouchOneByOne::LISTENER_ID);
        ids.insert(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        ids.insert(listenerIdForEvent(event));
    }

    // Released only once the tables are settled: a listener's destruction
    // may run code that comes back to the dispatcher.
    std::vector<EventListener*> released;
    auto sweep = [this, &released](std::unique_ptr<std::vector<EventListener*>>& list) {
        if (!list) {
            return;
        }
        // One pass that keeps the order of those that stay.
        auto kept = std::stable_partition(list->begin(), list->end(), [](EventListener* listener) {
            return listener->isRegistered() && !listener->_stale;
        });
        for (auto iter = kept; iter != list->end(); ++iter) {
            _filed.erase(*iter);
            (*iter)->_stale = false;
            released.push_back(*iter);
        }
        list->erase(kept, list->end());
        if (list->empty()) {
            list.reset();
        }
    };
    for (const std::string& id : ids) {
        if (ListenerGroup* group = findGroup(id)) {
            sweep(group->sceneGraphListeners);
            sweep(group->fixedListeners);
        }
    }

    eraseEmptyGroups();

    if (!_pendingListeners.empty()) {
        std::vector<EventListener*> pending;
        pending.swap(_pendingListeners);
        _pendingByNode.clear();
        for (EventListener* listener : pending) {
            insertListener(listener);
        }
        pending.clear();
        if (_pendingListeners.empty()) {
            // Keep the reserved room of the pending list.
            _pendingListeners.swap(pending);
        }
    }

    for (EventListener* listener : released) {
        listener->release();
    }
}

void EventDispatcher::eraseEmptyGroups() {
    for (auto it = _listenersById.begin(); it != _listenersById.end();) {
        if (it->second->empty()) {
            _dirtyFlagsById.erase(it->first);
            it = _listenersById.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace lark
