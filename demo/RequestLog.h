#pragma once

#include <cstddef>
#include <string>

namespace demo {

/// The server's log on standard output: one line per event, written whole
/// even when several threads log at once, and never longer than kLineMax.
class RequestLog {
public:
    /// The most bytes of one field (a path, a header) shown before it is cut.
    static constexpr size_t kFieldMax = 256;
    /// The longest line written; a longer one is cut with a marker.
    static constexpr size_t kLineMax = 4096;

    /// The text as the log shows it: well-formed UTF-8 as it is, and every
    /// other byte as \xNN: control characters (C0, DEL and C1, so that one
    /// event stays one line and no terminal takes a command from it) and
    /// bytes that are not UTF-8. Cut between characters, within `max` bytes
    /// of the text, with a "...[+N bytes]" marker.
    static std::string printable(const std::string& text, size_t max = kFieldMax);
    /// The length of the well-formed UTF-8 character at `at` (1 to 4), or 0
    /// for a byte that starts none (overlong forms, surrogates and code
    /// points past U+10FFFF included).
    static size_t characterLength(const std::string& text, size_t at);
    /// Writes one line (cut to kLineMax, between characters) and flushes it.
    /// Past the process's file-size limit the line is lost.
    static void write(std::string line);
};

} // namespace demo
