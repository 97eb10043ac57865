#pragma once

#include "core/ConvertUtf.h"

#include <cstddef>
#include <string>
#include <vector>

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

/// A static empty text for operations that return a reference to a text and
/// have none.
extern const std::string emptyText;

/// The statistics font: a PNG of the characters "." to "~" in code order, one
/// row of 12 x 32 pixel cells on a 999 x 54 RGBA picture.
extern const unsigned char fpsDigitsImage[];
int fpsDigitsImageLength();

/// Converts a UTF-8 text (STRICT) into units of `unitWidth` bytes: 2 for
/// UTF-16, 4 for UTF-32, 1 to check the text and copy its bytes. The output
/// at *outputCursor needs room for one unit per byte of the text, which is
/// always enough. On success the cursor is advanced past the written units;
/// on failure *stopPosition (when not null) receives the byte offset where
/// the conversion stopped and false is returned.
bool utfConvert(int unitWidth, const std::string& utf8, void** outputCursor, size_t* stopPosition);

/// UTF-8 to UTF-16. A U+0000 ends the result. Malformed input returns false
/// and leaves the output unchanged; an empty input clears it.
bool utf8ToUtf16(const std::string& utf8, std::u16string& outUtf16);

/// UTF-16 to UTF-8. A leading 0xFFFE byte-order mark means the units are
/// byte-swapped; a leading 0xFEFF is dropped. Malformed input (an unpaired
/// surrogate) returns false with an empty output.
bool utf16ToUtf8(const std::u16string& utf16, std::string& outUtf8);

/// The Unicode white-space characters of the basic plane.
bool isUnicodeSpace(char16_t c);
/// Ideographs, kana, hangul and the other CJK blocks.
bool isCjkUnicode(char16_t c);

/// The index of the last unit that differs from `c`; -1 when there is none.
int utf16LastIndexNotEqual(const std::vector<char16_t>& text, char16_t c);
/// Erases the run of Unicode spaces that ends the text.
void trimTrailingUnicodeSpaces(std::vector<char16_t>& text);

} // namespace lark
