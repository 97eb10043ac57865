#include "core/ComponentContainer.h"

#include "core/Component.h"
#include "core/RetainGuard.h"
#include "core/Vector.h"
#include "scene/Node.h"

#include <new>

namespace lark {

namespace {

// The owner, to be held through a call out. Node's destructor counts one
// reference again before it removes the components, so that their calls may
// hold it there too; a count of 0 is only met in a destructor of a subclass
// that removes components before Node's runs, and such an owner is not held
// (a retain and a release would destroy it a second time).
Ref* holdable(Node* owner) {
    return owner && owner->getReferenceCount() > 0 ? owner : nullptr;
}

// A component's snapshot of the map, holding what it lists.
Vector<Component*> snapshotOf(const Map<std::string, Component*>& components) {
    Vector<Component*> snapshot(components.size());
    for (const auto& entry : components) {
        snapshot.pushBack(entry.second);
    }
    return snapshot;
}

} // namespace

// A component taken out of the map leaves its owner once its exit has run,
// returned or thrown, unless the exit has given it to a container again.
class ComponentContainer::Leaving {
public:
    Leaving(const ComponentContainer* container, Component* component)
        : _container(container), _component(component) {}
    ~Leaving() {
        if (_container->isLeaving(_component)) {
            _component->setOwner(nullptr);
        }
    }
    Leaving(const Leaving&) = delete;
    Leaving& operator=(const Leaving&) = delete;

private:
    const ComponentContainer* _container;
    Component* _component;
};

// The end of removeAll. Returned, it stops the owner's per-frame update.
// Cut by an exit that threw, it puts back the components whose exit has not
// run, as a removal of the others alone would have left them; one whose name
// an exit has taken meanwhile leaves its owner without its exit.
class ComponentContainer::Ending {
public:
    Ending(ComponentContainer* container, const Vector<Component*>& leaving)
        : _container(container), _leaving(leaving) {}
    ~Ending() {
        if (finished) {
            if (_container->_owner) {
                _container->_owner->unscheduleUpdate();
            }
            return;
        }
        for (; next < _leaving.size(); ++next) {
            Component* component = _leaving.at(next);
            if (!_container->isLeaving(component)) {
                continue;
            }
            if (!_container->_components) {
                _container->_components = new (std::nothrow) Map<std::string, Component*>();
            }
            if (_container->_components && !_container->_components->contains(component->getName())) {
                _container->_components->insert(component->getName(), component);
            } else {
                component->setOwner(nullptr);
            }
        }
    }
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

    size_t next = 0;
    bool finished = false;

private:
    ComponentContainer* _container;
    const Vector<Component*>& _leaving;
};

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner) {}

ComponentContainer::~ComponentContainer() {
    // Releases the components without exiting them or clearing their owners.
    delete _components;
}

Component* ComponentContainer::get(const std::string& name) const {
    return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::isLeaving(Component* component) const {
    return component->getOwner() == _owner && get(component->getName()) != component;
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
    const RetainGuard holdOwner(holdable(_owner));
    const RetainGuard hold(component);
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onEnter();
    return true;
}

void ComponentContainer::removeEntry(Map<std::string, Component*>::iterator entry) {
    Component* component = entry->second;
    const RetainGuard holdOwner(holdable(_owner));
    const RetainGuard hold(component);
    // Out of the map before its exit runs: a second removal finds nothing,
    // and this one has nothing left to look up after the exit.
    _components->erase(entry);
    const Leaving leaving(this, component);
    component->onExit();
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
    const RetainGuard holdOwner(holdable(_owner));
    // Every component is taken out, and the map dropped, before the first
    // exit runs: each exits once, whatever the exits remove, and one that
    // an exit adds again stays.
    const Vector<Component*> leaving = snapshotOf(*_components);
    delete _components;
    _components = nullptr;
    Ending ending(this, leaving);
    while (ending.next < leaving.size()) {
        Component* component = leaving.at(ending.next++);
        if (isLeaving(component)) {
            const Leaving exit(this, component);
            component->onExit();
        }
    }
    ending.finished = true;
}

void ComponentContainer::visit(float delta) {
    if (!_components) {
        return;
    }
    // The owner and the components stay alive through the walk, which goes
    // over a snapshot and skips a component removed before its turn.
    const RetainGuard holdOwner(holdable(_owner));
    const Vector<Component*> snapshot = snapshotOf(*_components);
    for (Component* component : snapshot) {
        if (get(component->getName()) == component) {
            component->update(delta);
        }
    }
}

} // namespace lark
