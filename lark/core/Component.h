#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <string>

namespace lark {

class Node;

/// A named behaviour attached to a node through its component container.
class Component : public Ref {
public:
    Component();
    ~Component() override = default;

    virtual bool init() { return true; }
    virtual void onEnter();
    virtual void onExit();
    virtual void update(float delta);
    virtual bool serialize(void* data) { return true; }
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    const std::string& getName() const { return _name; }
    Node* getOwner() const { return _owner; }
    void setOwner(Node* owner) { _owner = owner; }

protected:
    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int32_t _scriptType = 0;

private:
    void sendScriptEvent(int32_t action);
};

} // namespace lark
