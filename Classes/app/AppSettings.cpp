/*
 * Reads the servers, the city and the two keys from the environment once, falling back to built-in
 * defaults. A city or key with blanks or control characters is replaced by its default, and the
 * replacement is logged.
 */
#include "app/AppSettings.h"

#include "core/Log.h"

#include <cstdlib>

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the fallback.
    return value && *value ? std::string(value) : std::string(fallback);
}

std::string withoutTrailingSlash(std::string address) {
    // Every trailing slash goes: "host/api//" becomes "host/api".
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

// Texts that go into a request line or a header: no blanks or control characters.
bool isPlainToken(const std::string& text) {
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass, so UTF-8 letters are allowed; an empty text is refused after
        // the loop.
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

const AppSettings& AppSettings::get() {
    // Made on the first call and never deleted, so it stays for the whole process.
    static const AppSettings* const settings = new AppSettings();
    return *settings;
}

AppSettings::AppSettings()
    : _cameraServer(withoutTrailingSlash(setting("VALLORIN_CAMERA_SERVER", kDefaultServer))),
      _weatherServer(withoutTrailingSlash(setting("VALLORIN_WEATHER_SERVER", kDefaultServer))),
      _city(setting("VALLORIN_CITY", kDefaultCity)),
      _weatherKey(setting("VALLORIN_WEATHER_KEY", kDefaultWeatherKey)),
      _mapKey(setting("VALLORIN_MAP_KEY", kDefaultMapKey)) {
    if (!isPlainToken(_city)) {
        lark::log("VALLORIN_CITY holds blanks or control characters; using \"%s\"", kDefaultCity);
        _city = kDefaultCity;
    }
    if (!isPlainToken(_weatherKey)) {
        // The key itself is never written to the log.
        lark::log("VALLORIN_WEATHER_KEY holds blanks or control characters; using the default key");
        _weatherKey = kDefaultWeatherKey;
    }
    if (!isPlainToken(_mapKey)) {
        lark::log("VALLORIN_MAP_KEY holds blanks or control characters; using the default key");
        _mapKey = kDefaultMapKey;
    }
}
