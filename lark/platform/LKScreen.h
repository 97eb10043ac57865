#pragma once

#include "core/Rect.h"
#include "core/Size.h"

#include <string>

namespace lark {

/// The main screen the application's window stands for. Its size in points
/// and its scale (pixels per point) are settings: the environment variables
/// LARK_SCREEN_SIZE ("WIDTHxHEIGHT" in points) and LARK_SCREEN_SCALE, read
/// when the screen is first asked for; 320 × 568 points at scale 1 otherwise.
///
/// The engine refuses only what it cannot draw (`unusable`): any positive
/// size, upright or not, within the pixel limit. What a program can lay out
/// on it is the program's own rule, applied after the engine's (the setters
/// change the screen). A value that is not a size or a scale, or that the
/// engine refuses, is logged once, naming the setting and what is used
/// instead, and the default is used. The status bar's height
/// (LARK_STATUS_BAR_HEIGHT, which the platform's application reads) is read
/// here too: the three settings' numbers are read by SettingNumber, and their
/// lines have one form (`NAME "value" is not a number; using X`, `NAME
/// "value" is refused (why); using X`).
class LKScreen {
public:
    static constexpr float kDefaultWidth = 320.0f;
    static constexpr float kDefaultHeight = 568.0f;
    static constexpr float kDefaultScale = 1.0f;

    // The screens the settings may give.
    /// No side over this many pixels (points × scale): more than any phone's
    /// panel has, and the largest texture every GL ES 2 phone holds (the
    /// overlays that cover the whole screen are textures of its size).
    static constexpr float kMaxPixelsPerSide = 4096.0f;
    /// Pixels per point, as phones have them.
    static constexpr float kMinScale = 1.0f;
    static constexpr float kMaxScale = 4.0f;
    /// The tallest status bar the setting gives, in points.
    static constexpr float kMaxStatusBarHeight = 200.0f;

    static LKScreen* mainScreen();

    /// Why a screen of `size` points at `scale` is refused as a setting ("a
    /// side is over 4096 pixels"); empty when the engine can draw it.
    static std::string unusable(const Size& size, float scale);
    /// The size a LARK_SCREEN_SIZE value gives at scale 1: unset or empty,
    /// the default; a value that is not "WIDTHxHEIGHT" or that `unusable`
    /// refuses, the default and one log line.
    static Size sizeFrom(const char* value);
    /// The scale a LARK_SCREEN_SCALE value gives to a screen of `size`
    /// points: unset or empty, the default; a value that is not a number or
    /// that `unusable` refuses with that size, the default and one log line.
    static float scaleFrom(const char* value, const Size& size);
    /// The status bar's height in points that a LARK_STATUS_BAR_HEIGHT value
    /// gives: unset or empty, 0; a value that is not a number or not from 0
    /// to kMaxStatusBarHeight, 0 and one log line.
    static float statusBarHeightFrom(const char* value);

    /// The screen in points, origin (0, 0).
    const Rect& getBounds() const { return _bounds; }
    void setSize(float width, float height);
    float getScale() const { return _scale; }
    void setScale(float scale);
    /// The bounds less the status bar at the top.
    Rect getApplicationFrame() const;

private:
    LKScreen();

    Rect _bounds;
    float _scale = kDefaultScale;
};

} // namespace lark
