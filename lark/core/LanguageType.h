#pragma once

#include <cstdint>

namespace lark {

/// The languages the application can ask for, by the two-letter code that
/// selects each.
enum class LanguageType : int32_t {
    ENGLISH = 0,     // "en"
    CHINESE = 1,     // "zh"
    FRENCH = 2,      // "fr"
    ITALIAN = 3,     // "it"
    GERMAN = 4,      // "de"
    SPANISH = 5,     // "es"
    DUTCH = 6,       // "nl"
    RUSSIAN = 7,     // "ru"
    KOREAN = 8,      // "ko"
    JAPANESE = 9,    // "ja"
    HUNGARIAN = 10,  // "hu"
    PORTUGUESE = 11, // "pt"
    ARABIC = 12,     // "ar"
    NORWEGIAN = 13,  // "nb"
    POLISH = 14,     // "pl"
    TURKISH = 15,    // "tr"
    UKRAINIAN = 16,  // "uk"
};

} // namespace lark
