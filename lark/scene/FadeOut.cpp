/*
 * Fades a node to opacity 0; its reverse is a FadeIn that returns to the opacity this fade started
 * from.
 */
#include "scene/FadeOut.h"

#include "scene/FadeIn.h"
#include "scene/Node.h"

#include <new>

namespace lark {

FadeOut* FadeOut::create(float duration) {
    return makeRef<FadeOut>([&](FadeOut* action) { return action->initWithDuration(duration, 0); });
}

FadeOut* FadeOut::clone() const {
    return create(_duration);
}

FadeTo* FadeOut::reverse() const {
    FadeIn* action = FadeIn::create(_duration);
    if (action) {
        action->setReverseSource(const_cast<FadeOut*>(this));
    }
    return action;
}

void FadeOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // A reversed fade takes its goal from its source's recorded start, so the source must have
    // started earlier and still exist.
    _toOpacity = _reverseSource ? _reverseSource->getStartingOpacity() : 0;
    if (target) {
        _fromOpacity = target->getOpacity();
    }
}

} // namespace lark
