#include "core/StringUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lark {

namespace {
constexpr size_t kFormatBufferSize = 102400;
constexpr size_t kNumberBufferSize = 256;
// Characters kept after the decimal point when reading a number.
constexpr size_t kFractionCharacters = 7;
} // namespace

std::string formatString(const char* format, ...) {
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (!buffer) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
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
        size_t cut = static_cast<size_t>(point - buffer) + kFractionCharacters + 1;
        if (cut <= kNumberBufferSize - 1) {
            buffer[cut] = '\0';
        }
    }
    return atof(buffer);
}

int nextPowerOfTwo(int x) {
    if (x <= 0 || x > (1 << 30)) {
        return 0;
    }
    uint32_t v = static_cast<uint32_t>(x) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

} // namespace lark
