#pragma once

#include "core/Rect.h"

namespace lark {

/// The main screen the application's window stands for. Its size in points
/// and its scale (pixels per point) are settings: the environment variables
/// LARK_SCREEN_SIZE ("WIDTHxHEIGHT" in points) and LARK_SCREEN_SCALE, read
/// when the screen is first asked for; 320 × 568 points at scale 1 otherwise.
class LKScreen {
public:
    static LKScreen* mainScreen();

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
    float _scale = 1.0f;
};

} // namespace lark
