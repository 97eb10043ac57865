#include "app/ScreenSettings.h"

#include "core/Log.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKScreen.h"

#include <cstdio>
#include <cstdlib>

namespace {

using lark::LKScreen;

// A refused size gives the default one: at any scale the engine takes, and
// the screens laid out on it without a bar.
static_assert(LKScreen::kDefaultWidth <= LKScreen::kDefaultHeight &&
                  LKScreen::kDefaultHeight * LKScreen::kMaxScale <= LKScreen::kMaxPixelsPerSide,
              "the default screen fits every scale");
static_assert(LKScreen::kDefaultWidth >= ScreenSettings::kMinWidth &&
                  LKScreen::kDefaultHeight >= LKScreen::kDefaultWidth * ScreenSettings::kMinHeightPerWidth,
              "the screens are laid out on the default screen");

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A setting as the log quotes it: its value when it is set, otherwise what
// the engine took (set by a program rather than by the environment).
std::string quoted(const char* name, const std::string& taken) {
    const char* value = std::getenv(name);
    return value ? lark::shownInLog(value) : taken;
}

std::string tooSquat() {
    return "squatter than 2:3: the screens need a height of " + number(ScreenSettings::kMinHeightPerWidth) +
           " times the width";
}

} // namespace

std::string ScreenSettings::unusable(const lark::Size& size) {
    if (!(size.width >= kMinWidth)) {
        return "it is narrower than " + number(kMinWidth) + " points";
    }
    if (!(size.width <= size.height)) {
        return "it is wider than tall: the screens are laid out upright";
    }
    if (size.height < size.width * kMinHeightPerWidth) {
        return "it is " + tooSquat();
    }
    return "";
}

void ScreenSettings::apply() {
    LKScreen* screen = LKScreen::mainScreen();
    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();

    lark::Size size = screen->getBounds().size;
    const std::string why = unusable(size);
    if (!why.empty()) {
        size = lark::Size(LKScreen::kDefaultWidth, LKScreen::kDefaultHeight);
        lark::log("LARK_SCREEN_SIZE \"%s\" is refused (%s); using %gx%g",
                  quoted("LARK_SCREEN_SIZE", number(screen->getBounds().size.width) + "x" +
                                                 number(screen->getBounds().size.height))
                      .c_str(),
                  why.c_str(), size.width, size.height);
        screen->setSize(size.width, size.height);
    }

    // The window leaves the bar at the screen's top, and the screens keep
    // its height free again at their foot (XMain::getStatusBarHeight): their
    // lists and pictures have what lies between.
    const float bar = platform->getStatusBarHeight();
    const float between = size.height - 2 * bar;
    if (bar > 0 && !unusable(lark::Size(size.width, between)).empty()) {
        lark::log("LARK_STATUS_BAR_HEIGHT \"%s\" is refused with LARK_SCREEN_SIZE %gx%g (the screens keep "
                  "%g points free below it and at their foot, and the %g points between are %s); using 0",
                  quoted("LARK_STATUS_BAR_HEIGHT", number(bar)).c_str(), size.width, size.height, bar,
                  between, tooSquat().c_str());
        platform->setStatusBarHeight(0);
    }
}
