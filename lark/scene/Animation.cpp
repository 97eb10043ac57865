/*
 * Animations carry a delay per unit, and each sprite frame added is wrapped as a one-unit frame.
 */
#include "scene/Animation.h"

namespace lark {

Animation* Animation::create(float delayPerUnit) {
    return makeRef<Animation>([&](Animation* animation) {
        animation->_delayPerUnit = delayPerUnit;
        return true;
    });
}

void Animation::addSpriteFrame(SpriteFrame* spriteFrame) {
    // A failed wrap, for example from a null sprite frame, appends nothing.
    if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, 1.0f)) {
        _frames.pushBack(frame);
    }
}

} // namespace lark
