#pragma once

#include "scene/CallFunc.h"

namespace lark {

class Node;

/// A member function of a Ref subclass called with the action's target node.
using SEL_CallFuncN = void (Ref::*)(Node*);

#define LARK_CALLFUNCN_SELECTOR(selector) static_cast<lark::SEL_CallFuncN>(&selector)

/// A callback action whose callback receives the target node.
class CallFuncN : public CallFunc {
public:
    /// An autoreleased action running `function` with the target node; null
    /// when memory is short. An empty function makes an action that does nothing.
    static CallFuncN* create(const std::function<void(Node*)>& function);
    /// An autoreleased action calling `selector` on `target` (retained) with the target node.
    static CallFuncN* create(Ref* target, SEL_CallFuncN selector);

    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;
    void execute() override;

    CallFuncN() = default;

protected:
    SEL_CallFuncN _callFuncN = nullptr;
    std::function<void(Node*)> _functionN;
};

} // namespace lark
