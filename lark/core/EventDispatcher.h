#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lark {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class Node;

/// Delivers events to listeners filed by listener id. Listeners with a
/// negative fixed priority come first (lowest first), then the listeners
/// bound to nodes, then the positive fixed priorities (lowest first).
/// Listeners may be added and removed from inside their own callbacks:
/// additions wait until the outermost dispatch ends, removals only
/// unregister until then. A disabled dispatcher ignores every event.
///
/// This is the frame loop's first cut: it orders node-bound listeners by
/// the time they were added (not yet by the drawing order of their nodes)
/// and does not route touches.
class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addListenerForNode(EventListener* listener, Node* node);
    void addListenerWithFixedPriority(EventListener* listener, int32_t priority);
    EventListenerCustom* addCustomListener(const std::string& eventName,
                                           const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeCustomListeners(const std::string& eventName);
    void removeListenersForId(const std::string& listenerId);
    /// Removes the listeners of every id except the reserved custom names.
    void removeAllListeners();
    void removeListenersForNode(Node* node, bool recursive);
    void pauseListenersForNode(Node* node, bool recursive);
    void resumeListenersForNode(Node* node, bool recursive);
    void markNodePriorityDirty(Node* node);

    void dispatchEvent(Event* event);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

private:
    void addListener(EventListener* listener);
    void unregister(EventListener* listener);
    void cleanupAfterDispatch();
    template <class Match> void removeListenersIf(Match&& match);

    std::vector<EventListener*> _listeners;
    std::vector<EventListener*> _pendingListeners;
    int _dispatchDepth = 0;
    bool _enabled = false;
    std::set<std::string> _reservedCustomIds;
};

} // namespace lark
