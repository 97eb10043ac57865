#include "core/Log.h"

#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace lark {

namespace {
constexpr int kLogBufferSize = 16384;
// Room for the text, the line feed and the terminating zero.
constexpr int kLogTextLimit = kLogBufferSize - 3;

Console* logConsole = nullptr;

// Never destroyed: lines may still be logged while the process exits.
std::mutex& logConsoleMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
} // namespace

std::string shownInLog(std::string text) {
    if (text.size() > kShownInLogLimit) {
        const size_t whole = text.size();
        // Back to the first byte of a UTF-8 character (at most three
        // continuation bytes), never into one.
        size_t cut = kShownInLogLimit;
        while (cut > kShownInLogLimit - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.resize(cut);
        text += " ... (" + std::to_string(whole) + " bytes in all)";
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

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
    std::lock_guard<std::mutex> lock(logConsoleMutex());
    if (logConsole) {
        logConsole->log(buffer);
    }
}

void setLogConsole(Console* console) {
    std::lock_guard<std::mutex> lock(logConsoleMutex());
    logConsole = console;
}

void releaseLogConsole(Console* console) {
    std::lock_guard<std::mutex> lock(logConsoleMutex());
    if (logConsole == console) {
        logConsole = nullptr;
    }
}

} // namespace lark
