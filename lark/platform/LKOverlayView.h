#pragma once

#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Vec2.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace lark {

/// A native view over the GL view (a map, a web page, a video, a toast):
/// a picture the platform view draws after the engine's frame and before
/// the frame is shown, so a frame read back inside the render pass never
/// contains it. It has a frame in screen points (origin top left), a hidden
/// flag, a rotation by quarter turns, an alpha and an RGBA picture.
///
/// Touches are offered to overlays before the engine, top-most first; an
/// overlay whose handler answers true for a touch's beginning keeps that
/// touch (all its later phases) from the engine.
class LKOverlayView : public Ref {
public:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    /// The phase and the touch's location in screen points. The answer counts
    /// only for Began: true claims the touch.
    using TouchHandler = std::function<bool(LKOverlayView* view, TouchPhase phase, const Vec2& location)>;
    /// A turn of the mouse wheel over the overlay: where the pointer is, in
    /// screen points, and the turn in notches (y positive away from the
    /// user). True takes the turn.
    using WheelHandler = std::function<bool(LKOverlayView* view, const Vec2& location, const Vec2& notches)>;

    /// A new autoreleased overlay: zero frame, shown, no rotation, alpha 1,
    /// no picture (nothing is drawn until it has one).
    static LKOverlayView* create();
    /// The platform view that shows an overlay deletes its texture before it
    /// lets the overlay go.
    ~LKOverlayView() override = default;

    /// The rectangle the overlay covers on screen, in points, origin top left
    /// (after its rotation: a quarter-turned overlay's picture runs along the
    /// frame's height).
    void setFrame(const Rect& frame) {
        if (!frame.equals(_frame)) {
            _frame = frame;
            ++_revision;
        }
    }
    const Rect& getFrame() const { return _frame; }
    void setHidden(bool hidden) {
        if (hidden != _hidden) {
            _hidden = hidden;
            ++_revision;
        }
    }
    bool isHidden() const { return _hidden; }
    /// Clockwise quarter turns of the picture; any whole number, kept as 0 to 3.
    void setQuarterTurns(int turns);
    int getQuarterTurns() const { return _quarterTurns; }
    /// 0 (invisible) to 1 (opaque); values outside are clamped.
    void setAlpha(float alpha);
    float getAlpha() const { return _alpha; }

    /// Replaces the picture: width × height pixels of 4 bytes R, G, B, A
    /// (straight alpha), top row first. False, keeping the old picture, when
    /// a side is not positive, the picture is larger than 16384 on a side, or
    /// fewer bytes are given than it needs.
    bool setPixels(const uint8_t* rgba, size_t length, int width, int height);
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }

    /// Grows with every change of what the overlay shows: frame, hidden
    /// flag, rotation, alpha or picture.
    uint64_t getRevision() const { return _revision; }

    void setTouchHandler(TouchHandler handler) { _touchHandler = std::move(handler); }
    /// Whether the overlay would be offered a touch at a screen point: shown,
    /// with a touch handler, and the point inside the frame.
    bool acceptsTouchAt(const Vec2& location) const;
    /// Hands one phase of a touch to the handler; the answer is the handler's.
    bool touch(TouchPhase phase, const Vec2& location);
    /// Wheel turns are offered like touches: to a shown overlay with a wheel
    /// handler whose frame holds the pointer.
    void setWheelHandler(WheelHandler handler) { _wheelHandler = std::move(handler); }
    bool acceptsWheelAt(const Vec2& location) const;
    bool wheel(const Vec2& location, const Vec2& notches);

    /// The GL texture with the current picture, uploaded when it changed (the
    /// platform view calls this with its context current). 0 without a picture.
    GLuint prepareTexture();
    /// Deletes the texture (with the owner's context current); the picture
    /// is uploaded again when next drawn.
    void releaseTexture();

private:
    LKOverlayView() = default;

    Rect _frame;
    bool _hidden = false;
    int _quarterTurns = 0;
    float _alpha = 1.0f;
    std::vector<uint8_t> _pixels;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    bool _pixelsChanged = false;
    GLuint _texture = 0;
    int _textureWide = 0;
    int _textureHigh = 0;
    TouchHandler _touchHandler;
    WheelHandler _wheelHandler;
    uint64_t _revision = 0;
};

} // namespace lark
