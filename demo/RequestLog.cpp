#include "RequestLog.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace demo {

namespace {

std::mutex logMutex;

// Whether `bytes` more fit on standard output under the process's file-size
// limit (`ulimit -f`), which holds for a file alone: a line that would pass
// it is lost whole rather than cut by the limit, and the first one lost is
// told on standard error. The signal the limit raises is ignored (main), so
// a write past it would only fail.
bool fitsUnderFileSizeLimit(size_t bytes) {
    static bool told = false;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    std::fflush(stdout);
    const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (at < 0 || static_cast<rlim_t>(at) + bytes <= limit.rlim_cur) {
        return true;
    }
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "demo city: the log is at the file-size limit (%llu bytes): its next lines are lost\n",
                     static_cast<unsigned long long>(limit.rlim_cur));
    }
    return false;
}

std::string cutMarker(size_t cut) {
    return "...[+" + std::to_string(cut) + " bytes]";
}

} // namespace

std::string RequestLog::printable(const std::string& text, size_t max) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = characterLength(text, at);
        // A byte that starts no character is shown alone.
        const size_t taken = length ? length : 1;
        if (at + taken > max) {
            break; // cut between characters
        }
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Controls, C0 and C1 (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F), as bytes.
        const bool control = c < 0x20 || c == 0x7F ||
                             (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (length == 0 || control) {
            for (size_t i = at; i < at + taken; ++i) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\x%02x", static_cast<unsigned char>(text[i]));
                out += escaped;
            }
        } else {
            out.append(text, at, taken);
        }
        at += taken;
    }
    if (at < text.size()) {
        out += cutMarker(text.size() - at);
    }
    return out;
}

size_t RequestLog::characterLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range by the lead byte (no overlong form, no
    // surrogate, nothing past U+10FFFF); every later byte is 0x80 to 0xBF.
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void RequestLog::write(std::string line) {
    if (line.size() > kLineMax) {
        // The marker takes at most 32 bytes ("...[+" 20 digits " bytes]").
        // Cut between characters: the line's fields are printable already,
        // so a byte 0x80 to 0xBF continues a character.
        size_t kept = kLineMax - 32;
        while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80) {
            --kept;
        }
        const std::string marker = cutMarker(line.size() - kept);
        line.resize(kept);
        line += marker;
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(logMutex);
    if (!fitsUnderFileSizeLimit(line.size())) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace demo
