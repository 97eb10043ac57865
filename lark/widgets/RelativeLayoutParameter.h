#pragma once

#include "widgets/LayoutParameter.h"

#include <string>

namespace lark::ui {

/// The parameter of a widget in a relative layout: a margin, one of the 22
/// placements (0 to 21), the name of the sibling it is placed against (empty:
/// the parent) and its own name among its siblings.
class RelativeLayoutParameter : public LayoutParameter {
public:
    /// A new autoreleased parameter: zero margin, align 0, empty names, not
    /// placed; null when allocation fails.
    static RelativeLayoutParameter* create();

    LayoutParameter* createCloneInstance() override;
    /// Copies the margin; from another relative parameter also the align and
    /// both names (never the placed flag).
    void copyProperties(LayoutParameter* source) override;

    void setAlign(int32_t align) { _relativeAlign = align; }
    int32_t getAlign() const { return _relativeAlign; }
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }
    /// Set while the relative layout manager places the widgets.
    void setPut(bool put) { _put = put; }
    bool isPut() const { return _put; }

protected:
    RelativeLayoutParameter() : LayoutParameter(RELATIVE) {}

    int32_t _relativeAlign = 0;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
    bool _put = false;
};

} // namespace lark::ui
