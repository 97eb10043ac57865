/*
 * Carries out the device calls on the desktop through one instance that is made once and never
 * freed. A phone call is turned into a percent-escaped tel address and only logged. Toasts go to
 * OMGToast. The status bar's height is read from the main screen.
 */
#include "device/SystemCallLinux.h"

#include "device/OMGToast.h"

#include "core/Log.h"
#include "platform/LKScreen.h"

#include <cctype>

SystemCallLinux* SystemCallLinux::getInstance() {
    static SystemCallLinux* const instance = new SystemCallLinux();
    return instance;
}

std::string SystemCallLinux::telephoneAddress(const std::string& number) {
    static const char digits[] = "0123456789ABCDEF";
    std::string address = "tel://";
    // Each byte outside letters, digits and the listed marks becomes %XX, high nibble first, so a
    // space (0x20) becomes %20.
    for (unsigned char c : number) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '*' ||
            c == '#') {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += digits[c >> 4];
            address += digits[c & 15];
        }
    }
    return address;
}

void SystemCallLinux::callPhone(const std::string& number) {
    lark::log("SystemCall: no telephone here; not calling %s",
              lark::shownInLog(telephoneAddress(number)).c_str());
}

void SystemCallLinux::showToast(const std::string& text) {
    OMGToast::showWithText(text, kToastDuration);
}

float SystemCallLinux::getStatusBarHeight() const {
    const lark::LKScreen* screen = lark::LKScreen::mainScreen();
    // With a frame top of 20 points at scale 2, this gives 40 pixels.
    return screen->getScale() * screen->getApplicationFrame().origin.y;
}

void showToast(const std::string& text) {
    SystemCallLinux::getInstance()->showToast(text);
}
