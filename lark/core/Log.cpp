#include "core/Log.h"

#include "core/Console.h"
#include "core/Director.h"

#include <cstdarg>
#include <cstdio>

namespace lark {

namespace {
constexpr int kLogBufferSize = 16384;
// Room for the text, the line feed and the terminating zero.
constexpr int kLogTextLimit = kLogBufferSize - 3;
} // namespace

void log(const char* format, ...) {
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, kLogTextLimit, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        written = 0;
    } else if (written > kLogTextLimit - 1) {
        written = kLogTextLimit - 1;
    }
    buffer[written] = '\n';
    buffer[written + 1] = '\0';
    fputs(buffer, stdout);
    fflush(stdout);
    // The console keeps the line for its clients while its "debugmsg" switch is on.
    if (Director* director = Director::getInstance()) {
        if (Console* console = director->getConsole()) {
            console->log(buffer);
        }
    }
}

} // namespace lark
