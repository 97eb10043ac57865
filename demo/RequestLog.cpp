#include "RequestLog.h"

#include <cstdio>
#include <mutex>

namespace demo {

namespace {

std::mutex logMutex;

std::string cutMarker(size_t cut) {
    return "...[+" + std::to_string(cut) + " bytes]";
}

} // namespace

std::string RequestLog::printable(const std::string& text, size_t max) {
    const size_t shown = text.size() < max ? text.size() : max;
    std::string out;
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size()) {
        out += cutMarker(text.size() - shown);
    }
    return out;
}

void RequestLog::write(std::string line) {
    if (line.size() > kLineMax) {
        // The marker takes at most 32 bytes ("...[+" 20 digits " bytes]").
        const size_t kept = kLineMax - 32;
        const std::string marker = cutMarker(line.size() - kept);
        line.resize(kept);
        line += marker;
    }
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace demo
