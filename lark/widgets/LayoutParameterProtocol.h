#pragma once

namespace lark::ui {

class LayoutParameter;

/// What a layout manager asks of the widgets it places.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

} // namespace lark::ui
