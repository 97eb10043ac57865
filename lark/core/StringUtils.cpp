#include "core/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace lark {

namespace {
constexpr size_t kFormatBufferSize = 102400;
}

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

} // namespace lark
