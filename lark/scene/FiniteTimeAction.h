#pragma once

#include "scene/Action.h"

namespace lark {

/// An action with a duration in seconds; the base of every action here.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    /// A duration that is not finite is refused with a line, as the
    /// actions' initialisers refuse it: the action would never end.
    void setDuration(float duration);

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

} // namespace lark
