#pragma once

#include "core/EventTouch.h"
#include "core/GLContextAttributes.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/ResolutionPolicy.h"
#include "core/Size.h"
#include "core/Vec2.h"

#include <cstdint>
#include <string>

namespace lark {

class PlatformView;

/// The engine's model of the drawable surface: its size in pixels (the
/// frame), the design resolution the scenes are made for, the policy that
/// fits one onto the other, and from these the scale factors and the
/// viewport. Viewport and scissor are set through it in design points, and
/// the platform's touches enter the engine through it.
///
/// Touches are tracked process-wide in 15 slots; a touch's id is its slot.
class GLView : public Ref {
public:
    /// The most touches tracked at once.
    static constexpr int kMaxTouches = 15;

    ~GLView() override;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    /// What the platform adds to a presented frame beyond the engine's
    /// drawing (overlays, the surface's state): the director draws the frame
    /// again whenever this changes. 0 when the platform adds nothing.
    virtual uint64_t getPresentationSignature() const { return 0; }
    /// Whether the next frame must be drawn and presented even when it would
    /// look the same as the last (a read-back waits for it).
    virtual bool needsPresentation() const { return false; }
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose();
    virtual void pollEvents();
    virtual void pollInputEvents();

    /// The surface size in pixels.
    virtual Size getFrameSize() const;
    /// Sets frame and design size to the same size; recomputes nothing.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor);
    virtual float getFrameZoomFactor() const;
    virtual int getRetinaFactor() const;
    virtual bool setContentScaleFactor(float scaleFactor);
    virtual float getContentScaleFactor() const;
    virtual bool isRetinaDisplay() const;
    /// The platform view that owns the GL surface; null here.
    virtual PlatformView* getEAGLView() const;

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;

    /// Sets the design resolution and policy and recomputes scales and
    /// viewport; a zero width or height changes nothing.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const;

    /// glViewport and glScissor with a rectangle in design points; a
    /// negative width or height gives a box of no pixels.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    /// The GL scissor box in design points.
    virtual Rect getScissorRect() const;

    virtual void setViewName(const std::string& viewName);
    const std::string& getViewName() const { return _viewName; }

    /// The touches of one platform call, in pixels; ids are the platform's
    /// own per-finger ids.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

    /// Pixels per design point.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    /// Where the design area lies in the frame, in pixels.
    const Rect& getViewportRect() const { return _viewportRect; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    /// Replaces the process-wide context attributes.
    static void setContextAttributes(const GLContextAttributes& attributes);
    static GLContextAttributes getContextAttributes();

protected:
    GLView();

    void applyResolutionPolicy();
    void finishTouches(EventTouch::EventCode code, int num, intptr_t ids[], float xs[], float ys[]);

    Size _frameSize;
    Size _designResolutionSize;
    Rect _viewportRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::Unknown;

private:
    Vec2 pixelToDesign(float x, float y) const;
};

} // namespace lark
