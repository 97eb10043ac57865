#include "core/__Double.h"

#include "core/BoxedObjectVisitor.h"

#include <new>

namespace lark {

__Double::~__Double() = default;

__Double* __Double::create(double value) {
    auto* object = new (std::nothrow) __Double(value);
    if (object) {
        object->autorelease();
    }
    return object;
}

void __Double::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Double* __Double::clone() const {
    return create(_value);
}

} // namespace lark
