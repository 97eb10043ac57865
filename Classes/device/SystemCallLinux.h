#pragma once

#include "device/SystemCall.h"

#include <string>

/// The device calls on the desktop: toasts over the key window, the status
/// bar's height (a setting here) and a telephone call that is only logged.
class SystemCallLinux : public SystemCall {
public:
    static constexpr double kToastDuration = 1.0;

    /// Made on first use, never destroyed.
    static SystemCallLinux* getInstance();

    /// Logs the "tel://" address it would open; the desktop has no telephone.
    void callPhone(const std::string& number) override;
    /// A toast of kToastDuration seconds, centred.
    void showToast(const std::string& text);
    /// The status bar's height in pixels: the screen's scale times the top of
    /// the application frame (0 when there is no status bar).
    float getStatusBarHeight() const;

    /// The "tel://" address of a number, percent-escaped as UTF-8.
    static std::string telephoneAddress(const std::string& number);

private:
    SystemCallLinux() = default;
};

/// Shows a short message to the user (SystemCallLinux::showToast).
void showToast(const std::string& text);
