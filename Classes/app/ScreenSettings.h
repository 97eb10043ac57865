#pragma once

#include "core/Size.h"

#include <string>

/// What the screens can be laid out on. The engine takes any screen it can
/// draw from LARK_SCREEN_SIZE and LARK_SCREEN_SCALE, and any status bar from
/// 0 to 200 points from LARK_STATUS_BAR_HEIGHT, which the window leaves at
/// the screen's top. The screens are laid out upright below the bar, keeping
/// its height free at their foot too, and need what lies between at least
/// kMinWidth wide and kMinHeightPerWidth times as tall as wide.
class ScreenSettings {
public:
    /// At least this many points wide, as the narrowest phones are (the
    /// screens' pictures, text and touch targets shrink with the width).
    static constexpr float kMinWidth = 320.0f;
    /// The height at least this many times the width: upright, and no
    /// squatter than the 320 × 480 phone. On squatter screens the main
    /// screen's list has little or no room under its map and its dialogs
    /// run off the bottom (on a square their question is under the map).
    static constexpr float kMinHeightPerWidth = 1.5f;

    /// Why the screens cannot be laid out on an area of `size` points ("it
    /// is wider than tall: ..."); empty when they can.
    static std::string unusable(const lark::Size& size);

    /// Before the window is made: judges the main screen and the status bar
    /// that the engine took from the settings, and replaces what the screens
    /// cannot be laid out on, each with one log line that names the
    /// setting(s), says why and what is used instead. A size they cannot use
    /// even without a bar gives the engine's default size, at the scale the
    /// engine took; then a bar that leaves too little below it gives 0.
    static void apply();
};
