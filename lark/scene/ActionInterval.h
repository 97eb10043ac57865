#pragma once

#include "scene/FiniteTimeAction.h"

namespace lark {

/// An action spread over a duration. The first step after a start applies
/// time 0 (that frame's delta is not counted); the step in which the elapsed
/// time reaches the duration applies 1 and ends the action.
class ActionInterval : public FiniteTimeAction {
public:
    /// The shortest duration: a requested duration of 0 is stored as this.
    static constexpr float kMinDuration = 1.1920929e-7f;

    /// Duration d (0 becomes kMinDuration), nothing elapsed, first tick pending.
    bool initWithDuration(float d);

    float getElapsed() const { return _elapsed; }

    bool isDone() const override { return _elapsed >= _duration; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

} // namespace lark
