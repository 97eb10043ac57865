#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <string>

namespace lark {

class Node;

/// A named behaviour attached to a node. The node's ComponentContainer keeps
/// it under its name; a derived class sets the name in its constructor.
class Component : public Ref {
public:
    Component();
    ~Component() override;

    virtual bool init();
    /// Called when the component is added to a container.
    virtual void onEnter();
    /// Called when the component is removed from a container.
    virtual void onExit();
    /// The owner's per-frame update, enabled or not.
    virtual void update(float delta);
    virtual bool serialize(void* data);
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    const std::string& getName() const { return _name; }
    /// The node the component is attached to (not retained), or null.
    Node* getOwner() const { return _owner; }
    void setOwner(Node* owner) { _owner = owner; }
    /// The registered script engine's type when the component was made; 0 without one.
    int32_t getScriptType() const { return _scriptType; }

protected:
    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int32_t _scriptType = 0;
};

} // namespace lark
