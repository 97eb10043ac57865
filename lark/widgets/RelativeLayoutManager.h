#pragma once

#include "core/Vector.h"
#include "widgets/LayoutManager.h"

#include <cstdint>

namespace lark::ui {

class LayoutProtocol;
class RelativeLayoutParameter;
class Widget;

/// Places each widget against the layout or against a named sibling, by one
/// of 22 alignments. Runs as many passes as there are widgets, so that
/// widgets placed against each other resolve in any child order; widgets
/// that wait on each other in a cycle stay where they are.
class RelativeLayoutManager : public LayoutManager {
public:
    enum Align : int32_t {
        NONE = 0,
        PARENT_TOP_LEFT = 1,
        PARENT_TOP_CENTER_HORIZONTAL = 2,
        PARENT_TOP_RIGHT = 3,
        PARENT_LEFT_CENTER_VERTICAL = 4,
        CENTER_IN_PARENT = 5,
        PARENT_RIGHT_CENTER_VERTICAL = 6,
        PARENT_LEFT_BOTTOM = 7,
        PARENT_BOTTOM_CENTER_HORIZONTAL = 8,
        PARENT_RIGHT_BOTTOM = 9,
        LOCATION_ABOVE_LEFTALIGN = 10,
        LOCATION_ABOVE_CENTER = 11,
        LOCATION_ABOVE_RIGHTALIGN = 12,
        LOCATION_LEFT_OF_TOPALIGN = 13,
        LOCATION_LEFT_OF_CENTER = 14,
        LOCATION_LEFT_OF_BOTTOMALIGN = 15,
        LOCATION_RIGHT_OF_TOPALIGN = 16,
        LOCATION_RIGHT_OF_CENTER = 17,
        LOCATION_RIGHT_OF_BOTTOMALIGN = 18,
        LOCATION_BELOW_LEFTALIGN = 19,
        LOCATION_BELOW_CENTER = 20,
        LOCATION_BELOW_RIGHTALIGN = 21,
    };

    /// A new autoreleased manager, or null.
    static RelativeLayoutManager* create();

    void doLayout(LayoutProtocol* layout) override;

private:
    /// The widgets of the layout, their placed flags cleared; counts the passes.
    void collectWidgets(LayoutProtocol* layout);
    /// The sibling the current widget is placed against, or null.
    Widget* relativeWidget(Widget* widget);
    /// Fills the final position; false while the sibling is not placed yet.
    bool computePosition(LayoutProtocol* layout);
    void applyMargin();

    int64_t _unlayoutChildCount = 0;
    Vector<Widget*> _widgetChildren;
    Widget* _widget = nullptr;
    float _finalPositionX = 0.0f;
    float _finalPositionY = 0.0f;
    RelativeLayoutParameter* _relativeWidgetLP = nullptr;
};

} // namespace lark::ui
