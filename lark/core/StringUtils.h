#pragma once

#include <string>

namespace lark {

/// printf-style formatting into a string through a 102400-byte buffer; a
/// longer result keeps its first 102399 characters.
std::string formatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace lark
