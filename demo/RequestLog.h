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

    /// The text with control characters shown as \xNN (so that one event
    /// stays one line), cut after `max` bytes with a "...[+N bytes]" marker.
    static std::string printable(const std::string& text, size_t max = kFieldMax);
    /// Writes one line (cut to kLineMax) and flushes it.
    static void write(std::string line);
};

} // namespace demo
