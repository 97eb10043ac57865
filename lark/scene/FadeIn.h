#pragma once

#include "scene/FadeTo.h"

namespace lark {

/// Fades its target in to opacity 255 (or to the starting opacity of the
/// fade it was reversed from).
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

    FadeIn* clone() const override;
    /// A FadeOut of the same duration that returns to this fade's starting opacity.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

    FadeIn() = default;
};

} // namespace lark
