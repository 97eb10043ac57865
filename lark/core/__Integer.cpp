#include "core/__Integer.h"

#include "core/BoxedObjectVisitor.h"

#include <new>

namespace lark {

__Integer::~__Integer() = default;

__Integer* __Integer::create(int value) {
    auto* object = new (std::nothrow) __Integer(value);
    if (object) {
        object->autorelease();
    }
    return object;
}

void __Integer::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Integer* __Integer::clone() const {
    return create(_value);
}

} // namespace lark
