#pragma once

#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"

namespace lark {

/// The engine's model of the drawable surface: its size in pixels (the
/// frame) and the size in which scenes are designed. The platform supplies
/// the concrete view. (Resolution policies, viewport and touches come with
/// the platform layer; so far the view only carries its sizes.)
class GLView : public Ref {
public:
    ~GLView() override = default;

    /// Stops the frame clock, takes the view off the screen and releases it.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollEvents() { pollInputEvents(); }
    virtual void pollInputEvents() {}

    virtual Size getFrameSize() const { return _frameSize; }
    /// Sets frame and design resolution to the same size; nothing is recomputed.
    virtual void setFrameSize(float width, float height) {
        _frameSize = Size(width, height);
        _designResolutionSize = _frameSize;
    }
    virtual Size getVisibleSize() const { return _designResolutionSize; }
    virtual Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    virtual Rect getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    /// Sets the GL viewport to a rectangle in design points.
    virtual void setViewPortInPoints(float x, float y, float w, float h) {}

    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

protected:
    GLView() = default;

    Size _frameSize;
    Size _designResolutionSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
};

} // namespace lark
