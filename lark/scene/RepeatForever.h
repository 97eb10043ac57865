#pragma once

#include "scene/ActionInterval.h"

namespace lark {

/// Restarts its inner action whenever it ends, carrying the time that ran
/// past the end into the next cycle. Never done.
class RepeatForever : public ActionInterval {
public:
    /// `action` must be non-null; it is retained.
    static RepeatForever* create(ActionInterval* action);

    ~RepeatForever() override;

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override {}

    ActionInterval* getInnerAction() const { return _innerAction; }

    RepeatForever() = default;

protected:
    ActionInterval* _innerAction = nullptr;
};

} // namespace lark
