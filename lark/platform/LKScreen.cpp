#include "platform/LKScreen.h"

#include "core/Log.h"
#include "platform/LKPlatformApplication.h"

#include <cstdio>
#include <cstdlib>

namespace lark {

namespace {
constexpr float kDefaultWidth = 320.0f;
constexpr float kDefaultHeight = 568.0f;
// Sides beyond this many points are refused as settings.
constexpr float kMaxSide = 16384.0f;
} // namespace

LKScreen* LKScreen::mainScreen() {
    static LKScreen* const screen = new LKScreen();
    return screen;
}

LKScreen::LKScreen() : _bounds(0, 0, kDefaultWidth, kDefaultHeight) {
    if (const char* size = std::getenv("LARK_SCREEN_SIZE")) {
        float width = 0;
        float height = 0;
        char tail = 0;
        if (std::sscanf(size, "%fx%f%c", &width, &height, &tail) == 2 && width >= 1 && height >= 1 &&
            width <= kMaxSide && height <= kMaxSide) {
            setSize(width, height);
        } else {
            log("LKScreen: LARK_SCREEN_SIZE \"%s\" is not WIDTHxHEIGHT; using %gx%g", size, kDefaultWidth,
                kDefaultHeight);
        }
    }
    if (const char* scale = std::getenv("LARK_SCREEN_SCALE")) {
        char* end = nullptr;
        const float value = std::strtof(scale, &end);
        if (end != scale && *end == '\0' && value >= 1.0f && value <= 4.0f) {
            setScale(value);
        } else {
            log("LKScreen: LARK_SCREEN_SCALE \"%s\" is not a scale from 1 to 4; using 1", scale);
        }
    }
}

void LKScreen::setSize(float width, float height) {
    _bounds = Rect(0, 0, width, height);
}

void LKScreen::setScale(float scale) {
    if (scale > 0.0f) {
        _scale = scale;
    }
}

Rect LKScreen::getApplicationFrame() const {
    const float statusBar = LKPlatformApplication::sharedApplication()->getStatusBarHeight();
    return Rect(0, statusBar, _bounds.size.width, _bounds.size.height - statusBar);
}

} // namespace lark
