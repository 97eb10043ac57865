#include "widgets/LayoutParameter.h"

namespace lark::ui {

void LayoutParameter::copyProperties(LayoutParameter* source) {
    if (source) {
        _margin = source->_margin;
    }
}

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    if (copy) {
        copy->copyProperties(this);
    }
    return copy;
}

} // namespace lark::ui
