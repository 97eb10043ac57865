#pragma once

namespace lark {

/// The engine's log call: formats into a 16384-byte buffer (at most 16380
/// characters are kept), appends a line feed, writes the line to standard
/// output and hands it to the director's console.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace lark
