#pragma once

#include "core/Size.h"
#include "core/Vector.h"

namespace lark {
class Node;
} // namespace lark

namespace lark::ui {

class LayoutManager;

/// What a layout manager sees of the container it arranges.
class LayoutProtocol {
public:
    virtual ~LayoutProtocol() = default;

    /// A new autoreleased manager for the container's layout type, or null.
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    virtual const Vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

} // namespace lark::ui
