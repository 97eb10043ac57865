/*
 * Fades a node to full opacity; its reverse is a FadeOut aimed back at the opacity this fade
 * started from.
 */
#include "scene/FadeIn.h"

#include "scene/FadeOut.h"
#include "scene/Node.h"

#include <new>

namespace lark {

FadeIn* FadeIn::create(float duration) {
    return makeRef<FadeIn>([&](FadeIn* action) { return action->initWithDuration(duration, 255); });
}

FadeIn* FadeIn::clone() const {
    return create(_duration);
}

FadeTo* FadeIn::reverse() const {
    FadeOut* action = FadeOut::create(_duration);
    if (action) {
        // The source is read when the reversed fade starts, so this fade must have started first
        // and still exist then.
        action->setReverseSource(const_cast<FadeIn*>(this));
    }
    return action;
}

void FadeIn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _toOpacity = _reverseSource ? _reverseSource->getStartingOpacity() : 255;
    if (target) {
        _fromOpacity = target->getOpacity();
    }
}

} // namespace lark
