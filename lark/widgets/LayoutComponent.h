#pragma once

#include "core/Component.h"
#include "core/Size.h"
#include "core/Vec2.h"

#include <cstdint>
#include <string>

namespace lark {
class Node;
}

namespace lark::ui {

/// A component (named "__ui_layout") that sizes and places its owner
/// relative to the owner's parent: by fractions of the parent's size, by
/// distances from the parent's edges, or stretched between two edges.
/// Refreshing it refreshes the components of the owner's children too.
class LayoutComponent : public Component {
public:
    inline static const std::string kName = "__ui_layout";

    enum class HorizontalEdge : int32_t { None = 0, Left = 1, Right = 2, Center = 3 };
    enum class VerticalEdge : int32_t { None = 0, Bottom = 1, Top = 2, Center = 3 };

    /// A new autoreleased component with every number 0 and every flag off
    /// but the active one; null when it cannot be made.
    static LayoutComponent* create();

    /// Switches the percent width and the percent height on or off together.
    void setPercentContentSizeEnabled(bool enabled);
    void setPercentContentSize(const Vec2& percent);
    /// Stores the fraction; with a parent, the owner's width follows it at
    /// once and the horizontal margins are recomputed.
    void setPercentWidth(float percent);
    void setPercentHeight(float percent);
    float getPercentWidth() const { return _percentWidth; }
    float getPercentHeight() const { return _percentHeight; }

    void setHorizontalEdge(HorizontalEdge edge) { _horizontalEdge = edge; }
    void setVerticalEdge(VerticalEdge edge) { _verticalEdge = edge; }
    void setLeftMargin(float margin) { _leftMargin = margin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    float getRightMargin() const { return _rightMargin; }
    float getBottomMargin() const { return _bottomMargin; }
    float getTopMargin() const { return _topMargin; }
    void setPositionPercentX(float percent) { _positionPercentX = percent; }
    void setPositionPercentY(float percent) { _positionPercentY = percent; }
    void setPositionPercentXEnabled(bool enabled) { _usingPositionPercentX = enabled; }
    void setPositionPercentYEnabled(bool enabled) { _usingPositionPercentY = enabled; }
    void setStretchWidthEnabled(bool enabled) { _isStretchWidth = enabled; }
    void setStretchHeightEnabled(bool enabled) { _isStretchHeight = enabled; }
    void setActiveEnabled(bool enabled) { _actived = enabled; }
    /// While set, the edge alignments leave the owner alone and no stretching happens.
    void setEdgeSuspended(bool suspended) { _edgeSuspended = suspended; }

    /// Recomputes the distances from the owner's edges to its parent's edges.
    void refreshHorizontalMargin();
    void refreshVerticalMargin();
    /// Places and sizes the owner from the fields, then refreshes the
    /// components of its children.
    void refreshLayout();
    /// Refreshes the layout component of each child of the node that has one.
    static void refreshChildren(Node* node);

protected:
    LayoutComponent();
    /// Gives the owner the size; false when the owner's setter took it away
    /// from its parent or dropped this component.
    bool resizeOwner(const Size& size);

    HorizontalEdge _horizontalEdge = HorizontalEdge::None;
    VerticalEdge _verticalEdge = VerticalEdge::None;
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _isStretchWidth = false;
    bool _isStretchHeight = false;
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    bool _actived = true;
    bool _edgeSuspended = false;
};

} // namespace lark::ui
