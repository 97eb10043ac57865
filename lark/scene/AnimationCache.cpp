/*
 * A single cache of named animations, created on first request; destroyInstance releases it, and
 * the map holds each animation stored.
 */
#include "scene/AnimationCache.h"

#include "scene/Animation.h"

#include <new>

namespace lark {

namespace {
AnimationCache* g_instance = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!g_instance) {
        // With nothrow, a failed allocation returns null, and a later call tries again.
        g_instance = new (std::nothrow) AnimationCache();
    }
    return g_instance;
}

void AnimationCache::destroyInstance() {
    safeRelease(g_instance);
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation) {
        // A null animation is ignored, and any entry already under the name stays.
        _animations.insert(name, animation);
    }
}

void AnimationCache::removeAnimation(const std::string& name) {
    _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    return _animations.at(name);
}

} // namespace lark
