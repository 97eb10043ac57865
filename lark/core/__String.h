#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

#include <cstdarg>
#include <string>

namespace lark {

class BoxedObjectVisitor;

/// A reference-counted text.
class __String : public Ref, public Clonable {
public:
    __String() = default;
    explicit __String(const char* text);
    explicit __String(const std::string& text);
    ~__String() override;

    /// A new autoreleased object holding a copy of the text.
    static __String* create(const std::string& text);
    /// A new autoreleased object with the formatted text (empty when the
    /// formatting buffer cannot be obtained).
    static __String* createWithFormat(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    /// Formats through a 102400-byte buffer (a longer result keeps its first
    /// 102399 characters); false, with the text unchanged, when the buffer
    /// cannot be obtained.
    bool initWithFormatAndValist(const char* format, va_list args);

    const char* cString() const {
        return _string.c_str();
    }
    const std::string& getString() const {
        return _string;
    }
    /// 0 for an empty text, else the C atoi reading (clamped to the int range).
    int intValue() const;

    /// True when `other` is a __String with the same bytes.
    virtual bool isEqual(const Ref* other) const;
    virtual void acceptVisitor(BoxedObjectVisitor& visitor) const;
    __String* clone() const override;

private:
    std::string _string;
};

} // namespace lark
