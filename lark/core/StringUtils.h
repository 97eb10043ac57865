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

/// Reads a decimal number from a text with C atof, keeping at most 7
/// characters after the first "." (digits and exponent alike). Only the first
/// 255 characters of the text are read; a null text gives 0.
double textToDouble(const char* text);

/// The smallest power of two not below x, for 1 <= x <= 2^30; 0 for every
/// other input (0, negatives, and values whose power of two would not fit).
int nextPowerOfTwo(int x);

} // namespace lark
