/*
 * Boxes a double as a reference-counted object; clone copies the value into a fresh one, and
 * visitors receive it under its own type.
 */
#include "core/__Double.h"

#include "core/BoxedObjectVisitor.h"

#include <new>

namespace lark {

__Double::~__Double() = default;

__Double* __Double::create(double value) {
    // std::nothrow makes a failed allocation yield null instead of throwing.
    return makeRef(new (std::nothrow) __Double(value), [](__Double*) { return true; });
}

void __Double::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Double* __Double::clone() const {
    return create(_value);
}

} // namespace lark
