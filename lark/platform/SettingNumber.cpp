#include "platform/SettingNumber.h"

#include <cstdlib>

namespace lark {

namespace {

// Moves `at` past the digits there; false when there are none.
bool skipDigits(const std::string& text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    return at > start;
}

} // namespace

bool SettingNumber::read(const std::string& text, float& value) {
    size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    if (!skipDigits(text, at)) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!skipDigits(text, at)) {
            return false;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        if (!skipDigits(text, at)) {
            return false;
        }
    }
    if (at != text.size()) {
        return false;
    }
    // What is left is what strtof reads whole; past a float's range it gives
    // infinity, and below it 0 (or the nearest float), as the reader promises.
    value = std::strtof(text.c_str(), nullptr);
    return true;
}

} // namespace lark
