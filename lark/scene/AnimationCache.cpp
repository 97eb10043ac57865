#include "scene/AnimationCache.h"

#include <new>

namespace lark {

namespace {
AnimationCache* g_instance = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) AnimationCache();
    }
    return g_instance;
}

void AnimationCache::destroyInstance() {
    safeRelease(g_instance);
}

} // namespace lark
