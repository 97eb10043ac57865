#pragma once

#include "core/Map.h"

#include <string>

namespace lark {

class Component;
class Node;

/// The components of one node, by name. The map is made by the first add
/// and dropped again by removeAll; it retains each component it holds.
///
/// A component's onEnter, onExit and update may add and remove components,
/// remove them all, take the owner from its parent or let go of it. Each
/// call holds the owner and the component called until it returns (the
/// owner also while its own destructor removes the components: Node's counts
/// one reference meanwhile; not in a subclass's destructor, at a count of 0). A
/// component leaves the map before its exit runs, so it exits once however
/// often it is removed meanwhile; visit skips a component removed before
/// its turn. A callback that throws leaves the container as sound as one
/// that returns (removeAll cut by a throwing exit keeps the components whose
/// exit has not run), and the exception goes on to the caller.
class ComponentContainer {
public:
    /// `owner` is the node holding this container (not retained).
    explicit ComponentContainer(Node* owner);
    virtual ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    /// The component under `name`, or null.
    virtual Component* get(const std::string& name) const;
    /// Adds, owns, retains and enters the component; false when its name is
    /// taken (the component is then left untouched).
    virtual bool add(Component* component);
    /// Exits, disowns and releases the component under `name`; false when
    /// there is none.
    virtual bool remove(const std::string& name);
    /// The same for a component pointer; true also when it is not here.
    virtual bool remove(Component* component);
    /// Exits and disowns every component, releases them all, drops the map
    /// and stops the owner's per-frame update.
    virtual void removeAll();
    /// Updates every component, enabled or not.
    virtual void visit(float delta);

    bool isEmpty() const { return _components == nullptr || _components->empty(); }

private:
    class Leaving;
    class Ending;

    void removeEntry(Map<std::string, Component*>::iterator entry);
    /// Taken out of this container and not given to one again since.
    bool isLeaving(Component* component) const;

    Map<std::string, Component*>* _components = nullptr;
    Node* _owner;
};

} // namespace lark
