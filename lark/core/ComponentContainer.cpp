#include "core/ComponentContainer.h"

#include "core/Component.h"
#include "scene/Node.h"

#include <new>
#include <vector>

namespace lark {

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner) {}

ComponentContainer::~ComponentContainer() {
    // Releases the components without exiting them or clearing their owners.
    delete _components;
}

Component* ComponentContainer::get(const std::string& name) const {
    return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component) {
    if (!component) {
        return false;
    }
    if (!_components) {
        _components = new (std::nothrow) Map<std::string, Component*>();
        if (!_components) {
            return false;
        }
    }
    if (_components->at(component->getName()) != nullptr) {
        return false;
    }
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onEnter();
    return true;
}

void ComponentContainer::removeEntry(Map<std::string, Component*>::iterator entry) {
    Component* component = entry->second;
    // Kept alive through its exit; the map's reference goes with the entry.
    component->retain();
    component->onExit();
    component->setOwner(nullptr);
    _components->erase(entry);
    component->release();
}

bool ComponentContainer::remove(const std::string& name) {
    if (!_components) {
        return false;
    }
    auto entry = _components->find(name);
    if (entry == _components->end()) {
        return false;
    }
    removeEntry(entry);
    return true;
}

bool ComponentContainer::remove(Component* component) {
    if (!_components) {
        return false;
    }
    for (auto entry = _components->begin(); entry != _components->end(); ++entry) {
        if (entry->second == component) {
            removeEntry(entry);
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
    // The owner stays alive while its components update. The walk goes over
    // a retained snapshot, so a component that adds or removes components
    // from its update does not disturb it.
    if (_owner) {
        _owner->retain();
    }
    std::vector<Component*> snapshot;
    snapshot.reserve(_components->size());
    for (auto& entry : *_components) {
        entry.second->retain();
        snapshot.push_back(entry.second);
    }
    for (Component* component : snapshot) {
        component->update(delta);
    }
    for (Component* component : snapshot) {
        component->release();
    }
    if (_owner) {
        _owner->release();
    }
}

} // namespace lark
