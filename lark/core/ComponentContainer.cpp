#include "core/ComponentContainer.h"

#include "core/Component.h"
#include "scene/Node.h"

#include <new>

namespace lark {

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner) {}

ComponentContainer::~ComponentContainer() { delete _components; }

Component* ComponentContainer::get(const std::string& name) const {
    return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component) {
    if (!_components) {
        _components = new (std::nothrow) Map<std::string, Component*>();
        if (!_components) {
            return false;
        }
        _components->reserve(10);
    }
    if (_components->at(component->getName())) {
        return false;
    }
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onEnter();
    return true;
}

bool ComponentContainer::remove(const std::string& name) {
    if (!_components) {
        return false;
    }
    auto it = _components->find(name);
    if (it == _components->end()) {
        return false;
    }
    Component* component = it->second;
    component->onExit();
    component->setOwner(nullptr);
    _components->erase(it);
    return true;
}

bool ComponentContainer::remove(Component* component) {
    if (!_components) {
        return false;
    }
    for (auto it = _components->begin(); it != _components->end(); ++it) {
        if (it->second == component) {
            component->onExit();
            component->setOwner(nullptr);
            _components->erase(it);
            break;
        }
    }
    return true;
}

void ComponentContainer::removeAll() {
    if (!_components) {
        return;
    }
    for (auto& entry : *_components) {
        entry.second->onExit();
        entry.second->setOwner(nullptr);
    }
    delete _components;
    _components = nullptr;
    if (_owner) {
        _owner->unscheduleUpdate();
    }
}

void ComponentContainer::visit(float delta) {
    if (!_components) {
        return;
    }
    if (_owner) {
        _owner->retain();
    }
    for (auto& entry : *_components) {
        entry.second->update(delta);
    }
    if (_owner) {
        _owner->release();
    }
}

} // namespace lark
