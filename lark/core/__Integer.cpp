/*
 * Boxes an int as a reference-counted object; clone copies the value into a fresh one, and
 * visitors receive it under its own type.
 */
#include "core/__Integer.h"

#include "core/BoxedObjectVisitor.h"

#include <new>

namespace lark {

__Integer::~__Integer() = default;

__Integer* __Integer::create(int value) {
    // std::nothrow makes a failed allocation yield null instead of throwing.
    return makeRef(new (std::nothrow) __Integer(value), [](__Integer*) { return true; });
}

void __Integer::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Integer* __Integer::clone() const {
    return create(_value);
}

} // namespace lark
