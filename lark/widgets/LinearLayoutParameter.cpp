/*
 * Creates linear parameters and clones them: a clone takes a fresh parameter from create, then the
 * base margin and, only from a linear source, the gravity.
 */
#include "widgets/LinearLayoutParameter.h"

#include <new>

namespace lark::ui {

LinearLayoutParameter* LinearLayoutParameter::create() {
    return makeRef(new (std::nothrow) LinearLayoutParameter(), [](LinearLayoutParameter*) { return true; });
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() {
    return create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* source) {
    LayoutParameter::copyProperties(source);
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(source)) {
        _linearGravity = linear->_linearGravity;
    }
}

} // namespace lark::ui
