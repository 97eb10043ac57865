#include "scene/CallFuncN.h"

#include "core/RetainGuard.h"

#include <new>

namespace lark {

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function) {
    return makeRef<CallFuncN>([&function](CallFuncN* action) {
        action->_functionN = function;
        return true;
    });
}

CallFuncN* CallFuncN::create(Ref* target, SEL_CallFuncN selector) {
    return makeRef<CallFuncN>([target, selector](CallFuncN* action) {
        action->setSelectorTarget(target);
        action->_callFuncN = selector;
        return true;
    });
}

CallFuncN* CallFuncN::clone() const {
    auto* copy = new (std::nothrow) CallFuncN();
    if (!copy) {
        return nullptr;
    }
    if (_selectorTarget) {
        copy->setSelectorTarget(_selectorTarget);
        copy->_callFuncN = _callFuncN;
    } else if (_functionN) {
        copy->_functionN = _functionN;
    }
    copy->autorelease();
    return copy;
}

CallFuncN* CallFuncN::reverse() const {
    return clone();
}

void CallFuncN::execute() {
    // As CallFunc's: the action and the selector's target are held, a copy of
    // the function runs. The selector and its target are read once, into
    // locals, before the call through them: called through the members, the
    // compiler at -O2 under AddressSanitizer warns that the pointer to member
    // may be uninitialized.
    const RetainGuard self(this);
    const SEL_CallFuncN selector = _callFuncN;
    Ref* const selectorTarget = _selectorTarget;
    if (selector) {
        if (selectorTarget) {
            const RetainGuard holdTarget(selectorTarget);
            (selectorTarget->*selector)(_target);
        }
    } else if (_functionN) {
        const std::function<void(Node*)> function = _functionN;
        function(_target);
    }
}

} // namespace lark
