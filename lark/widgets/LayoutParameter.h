#pragma once

#include "core/Ref.h"
#include "widgets/LayoutMargin.h"

#include <cstdint>

namespace lark::ui {

/// How the layout manager of a widget's parent places the widget: a margin,
/// and what the subclass adds (a gravity, or an alignment against named
/// neighbours). Only the subclasses are created.
class LayoutParameter : public Ref {
public:
    enum Type : int32_t { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    ~LayoutParameter() override = default;

    /// A new autoreleased parameter of the same class.
    virtual LayoutParameter* createCloneInstance() = 0;
    /// Copies the margin, and the subclass's own values from a source of the same class.
    virtual void copyProperties(LayoutParameter* source);

    /// A new autoreleased parameter with this one's values.
    LayoutParameter* clone();

    void setMargin(const LayoutMargin& margin) { _margin = margin; }
    const LayoutMargin& getMargin() const { return _margin; }
    int32_t getLayoutType() const { return _layoutParameterType; }

protected:
    explicit LayoutParameter(int32_t type) : _layoutParameterType(type) {}

    LayoutMargin _margin;
    int32_t _layoutParameterType;
};

} // namespace lark::ui
