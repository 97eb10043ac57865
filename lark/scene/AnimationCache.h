#pragma once

#include "core/Ref.h"

namespace lark {

/// Process-wide cache, created on first use. (Its contents come with the
/// sprite layer; the director only tears it down.)
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    /// Releases the singleton and clears its pointer.
    static void destroyInstance();

    ~AnimationCache() override = default;

private:
    AnimationCache() = default;
};

} // namespace lark
