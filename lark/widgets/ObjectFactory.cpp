/*
 * Keeps one factory, made on first use, in a file-level pointer, and a map from class names to
 * entries. Each TypeEntry constructor adds a copy of itself, and emplace leaves an existing name's
 * entry in place.
 */
#include "widgets/ObjectFactory.h"

#include <new>

namespace lark {

namespace {
ObjectFactory* s_factory = nullptr;
} // namespace

ObjectFactory::TypeEntry::TypeEntry(const std::string& typeName, Instance instance)
    : _class(typeName), _fun(instance) {
    // When the factory cannot be allocated, the entry is not registered anywhere.
    if (ObjectFactory* factory = ObjectFactory::getInstance()) {
        factory->registerType(*this);
    }
}

ObjectFactory::ObjectFactory() {
    _typeMap.max_load_factor(1.0f);
}

ObjectFactory* ObjectFactory::getInstance() {
    if (!s_factory) {
        s_factory = new (std::nothrow) ObjectFactory();
    }
    return s_factory;
}

void ObjectFactory::destroyInstance() {
    delete s_factory;
    s_factory = nullptr;
}

void ObjectFactory::registerType(const TypeEntry& entry) {
    _typeMap.emplace(entry._class, entry);
}

const ObjectFactory::TypeEntry* ObjectFactory::findType(const std::string& typeName) const {
    auto it = _typeMap.find(typeName);
    return it == _typeMap.end() ? nullptr : &it->second;
}

} // namespace lark
