/*
 * Boxes a std::string as a reference-counted object. The text can be built from a copy, from a
 * printf format through one heap buffer, or read back as a clamped integer. Equality compares
 * bytes, and clone copies the text.
 */
#include "core/__String.h"

#include "core/BoxedObjectVisitor.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace lark {

namespace {
// The most the buffer holds, including the terminating NUL, so formatted text is cut at 102399
// characters.
constexpr size_t kFormatBufferSize = 102400;
} // namespace

// A null pointer gives the empty text rather than reaching std::string's constructor.
__String::__String(const char* text) : _string(text ? text : "") {}

__String::__String(const std::string& text) : _string(text) {}

__String::~__String() = default;

__String* __String::create(const std::string& text) {
    return makeRef(new (std::nothrow) __String(text), [](__String*) { return true; });
}

__String* __String::createWithFormat(const char* format, ...) {
    // Starts empty; if formatting fails, the object is still returned with empty text.
    __String* object = create(std::string());
    if (!object) {
        return nullptr;
    }
    va_list args;
    va_start(args, format);
    object->initWithFormatAndValist(format, args);
    va_end(args);
    return object;
}

bool __String::initWithFormatAndValist(const char* format, va_list args) {
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (!buffer) {
        return false;
    }
    int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    // A formatting error (negative count) leaves the text empty. The copy stops at the first NUL,
    // so a %c of zero ends the text there.
    _string = written < 0 ? std::string() : std::string(buffer);
    free(buffer);
    return true;
}

int __String::intValue() const {
    if (_string.empty()) {
        return 0;
    }
    // Reads an optional sign and leading digits, so "42abc" gives 42 and "abc" gives 0. The clamps
    // below pull "99999999999" down to INT_MAX.
    long long v = strtoll(_string.c_str(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

bool __String::isEqual(const Ref* other) const {
    const auto* text = dynamic_cast<const __String*>(other);
    return text != nullptr && text->_string == _string;
}

void __String::acceptVisitor(BoxedObjectVisitor& visitor) const {
    visitor.visit(this);
}

__String* __String::clone() const {
    return create(_string);
}

} // namespace lark
