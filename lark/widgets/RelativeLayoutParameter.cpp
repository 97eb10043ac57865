/*
 * Creates relative parameters and clones them. clone takes a fresh parameter from create, then
 * copyProperties copies the base margin, and adds the align and both names only when the source is
 * relative too.
 */
#include "widgets/RelativeLayoutParameter.h"

#include <new>

namespace lark::ui {

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    return makeRef(new (std::nothrow) RelativeLayoutParameter(),
                   [](RelativeLayoutParameter*) { return true; });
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
