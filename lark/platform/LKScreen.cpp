/*
 * Holds the main screen's bounds in points and its scale, taking both from environment settings
 * when the screen is first asked for and checking them against the engine's drawing limits. The
 * constructor reads the size first and then the scale against that size. Each reader falls back to
 * the default and logs why when a value does not parse or unusable() refuses it. The application
 * frame is the bounds less the status bar height that the platform application reports.
 */
#include "platform/LKScreen.h"

#include "core/Log.h"
#include "platform/LKPlatformApplication.h"
#include "platform/SettingNumber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lark {

namespace {

// %g gives the shortest form for the log lines, so 4096 prints as "4096" and 1 as "1".
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

} // namespace

LKScreen* LKScreen::mainScreen() {
    static LKScreen* const screen = new LKScreen();
    return screen;
}

LKScreen::LKScreen() : _bounds(0, 0, kDefaultWidth, kDefaultHeight) {
    // The size is read first because the scale is checked against it: a scale that would push this
    // size past the pixel limit falls back to 1.
    const Size size = sizeFrom(std::getenv("LARK_SCREEN_SIZE"));
    setSize(size.width, size.height);
    setScale(scaleFrom(std::getenv("LARK_SCREEN_SCALE"), size));
}

std::string LKScreen::unusable(const Size& size, float scale) {
    // The ranges are negated so that a NaN scale or side is refused too, since every comparison
    // with NaN is false.
    if (!(scale >= kMinScale && scale <= kMaxScale)) {
        return "the scale is not from " + number(kMinScale) + " to " + number(kMaxScale);
    }
    if (!(size.width > 0 && size.height > 0)) {
        return "a side is 0 points or less";
    }
    // Example: 1080 × 1920 points at scale 3 makes the long side 5760 pixels, which is over 4096,
    // so the setting is refused.
    if (size.width * scale > kMaxPixelsPerSide || size.height * scale > kMaxPixelsPerSide) {
        return "a side is over " + number(kMaxPixelsPerSide) + " pixels";
    }
    return "";
}

Size LKScreen::sizeFrom(const char* value) {
    const Size fallback(kDefaultWidth, kDefaultHeight);
    if (!value || !*value) {
        return fallback;
    }
    Size size;
    const std::string text = value;
    // The value is split at the first 'x': "375x667" reads "375" and "667". A value with no 'x',
    // or a side that does not read as a number, falls back.
    const size_t times = text.find('x');
    if (times == std::string::npos || !SettingNumber::read(text.substr(0, times), size.width) ||
        !SettingNumber::read(text.substr(times + 1), size.height)) {
        log("LARK_SCREEN_SIZE \"%s\" is not WIDTHxHEIGHT in points; using %gx%g", shownInLog(value).c_str(),
            kDefaultWidth, kDefaultHeight);
        return fallback;
    }
    const std::string why = unusable(size, kDefaultScale);
    if (!why.empty()) {
        log("LARK_SCREEN_SIZE \"%s\" is refused (%s); using %gx%g", shownInLog(value).c_str(), why.c_str(),
            kDefaultWidth, kDefaultHeight);
        return fallback;
    }
    return size;
}

float LKScreen::scaleFrom(const char* value, const Size& size) {
    if (!value || !*value) {
        return kDefaultScale;
    }
    float scale = 0;
    if (!SettingNumber::read(value, scale)) {
        log("LARK_SCREEN_SCALE \"%s\" is not a number; using %g", shownInLog(value).c_str(), kDefaultScale);
        return kDefaultScale;
    }
    const std::string why = unusable(size, scale);
    if (!why.empty()) {
        log("LARK_SCREEN_SCALE \"%s\" is refused for the %gx%g point screen (%s); using %g",
            shownInLog(value).c_str(), size.width, size.height, why.c_str(), kDefaultScale);
        return kDefaultScale;
    }
    return scale;
}

float LKScreen::statusBarHeightFrom(const char* value) {
    if (!value || !*value) {
        return 0.0f;
    }
    float height = 0;
    if (!SettingNumber::read(value, height)) {
        log("LARK_STATUS_BAR_HEIGHT \"%s\" is not a number; using 0", shownInLog(value).c_str());
        return 0.0f;
    }
    if (!(height >= 0.0f && height <= kMaxStatusBarHeight)) {
        log("LARK_STATUS_BAR_HEIGHT \"%s\" is refused (the height is not from 0 to %g); using 0",
            shownInLog(value).c_str(), kMaxStatusBarHeight);
        return 0.0f;
    }
    return height;
}

void LKScreen::setSize(float width, float height) {
    _bounds = Rect(0, 0, width, height);
}

void LKScreen::setScale(float scale) {
    // A zero, negative or NaN scale leaves the scale as it was.
    if (scale > 0.0f) {
        _scale = scale;
    }
}

Rect LKScreen::getApplicationFrame() const {
    const float statusBar = LKPlatformApplication::sharedApplication()->getStatusBarHeight();
    return Rect(0, statusBar, _bounds.size.width, _bounds.size.height - statusBar);
}

} // namespace lark
