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
/// The settings stand for a phone held upright, which is what the screens
/// are laid out for; `unusable` is the rule they must pass. A value that is
/// not a size or a scale, or that the rule refuses, is logged once, naming
/// the setting and what is used instead, and the default is used.
class LKScreen {
public:
    static constexpr float kDefaultWidth = 320.0f;
    static constexpr float kDefaultHeight = 568.0f;
    static constexpr float kDefaultScale = 1.0f;

    // The screens the settings may give.
    /// At least this many points wide, as the narrowest phones are (the
    /// screens' pictures, text and touch targets shrink with the width).
    static constexpr float kMinWidth = 320.0f;
    /// The height at least this many times the width: upright, and no
    /// squatter than the 320 × 480 phone. On squatter screens the main
    /// screen's list has little or no room under its map and its dialogs
    /// run off the bottom (on a square their question is under the map).
    static constexpr float kMinHeightPerWidth = 1.5f;
    /// No side over this many pixels (points × scale): more than any phone's
    /// panel has, and the largest texture every GL ES 2 phone holds (the
    /// overlays that cover the whole screen are textures of its size).
    static constexpr float kMaxPixelsPerSide = 4096.0f;
    /// Pixels per point, as phones have them.
    static constexpr float kMinScale = 1.0f;
    static constexpr float kMaxScale = 4.0f;

    static LKScreen* mainScreen();

    /// Why a screen of `size` points at `scale` is refused as a setting ("it
    /// is wider than tall: ..."); empty when it is a screen the settings may
    /// give.
    static std::string unusable(const Size& size, float scale);
    /// The size a LARK_SCREEN_SIZE value gives at scale 1: unset or empty,
    /// the default; a value that is not "WIDTHxHEIGHT" or that `unusable`
    /// refuses, the default and one log line.
    static Size sizeFrom(const char* value);
    /// The scale a LARK_SCREEN_SCALE value gives to a screen of `size`
    /// points: unset or empty, the default; a value that is not a number or
    /// that `unusable` refuses with that size, the default and one log line.
    static float scaleFrom(const char* value, const Size& size);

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
