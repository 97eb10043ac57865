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
/// The picture comes one of two ways: given whole (setPixels), or painted
/// on demand by a paint handler, once a frame and only where it was marked
/// as needing paint. A painted picture can be scrolled: what it shows moves
/// without being painted or uploaded again, and only what comes into view
/// is painted. The picture lies in its texture as a ring (its top-left
/// pixel anywhere in it), so the platform view draws it as up to four
/// quads, and each frame uploads only the parts painted since the last.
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
    /// A part of the picture, in picture pixels, origin top left.
    struct PaintArea {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    /// Paints `area` of the picture (inside the picture, never empty):
    /// `pixels` is the area's top-left pixel, R, G, B, A bytes (straight
    /// alpha, as setPixels takes them), `stride` bytes from one row to the
    /// next. The handler paints every pixel of the area: what was there
    /// before is not kept. The pixels are the handler's only while it runs.
    using PaintHandler =
        std::function<void(LKOverlayView* view, const PaintArea& area, uint8_t* pixels, size_t stride)>;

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
    /// a side is not positive, the picture is larger than 16384 on a side,
    /// fewer bytes are given than it needs, or a paint handler is set (the
    /// picture is the handler's).
    bool setPixels(const uint8_t* rgba, size_t length, int width, int height);
    /// The picture's size; 0 without a picture.
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }

    /// Makes the picture the handler's: all of it is marked for paint (once
    /// it has a size). Null leaves the picture as last painted, and setPixels
    /// may replace it again.
    void setPaintHandler(PaintHandler handler);
    /// The size of the picture the handler paints; a new size marks all of
    /// it for paint (transparent until painted). False, keeping the old
    /// size, where setPixels would refuse the size.
    bool setPictureSize(int width, int height);
    /// Marks all of the picture, or an area of it (clipped to the picture),
    /// as needing paint. Nothing is painted here: the paint happens once,
    /// in the next frame the platform view draws, before the overlays are
    /// drawn; marks made meanwhile are merged. A mark makes the next frame
    /// draw (the revision grows). Without a paint handler, nothing is marked.
    void setNeedsDisplay();
    void setNeedsDisplayInArea(const PaintArea& area);
    /// Moves what is painted by (dx, dy) picture pixels (positive: right,
    /// down): what moves is neither painted nor uploaded again, what comes
    /// into view is marked for paint, and so are areas marked before, where
    /// they moved to. A move as large as the picture marks all of it.
    /// Without a paint handler, nothing moves.
    void scrollContent(int dx, int dy);
    /// Runs the pending paint, if any: the handler is called for each marked
    /// area (an area that crosses the texture's edge as two or four parts).
    /// The platform view calls it once a frame before drawing the overlays;
    /// a test may call it. Marks made while it paints wait for the next
    /// frame; an exception from the handler leaves what it did not paint
    /// marked, and goes on to the caller.
    void paintIfNeeded();
    /// Paint passes made: one for each paintIfNeeded that painted anything,
    /// however many areas it painted.
    uint64_t getPaintPasses() const { return _paintPasses; }
    /// Pixels uploaded to the texture, all told.
    uint64_t getUploadedPixels() const { return _uploadedPixels; }

    /// Grows with every change of what the overlay shows: frame, hidden
    /// flag, rotation, alpha, picture, scroll or mark.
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

    /// The GL texture with the current picture, uploaded where it changed
    /// (the platform view calls this with its context current). 0 without a
    /// picture.
    GLuint prepareTexture();
    /// Where the picture's top-left pixel lies in the texture, in pixels:
    /// the picture goes on to the texture's right and bottom edges and
    /// wraps round to its left and top.
    int getTextureOriginX() const { return _originX; }
    int getTextureOriginY() const { return _originY; }
    /// Deletes the texture (with the owner's context current); the picture
    /// is uploaded again when next drawn.
    void releaseTexture();

private:
    LKOverlayView() = default;
    /// A new picture of width × height, copied from `rgba` or transparent
    /// (null): its old buffer outlives a paint in progress, whose handler
    /// may still write to it.
    void replacePixels(const uint8_t* rgba, int width, int height);
    /// Marks all of the picture; its top-left goes back to the texture's.
    void markAll();
    /// Paints the first area of the pass (true), or splits it into the parts
    /// on either side of the texture's edges that it crosses (false).
    bool paintNextArea();

    Rect _frame;
    bool _hidden = false;
    int _quarterTurns = 0;
    float _alpha = 1.0f;
    /// The picture as the texture holds it: a ring with its top-left at
    /// (_originX, _originY).
    std::vector<uint8_t> _pixels;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    int _originX = 0;
    int _originY = 0;
    /// All of the picture is to be uploaded.
    bool _pixelsChanged = false;
    /// Parts of the texture painted since the last upload, in texture pixels.
    std::vector<PaintArea> _changedAreas;
    std::vector<uint8_t> _packed;
    PaintHandler _paintHandler;
    /// Areas of the picture marked for paint.
    std::vector<PaintArea> _marks;
    /// Areas of the pass in progress not painted yet.
    std::vector<PaintArea> _passAreas;
    bool _painting = false;
    /// Buffers replaced while a paint was in progress.
    std::vector<std::vector<uint8_t>> _retiredPixels;
    /// Counts the picture buffers: a paint that outlived its buffer uploads nothing.
    uint64_t _pixelsGeneration = 0;
    uint64_t _paintPasses = 0;
    uint64_t _uploadedPixels = 0;
    GLuint _texture = 0;
    int _textureWide = 0;
    int _textureHigh = 0;
    TouchHandler _touchHandler;
    WheelHandler _wheelHandler;
    uint64_t _revision = 0;
};

} // namespace lark
