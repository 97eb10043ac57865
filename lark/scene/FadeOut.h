#pragma once

#include "scene/FadeTo.h"

namespace lark {

/// Fades its target out to opacity 0 (or to the starting opacity of the
/// fade it was reversed from).
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

    FadeOut* clone() const override;
    /// A FadeIn of the same duration that returns to this fade's starting opacity.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

    FadeOut() = default;
};

} // namespace lark
