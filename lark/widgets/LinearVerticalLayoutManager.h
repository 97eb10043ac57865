#pragma once

#include "widgets/LayoutManager.h"

namespace lark::ui {

/// Stacks the widgets from the top, each below the previous one's bottom
/// margin, at the left, right or horizontal centre by gravity.
class LinearVerticalLayoutManager : public LayoutManager {
public:
    /// A new autoreleased manager, or null.
    static LinearVerticalLayoutManager* create();

    void doLayout(LayoutProtocol* layout) override;
};

} // namespace lark::ui
