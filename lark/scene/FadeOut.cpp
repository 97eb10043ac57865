#include "scene/FadeOut.h"

#include "scene/FadeIn.h"
#include "scene/Node.h"

#include <new>

namespace lark {

FadeOut* FadeOut::create(float duration) {
    auto* action = new (std::nothrow) FadeOut();
    if (!action) {
        return nullptr;
    }
    action->initWithDuration(duration, 0);
    action->autorelease();
    return action;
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
    _toOpacity = _reverseSource ? _reverseSource->getStartingOpacity() : 0;
    if (target) {
        _fromOpacity = target->getOpacity();
    }
}

} // namespace lark
