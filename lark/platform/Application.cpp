/*
 * Records the one application object and answers its questions about the platform. Launching runs
 * the hook and then the director caller's loop. Language answers come from the environment: a
 * locale is chosen, its language part is cut off, and that part is mapped through a fixed code
 * table. Device idiom and URL opening go to the platform singletons.
 */
#include "platform/Application.h"

#include "platform/LKDevice.h"
#include "platform/LKDirectorCaller.h"
#include "platform/LKPlatformApplication.h"

#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

// Set by each constructor, so the most recently built application is the one recorded.
Application* g_application = nullptr;

// The codes in the order they are compared, each with its language.
struct LanguageCode {
    const char* code;
    LanguageType language;
};
constexpr LanguageCode kLanguageCodes[] = {
    {"zh", LanguageType::CHINESE},  {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},  {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
    {"nl", LanguageType::DUTCH},    {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
    {"ja", LanguageType::JAPANESE}, {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
    {"ar", LanguageType::ARABIC},   {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
    {"tr", LanguageType::TURKISH},  {"uk", LanguageType::UKRAINIAN},
};

// The preferred locale: the first entry of LANGUAGE (a list separated by
// ":"), or else the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string preferredLocale() {
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string first(list);
        // "fr:en" keeps "fr". A list such as ":en", or an empty value, leaves nothing and falls
        // through to the other variables.
        first = first.substr(0, first.find(':'));
        if (!first.empty()) {
            return first;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return "";
}

std::string preferredLanguage() {
    std::string language = Application::languageOfLocale(preferredLocale());
    // "C.UTF-8" reduces to "C", so it is treated as having no language, the same as an unset
    // environment.
    if (language.empty() || language == "C" || language == "POSIX") {
        return "en";
    }
    return language;
}

} // namespace

Application::Application() {
    g_application = this;
}

Application::~Application() {
    // Only cleared when this object is still the one recorded, so destroying an older object
    // leaves the newer record in place.
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance() {
    return g_application;
}

int Application::run() {
    if (applicationDidFinishLaunching()) {
        LKDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }
    return 0;
}

void Application::setAnimationInterval(double seconds) {
    LKDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
}

std::string Application::languageOfLocale(const std::string& locale) {
    // With none of the separators present, npos keeps the whole name. For example, "zh-Hans" gives
    // "zh" and "de" stays "de".
    return locale.substr(0, locale.find_first_of("_-.@"));
}

LanguageType Application::languageForCode(const std::string& code) {
    for (const LanguageCode& entry : kLanguageCodes) {
        // An exact, case-sensitive match, so "ZH" or "zho" falls through to English.
        if (code == entry.code) {
            return entry.language;
        }
    }
    return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
    static char code[3];
    const std::string language = preferredLanguage();
    // strncpy copies at most three bytes and the next line forces the terminator, so "zho" comes
    // out as "zh".
    std::strncpy(code, language.c_str(), sizeof(code));
    code[2] = '\0';
    return code;
}

LanguageType Application::getCurrentLanguage() {
    // This uses the full, uncut language, so a three-letter "zho" gives English here even though
    // the code above reports "zh".
    return languageForCode(preferredLanguage());
}

ApplicationProtocol::Platform Application::getTargetPlatform() {
    return LKDevice::currentDevice()->getUserInterfaceIdiom() == LKDevice::IdiomPad ? Platform::Pad
                                                                                    : Platform::Phone;
}

bool Application::openURL(const std::string& url) {
    return LKPlatformApplication::sharedApplication()->openURL(url);
}

} // namespace lark
