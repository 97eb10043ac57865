/*
 * Wraps a retained sprite frame with its delay in units; creation fails without a sprite frame,
 * and the destructor releases the one held.
 */
#include "scene/AnimationFrame.h"

#include "scene/SpriteFrame.h"

namespace lark {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits) {
    return makeRef<AnimationFrame>(
        [&](AnimationFrame* frame) { return frame->initWithSpriteFrame(spriteFrame, delayUnits); });
}

AnimationFrame::~AnimationFrame() {
    safeRelease(_spriteFrame);
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits) {
    if (!spriteFrame) {
        return false;
    }
    // Retaining before releasing the old one keeps a re-initialisation with the same sprite frame
    // from freeing it.
    spriteFrame->retain();
    safeRelease(_spriteFrame);
    _spriteFrame = spriteFrame;
    _delayUnits = delayUnits;
    return true;
}

} // namespace lark
