#pragma once

#include "core/Rect.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lark {

/// Names of the surface colour formats a platform view is created with.
inline const std::string kEAGLColorFormatRGB565 = "EAGLColorFormat565";
inline const std::string kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

/// The platform's view that owns the GL surface and its context, as the GL
/// view (GLViewImpl) and the display-link driver use it. The platform layer
/// owns its views; the GL view only points at one.
class PlatformView {
public:
    /// What the platform layer offers for making a view on its own: the main
    /// screen's bounds in points and the creation of a view with a frame (in
    /// points) and surface formats.
    struct Services {
        std::function<Rect()> mainScreenBounds;
        std::function<PlatformView*(const Rect& frame, const std::string& pixelFormat, uint32_t depthFormat,
                                    bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples)>
            createView;
        /// Stops and frees the display-link driver (called when the GL view ends).
        std::function<void()> destroyDisplayLink;
    };

    virtual ~PlatformView();

    /// The surface size in pixels: the bounds truncated to whole points,
    /// times the content scale factor, truncated.
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    /// Pixels per point.
    virtual float getContentScaleFactor() const = 0;
    /// Asks for a new layout: the surface storage is resized to the view and
    /// one frame is drawn at once.
    virtual void setNeedsLayout() = 0;
    /// Presents the finished frame.
    virtual void swapBuffers() = 0;
    /// A number standing for what the view adds to a presented frame beyond
    /// the engine's drawing (overlays, the surface's size, an expose of the
    /// window): a frame is drawn again whenever it changes.
    virtual uint64_t getPresentationSignature() const { return 0; }
    /// Whether the next frame must be drawn and presented even when it would
    /// look the same (something waits to read it back).
    virtual bool needsPresentation() const { return false; }
    /// Makes the view's GL context current on the calling thread.
    virtual void makeCurrent() = 0;
    /// Takes the keyboard (text input starts); answers whether it did.
    virtual bool becomeFirstResponder() = 0;
    /// Gives the keyboard up (text input stops).
    virtual bool resignFirstResponder() = 0;
    /// Takes the view off the screen.
    virtual void removeFromSuperview() = 0;
    virtual void setMultipleTouchEnabled(bool enabled) = 0;

    /// Installed by the platform layer at start.
    static void setServices(const Services& services);
    static const Services& getServices();
};

} // namespace lark
