#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

namespace lark {

class BoxedObjectVisitor;

/// A reference-counted double.
class __Double : public Ref, public Clonable {
public:
    explicit __Double(double value) : _value(value) {}
    ~__Double() override;

    /// A new autoreleased object holding the value.
    static __Double* create(double value);

    double getValue() const { return _value; }

    virtual void acceptVisitor(BoxedObjectVisitor& visitor) const;
    __Double* clone() const override;

private:
    double _value;
};

} // namespace lark
