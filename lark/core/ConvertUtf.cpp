/*
 * Converts text between UTF-8, UTF-16 and UTF-32 held in caller buffers. Each converter takes the
 * source and target ranges through pointer-to-pointer arguments and stores the positions it
 * reached. A character that is cut off, illegal or too big for the room left is not consumed, so
 * the caller can resume from the stored source position. UTF-8 input goes through readUtf8, which
 * checks the length from sequenceLength against the input left and isLegalUtf8Sequence before
 * decoding. ConversionFlags::STRICT stops on surrogates; otherwise they become U+FFFD or are
 * encoded alone.
 */
#include "core/ConvertUtf.h"

namespace lark {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxLegalUtf32 = 0x10FFFF;
constexpr char32_t kHighSurrogateStart = 0xD800;
constexpr char32_t kHighSurrogateEnd = 0xDBFF;
constexpr char32_t kLowSurrogateStart = 0xDC00;
constexpr char32_t kLowSurrogateEnd = 0xDFFF;
// Each surrogate carries 10 bits of a supplementary code point's offset from 0x10000.
constexpr int kHalfShift = 10;
constexpr char32_t kHalfBase = 0x10000;
constexpr char32_t kHalfMask = 0x3FF;

// The length of a UTF-8 sequence, fixed by its first byte (1 to 6).
int sequenceLength(unsigned char first) {
    // Bytes below 0xC0, continuation bytes included, count as length 1, and isLegalUtf8Sequence
    // then refuses them as first bytes; 0xF8 and above give 5 or 6, which no legal sequence has.
    if (first < 0xC0) {
        return 1;
    }
    if (first < 0xE0) {
        return 2;
    }
    if (first < 0xF0) {
        return 3;
    }
    if (first < 0xF8) {
        return 4;
    }
    if (first < 0xFC) {
        return 5;
    }
    return 6;
}

bool isSurrogate(char32_t c) {
    return c >= kHighSurrogateStart && c <= kLowSurrogateEnd;
}

// Decodes a legal sequence of 1 to 4 bytes.
char32_t decode(const unsigned char* s, int length) {
    // Example: E2 82 AC gives (0x02 << 12) | (0x02 << 6) | 0x2C = 0x20AC.
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
        return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
        return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
               (s[3] & 0x3F);
    }
}

// Steps shared by the UTF-8 readers: the length of the next character, or an
// error when it is cut off or illegal.
ConversionResult readUtf8(const unsigned char* source, const unsigned char* sourceEnd, char32_t* c,
                          int* length) {
    *length = sequenceLength(*source);
    // Checked before legality, so continuation bytes are never read past sourceEnd; the cut-off
    // character stays unread.
    if (*length > sourceEnd - source) {
        return ConversionResult::SOURCE_EXHAUSTED;
    }
    if (!isLegalUtf8Sequence(source, *length)) {
        return ConversionResult::SOURCE_ILLEGAL;
    }
    *c = decode(source, *length);
    return ConversionResult::OK;
}

} // namespace

bool isLegalUtf8Sequence(const unsigned char* source, int length) {
    if (length < 1 || length > 4 || source == nullptr) {
        return false;
    }
    // Every byte after the first must be a continuation byte, 0x80 to 0xBF.
    for (int i = 1; i < length; ++i) {
        if (source[i] < 0x80 || source[i] > 0xBF) {
            return false;
        }
    }
    const unsigned char first = source[0];
    // The second-byte limits refuse overlong three- and four-byte forms (E0, F0), encoded
    // surrogates (ED above 9F) and values above 0x10FFFF (F4 above 8F).
    if (length >= 2) {
        const unsigned char second = source[1];
        if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
            (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F)) {
            return false;
        }
    }
    // C0 and C1 could only start overlong two-byte forms, 0x80 to 0xBF are continuation bytes, and
    // anything above F4 lies beyond 0x10FFFF: C0 80 is refused.
    if ((first >= 0x80 && first <= 0xC1) || first > 0xF4) {
        return false;
    }
    // The first byte decides the length; a shorter or longer claim is not one sequence.
    return sequenceLength(first) == length;
}

bool isLegalUtf8Text(const unsigned char** source, const unsigned char* sourceEnd) {
    // On failure *source is left at the start of the bad or cut-off sequence; an empty range
    // counts as legal.
    while (*source < sourceEnd) {
        int length = sequenceLength(**source);
        if (length > sourceEnd - *source || !isLegalUtf8Sequence(*source, length)) {
            return false;
        }
        *source += length;
    }
    return true;
}

ConversionResult convertUtf8ToUtf16(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char16_t** targetStart, char16_t* targetEnd, ConversionFlags flags) {
    ConversionResult result = ConversionResult::OK;
    const unsigned char* source = *sourceStart;
    char16_t* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = 0;
        int length = 0;
        result = readUtf8(source, sourceEnd, &c, &length);
        if (result != ConversionResult::OK) {
            break;
        }
        // Checked after decoding but before advancing, so the stored source position is the first
        // character not written.
        if (target >= targetEnd) {
            result = ConversionResult::TARGET_EXHAUSTED;
            break;
        }
        if (c <= kMaxBmp || c > kMaxLegalUtf32) {
            if (isSurrogate(c) || c > kMaxLegalUtf32) {
                if (flags == ConversionFlags::STRICT) {
                    result = ConversionResult::SOURCE_ILLEGAL;
                    break;
                }
                *target++ = static_cast<char16_t>(kReplacementCharacter);
            } else {
                *target++ = static_cast<char16_t>(c);
            }
        } else {
            // A supplementary character needs both halves at once; with only one slot left,
            // nothing is written and the character stays unread. Example: U+1F600 minus 0x10000 is
            // 0xF600, giving 0xD83D and 0xDE00.
            if (targetEnd - target < 2) {
                result = ConversionResult::TARGET_EXHAUSTED;
                break;
            }
            c -= kHalfBase;
            *target++ = static_cast<char16_t>((c >> kHalfShift) + kHighSurrogateStart);
            *target++ = static_cast<char16_t>((c & kHalfMask) + kLowSurrogateStart);
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult convertUtf8ToUtf32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionFlags flags) {
    ConversionResult result = ConversionResult::OK;
    const unsigned char* source = *sourceStart;
    char32_t* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = 0;
        int length = 0;
        ConversionResult step = readUtf8(source, sourceEnd, &c, &length);
        if (step != ConversionResult::OK) {
            result = step;
            break;
        }
        if (target >= targetEnd) {
            result = ConversionResult::TARGET_EXHAUSTED;
            break;
        }
        if (c > kMaxLegalUtf32) {
            // Goes on after writing the replacement, but reports the input illegal.
            *target++ = kReplacementCharacter;
            result = ConversionResult::SOURCE_ILLEGAL;
        } else if (isSurrogate(c)) {
            if (flags == ConversionFlags::STRICT) {
                result = ConversionResult::SOURCE_ILLEGAL;
                break;
            }
            *target++ = kReplacementCharacter;
        } else {
            *target++ = c;
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult convertUtf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd,
                                    unsigned char** targetStart, unsigned char* targetEnd,
                                    ConversionFlags flags) {
    ConversionResult result = ConversionResult::OK;
    const char16_t* source = *sourceStart;
    unsigned char* target = *targetStart;
    while (source < sourceEnd) {
        const char16_t* characterStart = source;
        char32_t c = *source++;
        // A high surrogate at the very end gives SOURCE_EXHAUSTED with source put back on it, so
        // the caller can supply the low half and call again.
        if (c >= kHighSurrogateStart && c <= kHighSurrogateEnd) {
            if (source >= sourceEnd) {
                source = characterStart;
                result = ConversionResult::SOURCE_EXHAUSTED;
                break;
            }
            char32_t low = *source;
            // When unpaired in lenient mode, the high surrogate is encoded alone, and the unit
            // after it is read as the next character.
            if (low >= kLowSurrogateStart && low <= kLowSurrogateEnd) {
                c = ((c - kHighSurrogateStart) << kHalfShift) + (low - kLowSurrogateStart) + kHalfBase;
                ++source;
            } else if (flags == ConversionFlags::STRICT) {
                source = characterStart;
                result = ConversionResult::SOURCE_ILLEGAL;
                break;
            }
        } else if (flags == ConversionFlags::STRICT && c >= kLowSurrogateStart && c <= kLowSurrogateEnd) {
            source = characterStart;
            result = ConversionResult::SOURCE_ILLEGAL;
            break;
        }

        int bytes;
        unsigned char firstMark;
        if (c < 0x80) {
            bytes = 1;
            firstMark = 0x00;
        } else if (c < 0x800) {
            bytes = 2;
            firstMark = 0xC0;
        } else if (c < 0x10000) {
            bytes = 3;
            firstMark = 0xE0;
        } else if (c <= kMaxLegalUtf32) {
            bytes = 4;
            firstMark = 0xF0;
        } else {
            bytes = 3;
            firstMark = 0xE0;
            c = kReplacementCharacter;
        }
        // A character that does not fit whole is not started, and source goes back to it.
        if (targetEnd - target < bytes) {
            source = characterStart;
            result = ConversionResult::TARGET_EXHAUSTED;
            break;
        }
        // Fills the continuation bytes from the last one backwards, six bits each: 0x20AC gives
        // AC, then 82, and the remaining 0x02 | 0xE0 gives E2 as the first byte.
        for (int i = bytes - 1; i > 0; --i) {
            target[i] = static_cast<unsigned char>((c & 0x3F) | 0x80);
            c >>= 6;
        }
        target[0] = static_cast<unsigned char>(c | firstMark);
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

} // namespace lark
