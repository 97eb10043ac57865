#pragma once

#include "core/Ref.h"

namespace lark {

class SpriteFrame;

/// One frame of an animation: a sprite frame shown for a number of delay units.
class AnimationFrame : public Ref {
public:
    /// A frame showing `spriteFrame` (retained), autoreleased; null without a sprite frame.
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits);

    AnimationFrame() = default;
    ~AnimationFrame() override;

    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits);

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    float getDelayUnits() const { return _delayUnits; }

private:
    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
};

} // namespace lark
