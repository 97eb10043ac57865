#pragma once

#include "scene/FiniteTimeAction.h"

namespace lark {

/// An action that does its whole work in its first step; its duration is 0.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return true; }
    /// Applies the action at its end at once.
    void step(float dt) override;

protected:
    ActionInstant() = default;
};

} // namespace lark
