#include "core/Console.h"

namespace lark {

Console::Console() = default;

Console::~Console() = default;

void Console::log(const char* line) {
    if (!_sendDebugMessages || !line) {
        return;
    }
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    _debugMessages.emplace_back(line);
}

std::vector<std::string> Console::takeDebugMessages() {
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    std::vector<std::string> lines;
    lines.swap(_debugMessages);
    return lines;
}

} // namespace lark
