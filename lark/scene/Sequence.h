#pragma once

#include "scene/ActionInterval.h"

namespace lark {

/// Runs two actions one after the other. Longer chains nest: (a, b, c) is
/// ((a, b), c). The inner actions are driven through startWithTarget,
/// update and stop only.
class Sequence : public ActionInterval {
public:
    /// Both actions must be non-null; both are retained.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    /// A list of actions ended by nullptr, chained from the left; one action
    /// is padded with an ExtraAction. A null first action gives null.
    static Sequence* create(FiniteTimeAction* first, ...);

    ~Sequence() override;

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    Sequence* clone() const override;
    /// The sequence of the second's reverse, then the first's; null when
    /// either cannot be reversed.
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    FiniteTimeAction* getAction(int index) const { return _actions[index]; }
    /// The first action's share of the total duration (set at each start).
    float getSplit() const { return _split; }

    Sequence() = default;

protected:
    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    float _split = 0.0f;
    /// The action updated last (0 or 1), -1 for none since the start, or
    /// kFirstEnded: the first ended and the second not started yet.
    int32_t _last = -1;
    static constexpr int32_t kFirstEnded = 2;
};

} // namespace lark
