#pragma once

#include "scene/FiniteTimeAction.h"

namespace lark {

/// A finite action that does nothing; it pads a sequence made from one action.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void step(float dt) override {}
    void update(float t) override {}

    ExtraAction() = default;
};

} // namespace lark
