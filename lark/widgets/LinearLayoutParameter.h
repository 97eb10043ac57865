#pragma once

#include "widgets/LayoutParameter.h"

namespace lark::ui {

/// The parameter of a widget in a linear layout: a margin and a gravity.
class LinearLayoutParameter : public LayoutParameter {
public:
    /// In a horizontal layout BOTTOM (4) and CENTER_VERTICAL (5) place the
    /// widget, anything else puts it at the top; in a vertical layout RIGHT (3)
    /// and CENTER_HORIZONTAL (6), anything else puts it at the left.
    enum LinearGravity : int32_t {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6,
    };

    /// A new autoreleased parameter: zero margin, gravity NONE; null when allocation fails.
    static LinearLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* source) override;

    void setGravity(int32_t gravity) { _linearGravity = gravity; }
    int32_t getGravity() const { return _linearGravity; }

protected:
    LinearLayoutParameter() : LayoutParameter(LINEAR) {}

    int32_t _linearGravity = NONE;
};

} // namespace lark::ui
