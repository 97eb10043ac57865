/*
 * Implements a reference-counted array over a RefArray buffer that is created in initWithCapacity
 * and freed in the destructor. Instances are built through makeRef with an init callback. clone
 * copies only the elements that can clone themselves.
 */
#include "core/__Array.h"

#include "core/BoxedObjectVisitor.h"
#include "core/Log.h"
#include "core/RefArray.h"

#include <new>

namespace lark {

namespace {
constexpr int64_t kDefaultCapacity = 7;
} // namespace

__Array::~__Array() {
    refArrayFree(&_data);
}

bool __Array::initWithCapacity(int64_t capacity) {
    // Any existing buffer is freed first, so calling init again does not leak the old one.
    refArrayFree(&_data);
    _data = refArrayNew(capacity);
    // A failed allocation makes init report failure to makeRef.
    return _data != nullptr;
}

__Array* __Array::create() {
    return createWithCapacity(kDefaultCapacity);
}

__Array* __Array::createWithCapacity(int64_t capacity) {
    return makeRef<__Array>([&](__Array* a) { return a->initWithCapacity(capacity); });
}

void __Array::addObject(Ref* object) {
    if (!object) {
        log("__Array: refusing a null object");
        return;
    }
    refArrayAppendObjectWithResize(_data, object);
}

int64_t __Array::count() const {
    return _data ? _data->count : 0;
}

int64_t __Array::capacity() const {
    return _data ? _data->capacity : 0;
}

Ref* __Array::getObjectAtIndex(int64_t index) const {
    // A missing buffer and any index outside [0, count) give null instead of an out-of-range read.
    if (!_data || index < 0 || index >= _data->count) {
        return nullptr;
    }
    return _data->items[index];
}

void __Array::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__Array* __Array::clone() const {
    const int64_t n = count();
    // Asks for room for at least 1, even when the source is empty.
    __Array* copy = createWithCapacity(n > 0 ? n : 1);
    if (!copy) {
        return nullptr;
    }
    for (int64_t i = 0; i < n; ++i) {
        // Elements that are not Clonable are skipped, so the copy can have fewer elements than the
        // source.
        auto* clonable = dynamic_cast<Clonable*>(_data->items[i]);
        if (!clonable) {
            continue;
        }
        if (auto* cloned = dynamic_cast<Ref*>(clonable->clone())) {
            refArrayAppendObjectWithResize(copy->_data, cloned);
        }
    }
    return copy;
}

} // namespace lark
