#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

namespace lark {

class BoxedObjectVisitor;

/// A reference-counted int.
class __Integer : public Ref, public Clonable {
public:
    explicit __Integer(int value) : _value(value) {}
    ~__Integer() override;

    /// A new autoreleased object holding the value.
    static __Integer* create(int value);

    int getValue() const { return _value; }

    virtual void acceptVisitor(BoxedObjectVisitor& visitor) const;
    __Integer* clone() const override;

private:
    int _value;
};

} // namespace lark
