#pragma once

#include "core/Ref.h"

namespace lark::ui {

class LayoutProtocol;

/// Places the widget children of a layout by their layout parameters. Only
/// positions change, never sizes.
class LayoutManager : public Ref {
public:
    ~LayoutManager() override = default;

    virtual void doLayout(LayoutProtocol* layout) = 0;
};

} // namespace lark::ui
