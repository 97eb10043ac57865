#pragma once

#include <cstddef>
#include <vector>

namespace lark {

class AutoreleasePool;

/// The stack of autorelease pools. The first pool, "lark autorelease pool",
/// lies at the bottom for the life of the manager; the top one is current.
class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const { return _pools.back(); }
    void push(AutoreleasePool* pool) { _pools.push_back(pool); }
    void pop() { _pools.pop_back(); }
    size_t depth() const { return _pools.size(); }

private:
    PoolManager();
    ~PoolManager();

    std::vector<AutoreleasePool*> _pools;
};

} // namespace lark
