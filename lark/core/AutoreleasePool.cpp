#include "core/AutoreleasePool.h"

#include "core/PoolManager.h"
#include "core/Ref.h"

#include <algorithm>

namespace lark {

namespace {
constexpr size_t kInitialCapacity = 150;
}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(kInitialCapacity);
    _releasing.reserve(kInitialCapacity);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    // A pool that goes has no next clear: entries added by the destructors
    // its clear runs are released here too.
    while (!_managedObjects.empty()) {
        clear();
    }
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object) {
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear() {
    // Walk a swapped-out copy: a destructor that autoreleases into this pool
    // appends to the live list, and that entry waits for the next clear.
    // Both lists keep their storage, so a steady frame loop does not allocate.
    _managedObjects.swap(_releasing);
    for (Ref* object : _releasing) {
        object->release();
    }
    _releasing.clear();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

} // namespace lark
