#pragma once

namespace lark {

class __Integer;
class __Double;
class __String;
class __Array;
class __Dictionary;

/// One operation per kind of boxed object; acceptVisitor calls the one for
/// its own kind.
class BoxedObjectVisitor {
public:
    virtual ~BoxedObjectVisitor() = default;
    virtual void visit(const __Integer* value) = 0;
    virtual void visit(const __Double* value) = 0;
    virtual void visit(const __String* value) = 0;
    virtual void visit(const __Array* value) = 0;
    virtual void visit(const __Dictionary* value) = 0;
};

} // namespace lark
