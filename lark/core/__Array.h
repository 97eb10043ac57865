#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

#include <cstdint>

namespace lark {

class BoxedObjectVisitor;
struct RefArray;

/// A reference-counted array of retained objects over a RefArray.
class __Array : public Ref, public Clonable {
public:
    __Array() = default;
    ~__Array() override;

    /// A new autoreleased array with room for 7 objects.
    static __Array* create();
    /// A new autoreleased array with room for `capacity` objects (7 when 0).
    static __Array* createWithCapacity(int64_t capacity);

    /// Appends and retains `object`, growing the room when needed; a null
    /// object is refused.
    void addObject(Ref* object);

    int64_t count() const;
    int64_t capacity() const;
    /// The object at `index`, or null outside [0, count).
    Ref* getObjectAtIndex(int64_t index) const;

    virtual void acceptVisitor(BoxedObjectVisitor& visitor) const;
    /// An array of clones of the elements that are Clonable, in order; other
    /// elements are left out. An empty source gives an array with room for 1.
    __Array* clone() const override;

private:
    bool initWithCapacity(int64_t capacity);

    RefArray* _data = nullptr;
};

} // namespace lark
