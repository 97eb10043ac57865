/*
 * Reads the deployment settings from the environment once, into a single never-freed instance that
 * get() builds on first call. Addresses lose their trailing slashes. The city and both keys fall
 * back to their defaults unless each is one blank-free token. The centre goes through
 * cityCentreFrom, which uses parseCoordinate and parseDegrees to accept only two plain decimal
 * numbers within range.
 */
#include "device/AppSettings.h"

#include "core/Log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the fallback.
    return value && *value ? std::string(value) : std::string(fallback);
}

std::string withoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

// Texts that go into a request line or a header: no blanks or control characters.
bool isPlainToken(const std::string& text) {
    for (unsigned char c : text) {
        // Space, control bytes and DEL are refused; bytes above 0x7F pass.
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One number in degrees, blanks around it allowed, nothing else.
bool parseDegrees(const std::string& text, double& degrees) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    // Blank-only text is refused here, before strtod sees it.
    if (start == text.size()) {
        return false;
    }
    // Starting after the blanks means any other leading whitespace, which strtod would skip, falls
    // inside the character check below and is refused.
    const std::string number = text.substr(start);
    const char* begin = number.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // ERANGE refuses both overflow ("1e999") and underflow ("1e-400"); isfinite catches the
    // infinities strtod can spell out.
    if (end == begin || errno == ERANGE || !std::isfinite(value)) {
        return false;
    }
    // Decimal notation only: no hexadecimal, no "inf" or "nan" spelled out.
    for (const char* c = begin; c != end; ++c) {
        // "0x1p3" fails on 'x', and "inf" or "nan" fail on their letters, even though strtod read
        // them.
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '+' || *c == 'e' || *c == 'E')) {
            return false;
        }
    }
    while (*end && isBlank(*end)) {
        ++end;
    }
    // Only blanks may follow the number, so "31.2 km" is refused.
    if (*end != '\0') {
        return false;
    }
    degrees = value;
    return true;
}

} // namespace

bool AppSettings::parseCoordinate(const std::string& text, Coordinate& centre) {
    const size_t comma = text.find(',');
    // The split is at the first comma, so "1,2,3" hands "2,3" to parseDegrees, which refuses it.
    // An embedded NUL is refused because parseDegrees reads through c_str() and would stop there.
    if (comma == std::string::npos || text.find('\0') != std::string::npos) {
        return false;
    }
    double latitude = 0;
    double longitude = 0;
    if (!parseDegrees(text.substr(0, comma), latitude) || !parseDegrees(text.substr(comma + 1), longitude)) {
        return false;
    }
    // The range is checked only after both numbers parse, and centre is written last. So "91,0"
    // leaves centre as it was.
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) {
        return false;
    }
    centre.latitude = latitude;
    centre.longitude = longitude;
    return true;
}

const AppSettings& AppSettings::get() {
    // The function-local static makes the first construction happen once, even if threads race to
    // call get().
    static const AppSettings* const settings = new AppSettings();
    return *settings;
}

AppSettings::AppSettings()
    : _cameraServer(withoutTrailingSlash(setting("VALLORIN_CAMERA_SERVER", kDefaultServer))),
      _weatherServer(withoutTrailingSlash(setting("VALLORIN_WEATHER_SERVER", kDefaultServer))),
      _city(setting("VALLORIN_CITY", kDefaultCity)),
      _weatherKey(setting("VALLORIN_WEATHER_KEY", kDefaultWeatherKey)),
      _mapKey(setting("VALLORIN_MAP_KEY", kDefaultMapKey)) {
    // Each value is checked after it is read. A refused one, such as a city with a space in it, is
    // replaced by its default with one log line.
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
    _cityCentre = cityCentreFrom(std::getenv("VALLORIN_CITY_CENTRE"));
}

AppSettings::Coordinate AppSettings::cityCentreFrom(const char* value) {
    Coordinate centre{kDefaultCityLatitude, kDefaultCityLongitude};
    // On refusal parseCoordinate leaves centre at the default, so every path returns a usable
    // coordinate, and only the refusal logs.
    if (!value || !*value || parseCoordinate(value, centre)) {
        return centre;
    }
    lark::log("VALLORIN_CITY_CENTRE \"%s\" is not a latitude,longitude in degrees; using %.4f,%.4f",
              lark::shownInLog(value).c_str(), kDefaultCityLatitude, kDefaultCityLongitude);
    return centre;
}
