#pragma once

#include <cstdint>

namespace lark {

/// Outcome of a cursor-based UTF conversion.
enum class ConversionResult : int32_t {
    OK = 0,               ///< all input converted
    SOURCE_EXHAUSTED = 1, ///< the input ends inside a character
    TARGET_EXHAUSTED = 2, ///< no room left in the output
    SOURCE_ILLEGAL = 3,   ///< an illegal sequence in the input
};

/// STRICT refuses surrogates that do not form a pair; LENIENT passes them on.
enum class ConversionFlags : int32_t {
    STRICT = 0,
    LENIENT = 1,
};

/// The conversions read [*sourceStart, sourceEnd) and write into
/// [*targetStart, targetEnd). Both cursors are left after the last fully
/// converted character, so on an error the source cursor points at the
/// character that stopped the conversion.
ConversionResult convertUtf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd,
                                    unsigned char** targetStart, unsigned char* targetEnd,
                                    ConversionFlags flags);
ConversionResult convertUtf8ToUtf16(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char16_t** targetStart, char16_t* targetEnd, ConversionFlags flags);
ConversionResult convertUtf8ToUtf32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionFlags flags);

/// Whether `length` bytes (1 to 4) form one well-formed UTF-8 sequence: no
/// stray continuation bytes, no overlong forms, no encoded surrogates and
/// nothing above U+10FFFF.
bool isLegalUtf8Sequence(const unsigned char* source, int length);

/// Checks every sequence of [*source, sourceEnd); on failure the cursor is
/// left at the first illegal (or cut-off) sequence.
bool isLegalUtf8Text(const unsigned char** source, const unsigned char* sourceEnd);

} // namespace lark
