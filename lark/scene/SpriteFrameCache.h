#pragma once

#include "core/Ref.h"

namespace lark {

/// Process-wide cache, created on first use. (Its contents come with the
/// sprite layer; the director only tears it down.)
class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    /// Releases the singleton and clears its pointer.
    static void destroyInstance();

    ~SpriteFrameCache() override = default;

private:
    SpriteFrameCache() = default;
};

} // namespace lark
