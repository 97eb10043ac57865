#include "widgets/LayoutParameter.h"

#include "core/RetainGuard.h"

namespace lark::ui {

void LayoutParameter::copyProperties(LayoutParameter* source) {
    if (source) {
        _margin = source->_margin;
    }
}

LayoutParameter* LayoutParameter::clone() {
    // The copy's members are the subclass's, and may let go of this one.
    RetainGuard hold(this);
    LayoutParameter* copy = createCloneInstance();
    if (copy) {
        copy->copyProperties(this);
    }
    return copy;
}

} // namespace lark::ui
