#pragma once

namespace lark::ui {

/// The distances a layout keeps around a widget, in points.
struct LayoutMargin {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    LayoutMargin() = default;
    LayoutMargin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    bool operator==(const LayoutMargin& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const LayoutMargin& o) const { return !(*this == o); }
};

} // namespace lark::ui
