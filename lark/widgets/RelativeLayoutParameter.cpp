#include "widgets/RelativeLayoutParameter.h"

#include <new>

namespace lark::ui {

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    auto* parameter = new (std::nothrow) RelativeLayoutParameter();
    if (parameter) {
        parameter->autorelease();
    }
    return parameter;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() {
    return create();
}

void RelativeLayoutParameter::copyProperties(LayoutParameter* source) {
    LayoutParameter::copyProperties(source);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(source)) {
        _relativeAlign = relative->_relativeAlign;
        _relativeLayoutName = relative->_relativeLayoutName;
        _relativeWidgetName = relative->_relativeWidgetName;
    }
}

} // namespace lark::ui
