#include "core/PoolManager.h"

#include "core/AutoreleasePool.h"

#include <new>

namespace lark {

namespace {
PoolManager* g_poolManager = nullptr;
}

PoolManager* PoolManager::getInstance() {
    if (!g_poolManager) {
        g_poolManager = new (std::nothrow) PoolManager();
        if (!g_poolManager) {
            return nullptr;
        }
        // The first pool pushes itself on construction.
        new (std::nothrow) AutoreleasePool("lark autorelease pool");
    }
    return g_poolManager;
}

void PoolManager::destroyInstance() {
    delete g_poolManager;
    g_poolManager = nullptr;
}

PoolManager::PoolManager() {
    _pools.reserve(10);
}

PoolManager::~PoolManager() {
    // Each pool's destructor clears it and pops it off the stack.
    while (!_pools.empty()) {
        delete _pools.back();
    }
}

} // namespace lark
