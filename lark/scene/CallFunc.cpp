#include "scene/CallFunc.h"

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
    if (_callFunc) {
        if (_selectorTarget) {
            (_selectorTarget->*_callFunc)();
        }
    } else if (_function) {
        _function();
    }
}

bool CallFunc::setSelectorTarget(Ref* target) {
    safeRetain(target);
    safeRelease(_selectorTarget);
    _selectorTarget = target;
    return true;
}

} // namespace lark
