#include "scene/CallFunc.h"

#include "core/RetainGuard.h"

#include <new>

namespace lark {

CallFunc* CallFunc::create(const std::function<void()>& function) {
    return makeRef<CallFunc>([&function](CallFunc* action) {
        action->_function = function;
        return true;
    });
}

CallFunc* CallFunc::create(Ref* target, SEL_CallFunc selector) {
    return makeRef<CallFunc>([target, selector](CallFunc* action) {
        action->setSelectorTarget(target);
        action->_callFunc = selector;
        return true;
    });
}

CallFunc::~CallFunc() {
    safeRelease(_selectorTarget);
}

CallFunc* CallFunc::clone() const {
    auto* copy = new (std::nothrow) CallFunc();
    if (!copy) {
        return nullptr;
    }
    if (_selectorTarget) {
        copy->setSelectorTarget(_selectorTarget);
        copy->_callFunc = _callFunc;
    } else if (_function) {
        copy->_function = _function;
    }
    copy->autorelease();
    return copy;
}

CallFunc* CallFunc::reverse() const {
    return clone();
}

void CallFunc::update(float t) {
    execute();
}

void CallFunc::execute() {
    // The call may stop this action, set another target or function, or let
    // go of the target: the action and the target are held, and a copy of
    // the function runs.
    const RetainGuard self(this);
    const SEL_CallFunc selector = _callFunc;
    Ref* const selectorTarget = _selectorTarget;
    if (selector) {
        if (selectorTarget) {
            const RetainGuard holdTarget(selectorTarget);
            (selectorTarget->*selector)();
        }
    } else if (_function) {
        const std::function<void()> function = _function;
        function();
    }
}

bool CallFunc::setSelectorTarget(Ref* target) {
    safeRetain(target);
    safeRelease(_selectorTarget);
    _selectorTarget = target;
    return true;
}

} // namespace lark
