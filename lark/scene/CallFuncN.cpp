#include "scene/CallFuncN.h"

#include <new>

namespace lark {

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function) {
    auto* action = new (std::nothrow) CallFuncN();
    if (!action) {
        return nullptr;
    }
    action->_functionN = function;
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::create(Ref* target, SEL_CallFuncN selector) {
    auto* action = new (std::nothrow) CallFuncN();
    if (!action) {
        return nullptr;
    }
    action->setSelectorTarget(target);
    action->_callFuncN = selector;
    action->autorelease();
    return action;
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
    if (_callFuncN) {
        if (_selectorTarget) {
            (_selectorTarget->*_callFuncN)(_target);
        }
    } else if (_functionN) {
        _functionN(_target);
    }
}

} // namespace lark
