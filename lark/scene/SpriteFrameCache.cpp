#include "scene/SpriteFrameCache.h"

#include <new>

namespace lark {

namespace {
SpriteFrameCache* g_instance = nullptr;
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) SpriteFrameCache();
    }
    return g_instance;
}

void SpriteFrameCache::destroyInstance() {
    safeRelease(g_instance);
}

} // namespace lark
