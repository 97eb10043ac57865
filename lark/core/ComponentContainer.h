#pragma once

#include "core/Map.h"

#include <string>

namespace lark {

class Component;
class Node;

/// The components of one node, by name. Owned by the node.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    virtual ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    virtual Component* get(const std::string& name) const;
    /// False (and nothing changes) when the name is taken.
    virtual bool add(Component* component);
    /// False when no component has that name.
    virtual bool remove(const std::string& name);
    /// True unless there is no component at all; a component of another
    /// container changes nothing.
    virtual bool remove(Component* component);
    virtual void removeAll();
    /// The owner's per-frame update of every component.
    virtual void visit(float delta);

    bool isEmpty() const { return !_components || _components->empty(); }

private:
    Map<std::string, Component*>* _components = nullptr;
    Node* _owner;
};

} // namespace lark
