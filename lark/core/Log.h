#pragma once

#include <string>

namespace lark {

class Console;

/// The engine's log call: formats into a 16384-byte buffer (at most 16380
/// characters are kept), appends a line feed, writes the line to standard
/// output and hands it to the director's console. Any thread; it never
/// creates the director.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Outside text (an argument, a setting's value, a server's words) as a log
/// line quotes it: on one line, each control byte shown as '?', and a text
/// longer than kShownInLogLimit bytes cut between two characters after at
/// most that many, followed by " ... (N bytes in all)".
std::string shownInLog(std::string text);
constexpr size_t kShownInLogLimit = 200;

/// The console log lines are handed to: the director's, set when the
/// director makes it and cleared before it goes, so that a line logged on
/// another thread never reaches a console that is gone (null: none).
void setLogConsole(Console* console);
/// Clears the console log lines are handed to when it is `console`: a
/// director that goes after another was made leaves the new one's in place.
void releaseLogConsole(Console* console);

} // namespace lark
