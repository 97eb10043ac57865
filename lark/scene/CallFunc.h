#pragma once

#include "scene/ActionInstant.h"

#include <functional>

namespace lark {

/// A member function of a Ref subclass called without arguments.
using SEL_CallFunc = void (Ref::*)();

#define LARK_CALLFUNC_SELECTOR(selector) static_cast<lark::SEL_CallFunc>(&selector)

/// Runs a callback once per start: a member function of a selector target
/// (retained) when one is set, else a plain function.
class CallFunc : public ActionInstant {
public:
    /// An autoreleased action running `function`; null when memory is short.
    static CallFunc* create(const std::function<void()>& function);
    /// An autoreleased action calling `selector` on `target` (retained).
    static CallFunc* create(Ref* target, SEL_CallFunc selector);

    ~CallFunc() override;

    CallFunc* clone() const override;
    /// A copy calling the same callback.
    CallFunc* reverse() const override;
    void update(float t) override;
    /// Runs the callback: the member callback when set, else the function.
    virtual void execute();

    /// Retains the new target, releases the previous one; returns true.
    bool setSelectorTarget(Ref* target);
    Ref* getSelectorTarget() const { return _selectorTarget; }

    CallFunc() = default;

protected:
    Ref* _selectorTarget = nullptr;
    SEL_CallFunc _callFunc = nullptr;
    std::function<void()> _function;
};

} // namespace lark
