#pragma once

#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/AnimationFrame.h"

namespace lark {

/// An ordered list of animation frames, each holding a sprite frame.
class Animation : public Ref {
public:
    /// An empty animation, autoreleased.
    static Animation* create(float delayPerUnit = 0.0f);

    Animation() = default;
    ~Animation() override = default;

    /// Appends a frame of one delay unit showing `spriteFrame`; a null frame is ignored.
    void addSpriteFrame(SpriteFrame* spriteFrame);

    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }

private:
    Vector<AnimationFrame*> _frames;
    float _delayPerUnit = 0.0f;
};

} // namespace lark
