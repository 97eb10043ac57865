#pragma once

namespace lark {

/// The interface of objects that can make a copy of themselves.
class Clonable {
public:
    /// A new object of the same class (autoreleased when it is a Ref).
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace lark
