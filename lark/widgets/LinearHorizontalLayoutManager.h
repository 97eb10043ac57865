#pragma once

#include "widgets/LayoutManager.h"

namespace lark::ui {

/// Puts the widgets side by side from the left, each after the previous
/// one's right margin, at the top, bottom or vertical centre by gravity.
class LinearHorizontalLayoutManager : public LayoutManager {
public:
    /// A new autoreleased manager, or null.
    static LinearHorizontalLayoutManager* create();

    void doLayout(LayoutProtocol* layout) override;
};

} // namespace lark::ui
