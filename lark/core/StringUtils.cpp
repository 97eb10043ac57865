/*
 * Text helpers: printf-style formatting, bounded number parsing, power-of-two rounding, UTF-8,
 * UTF-16 and UTF-32 conversion over the strict ConvertUtf routines, and tests of single UTF-16
 * units for spaces and CJK blocks. The conversions size their output for the worst case up front,
 * call the converter once, and then shrink the result or stop it at the first zero unit.
 */
#include "core/StringUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lark {

const std::string emptyText;

namespace {
constexpr size_t kFormatBufferSize = 102400;
constexpr size_t kNumberBufferSize = 256;
// Characters kept after the decimal point when reading a number.
constexpr size_t kFractionCharacters = 7;
} // namespace

std::string formatString(const char* format, ...) {
    // The 102400-byte buffer comes from the heap rather than the stack; when it cannot be had, the
    // result is empty.
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (!buffer) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    // A negative count is an encoding error; a result longer than the buffer is kept cut short,
    // since vsnprintf terminates it within the buffer.
    std::string result = written < 0 ? std::string() : std::string(buffer);
    free(buffer);
    return result;
}

double textToDouble(const char* text) {
    if (!text) {
        return 0.0;
    }
    char buffer[kNumberBufferSize] = {};
    // Stops at the text's terminating NUL; a longer text is cut to 255
    // characters so the buffer always stays terminated.
    for (size_t i = 0; i < kNumberBufferSize - 1 && text[i] != '\0'; ++i) {
        buffer[i] = text[i];
    }
    const char* point = strchr(buffer, '.');
    if (point) {
        // Example: in "3.14159265358" the point is at index 1, so cut is 9 and "3.1415926" is
        // kept, seven characters after the point.
        size_t cut = static_cast<size_t>(point - buffer) + kFractionCharacters + 1;
        // A cut past the buffer means the text ends before seven fraction characters, so nothing
        // needs cutting.
        if (cut <= kNumberBufferSize - 1) {
            buffer[cut] = '\0';
        }
    }
    return atof(buffer);
}

int nextPowerOfTwo(int x) {
    // Above 2^30 the next power, 2^31, would not fit in an int.
    if (x <= 0 || x > (1 << 30)) {
        return 0;
    }
    // Subtracting one first keeps exact powers unchanged; the shifts copy the highest set bit into
    // every lower bit. Example: 5 gives v = 4, smeared to 7, answer 8; 8 gives 7, answer 8.
    uint32_t v = static_cast<uint32_t>(x) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

bool utfConvert(int unitWidth, const std::string& utf8, void** outputCursor, size_t* stopPosition) {
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = begin + utf8.size();
    const unsigned char* source = begin;
    // Every UTF-8 byte yields at most one unit of any width.
    const size_t room = utf8.size();
    ConversionResult result = ConversionResult::OK;
    switch (unitWidth) {
    case 1: {
        if (!isLegalUtf8Text(&source, end)) {
            result = ConversionResult::SOURCE_ILLEGAL;
            break;
        }
        auto* target = static_cast<unsigned char*>(*outputCursor);
        // Width 1 only validates; the bytes are then copied whole, so the output equals the input.
        if (room > 0) {
            memcpy(target, begin, room);
        }
        *outputCursor = target + room;
        break;
    }
    case 2: {
        auto* target = static_cast<char16_t*>(*outputCursor);
        result = convertUtf8ToUtf16(&source, end, &target, target + room, ConversionFlags::STRICT);
        // On failure the cursor stays where it was, and source tells how far the converter got,
        // for stopPosition.
        if (result == ConversionResult::OK) {
            *outputCursor = target;
        }
        break;
    }
    case 4: {
        auto* target = static_cast<char32_t*>(*outputCursor);
        result = convertUtf8ToUtf32(&source, end, &target, target + room, ConversionFlags::STRICT);
        if (result == ConversionResult::OK) {
            *outputCursor = target;
        }
        break;
    }
    default:
        // Any other width fails, with the stop position at the start of the text.
        result = ConversionResult::SOURCE_ILLEGAL;
        break;
    }
    if (result != ConversionResult::OK) {
        if (stopPosition) {
            *stopPosition = static_cast<size_t>(source - begin);
        }
        return false;
    }
    return true;
}

bool utf8ToUtf16(const std::string& utf8, std::u16string& outUtf16) {
    if (utf8.empty()) {
        outUtf16.clear();
        return true;
    }
    // One unit per byte plus one more, all zero-filled, so the written units are always followed
    // by a terminator.
    std::vector<char16_t> buffer(utf8.size() + 1, u'\0');
    void* cursor = buffer.data();
    if (!utfConvert(2, utf8, &cursor, nullptr)) {
        return false;
    }
    // Up to the first zero unit: a U+0000 in the text ends the result.
    outUtf16.assign(buffer.data());
    return true;
}

bool utf16ToUtf8(const std::u16string& utf16, std::string& outUtf8) {
    if (utf16.empty()) {
        outUtf8.clear();
        return true;
    }
    std::u16string swapped;
    const std::u16string* source = &utf16;
    // A leading 0xFFFE marks swapped bytes: the copy swaps every unit, after which its first unit
    // reads 0xFEFF and is skipped below.
    if (utf16[0] == 0xFFFE) {
        swapped = utf16;
        for (char16_t& unit : swapped) {
            unit = static_cast<char16_t>(((unit & 0xFF) << 8) | (unit >> 8));
        }
        source = &swapped;
    }
    const char16_t* begin = source->data();
    const char16_t* end = begin + source->size();
    if (*begin == 0xFEFF) {
        ++begin;
    }
    // Four bytes per UTF-16 unit plus one spare leave room for any output; the string is shrunk
    // afterwards to what was written.
    outUtf8.resize(utf16.size() * 4 + 1);
    auto* targetBegin = reinterpret_cast<unsigned char*>(&outUtf8[0]);
    unsigned char* target = targetBegin;
    ConversionResult result =
        convertUtf16ToUtf8(&begin, end, &target, targetBegin + outUtf8.size(), ConversionFlags::STRICT);
    if (result != ConversionResult::OK) {
        outUtf8.clear();
        return false;
    }
    outUtf8.resize(static_cast<size_t>(target - targetBegin));
    return true;
}

bool isUnicodeSpace(char16_t c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isCjkUnicode(char16_t c) {
    return (c >= 0x4E00 && c <= 0x9FBF) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x30FF) ||
           (c >= 0x3100 && c <= 0x31BF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0x31C0 && c <= 0x4DFF);
}

// Example: for {'a', ' ', ' '} and ' ', the scan from the end stops at index 0.
int utf16LastIndexNotEqual(const std::vector<char16_t>& text, char16_t c) {
    for (size_t i = text.size(); i > 0; --i) {
        if (text[i - 1] != c) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

void trimTrailingUnicodeSpaces(std::vector<char16_t>& text) {
    size_t keep = text.size();
    // Walks back over spaces only; a text made only of spaces becomes empty.
    while (keep > 0 && isUnicodeSpace(text[keep - 1])) {
        --keep;
    }
    text.erase(text.begin() + static_cast<std::ptrdiff_t>(keep), text.end());
}

} // namespace lark
