#pragma once

#include "core/Map.h"
#include "core/Ref.h"

#include <string>

namespace lark {

class Animation;

/// Process-wide lookup of animations by name, created on first use and torn
/// down by the director's purge.
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    /// Releases the singleton and clears its pointer.
    static void destroyInstance();

    ~AnimationCache() override = default;

    /// Stores the animation (retained) under the name, replacing any other.
    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    /// The animation stored under the name, or null.
    Animation* getAnimation(const std::string& name) const;

private:
    AnimationCache() = default;

    Map<std::string, Animation*> _animations;
};

} // namespace lark
