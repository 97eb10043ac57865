#pragma once

#include "core/ChangeCount.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"
#include "core/Vector.h"
#include "platform/LKOverlayView.h"
#include "platform/PlatformView.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The platform's own types stay opaque here: only the platform's sources see SDL.
struct SDL_Window;
struct SDL_KeyboardEvent;
struct SDL_TouchFingerEvent;
struct SDL_WindowEvent;
union SDL_Event;

namespace lark {

class GLProgram;
class LKES2Renderer;

/// The platform view that owns the GL surface: an SDL window with an
/// OpenGL ES 2 context (through its LKES2Renderer) in the requested colour,
/// depth and stencil formats. It resizes the surface when it is laid out and
/// draws one frame at once, presents each finished frame (its overlays drawn
/// last), turns the mouse and the touch screen into the GL view's touches,
/// and takes the keyboard for the engine's text input.
///
/// The view keeps its frame when its window is given another size from
/// outside: the window then shows the whole view scaled by one factor to fit,
/// centred, with black bars, and window points map back to view points
/// through the same placement. A press on the bars touches nothing.
///
/// The mouse is one touch (id 0): button down begins it, motion while down
/// moves it, button up ends it, losing the focus cancels it; its wheel goes
/// to the overlay under the pointer. Touch-screen
/// fingers map the same way, at most ten per call. Escape is the back key;
/// F1 to F6 set the device orientations 1 to 6. While the view holds the
/// keyboard, typed text goes to the text-input dispatcher, Backspace deletes
/// backwards and Return inserts "\n"; taking and giving up the keyboard
/// posts keyboard show and hide notifications for a keyboard of fixed
/// height at the bottom of the view.
class LKEAGLView : public Ref, public PlatformView {
public:
    /// One touch of a platform call: its id and its location in the view, in points.
    struct TouchPoint {
        intptr_t id = 0;
        Vec2 location;
    };
    enum class KeyboardNotification { WillShow, DidShow, WillHide, DidHide };
    using ScreenshotCallback = std::function<void(int width, int height, const std::vector<uint8_t>& rgba)>;

    /// The keyboard's height in points.
    static constexpr float kKeyboardHeight = 216.0f;
    /// How long the keyboard takes to show or hide, in seconds.
    static constexpr double kKeyboardAnimationDuration = 0.25;
    /// The small system font size, in points: the caret sits this far above the keyboard.
    static constexpr float kSmallSystemFontSize = 12.0f;
    /// The most touches handed to the GL view in one call.
    static constexpr int kMaxTouchesPerCall = 10;
    /// The custom event posted to the engine when an overlay claims a touch's
    /// beginning (its user data is the overlay): the engine hears no more of
    /// that touch, but may still want to know that the user touched the
    /// screen elsewhere (a text box ends its editing).
    static constexpr const char* kOverlayTouchedEvent = "LKEAGLView.overlayTouched";

    // Creation (autoreleased views). Without a colour format: RGB565; without
    // a depth format: none; no retained backing, no multisampling.
    static LKEAGLView* viewWithFrame(const Rect& frame);
    static LKEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat);
    static LKEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat);
    static LKEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                     bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples);
    /// Use the creation functions; the view is not usable before its initialiser.
    LKEAGLView() = default;
    /// The designated initialiser: false, with "OpenGL ES 2.O is required."
    /// in the log, when the surface cannot be set up.
    bool initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                       bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples);
    ~LKEAGLView() override;

    // PlatformView.
    int getWidth() const override;
    int getHeight() const override;
    float getContentScaleFactor() const override { return _contentScaleFactor; }
    void setNeedsLayout() override { _needsLayout = true; }
    void swapBuffers() override;
    uint64_t getPresentationSignature() const override;
    bool needsPresentation() const override { return !_screenshotCallbacks.empty(); }
    void makeCurrent() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void removeFromSuperview() override;
    void setMultipleTouchEnabled(bool enabled) override { _multipleTouchEnabled = enabled; }

    // The window.
    /// Shows the view's window; the window holds the view until
    /// removeFromSuperview, which hides it and cancels the touches in
    /// progress on it (the engine hears them cancelled). The first layout
    /// follows in the run loop. Taking the last shown window down ends the
    /// platform's run, as closing it does.
    void makeKeyAndVisible();
    void setTitle(const std::string& title);
    SDL_Window* getWindow() const { return _window; }
    uint32_t getWindowID() const { return _windowID; }
    /// The frame in points. A new size is the view's at once, and the
    /// window is asked to follow; the layout follows when the window reports
    /// its size, or at the next pass where the window keeps another.
    const Rect& getFrame() const { return _frame; }
    void setFrame(const Rect& frame);
    Rect getBounds() const { return Rect(0, 0, _frame.size.width, _frame.size.height); }

    // Surface.
    Size surfaceSize() const { return _size; }
    const std::string& pixelFormat() const { return _pixelFormat; }
    GLenum depthFormat() const { return _depthFormat; }
    /// The GL context (SDL_GLContext), opaque.
    void* context() const;
    LKES2Renderer* getRenderer() const { return _renderer.get(); }
    bool multiSampling() const { return _multiSampling; }
    void setMultiSampling(bool multiSampling) { _multiSampling = multiSampling; }
    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;
    /// The surface's GL colour format for a colour-format name: GL_RGB565 for
    /// the RGB565 name, GL_RGBA8_OES for anything else.
    static GLenum convertPixelFormat(const std::string& pixelFormat);

    // Layout.
    /// Sizes the surface to the window and draws one frame at once.
    void layoutSubviews();
    void layoutIfNeeded();
    bool needsLayout() const { return _needsLayout; }

    // Touches, in points of the view (the platform's callbacks). Each call
    // holds the view through the handlers it calls; a handler that throws
    // keeps no other touch of the call from its overlay or the engine, and
    // the first exception comes out once they all have theirs.
    void touchesBegan(const std::vector<TouchPoint>& touches);
    void touchesMoved(const std::vector<TouchPoint>& touches);
    void touchesEnded(const std::vector<TouchPoint>& touches);
    void touchesCancelled(const std::vector<TouchPoint>& touches);
    /// A turn of the mouse wheel with the pointer at a point of the view (in
    /// points), in notches, y positive away from the user: offered to the
    /// overlays under the pointer, top-most first, until one takes it.
    /// False when none does.
    bool scrollWheel(const Vec2& location, const Vec2& notches);

    // First responder and text input.
    bool canBecomeFirstResponder();
    bool isFirstResponder() const { return _isFirstResponder; }
    void insertText(const std::string& text);
    void deleteBackward();
    /// Provisional text of an input method; nothing reaches the engine while
    /// text is only marked.
    void setMarkedText(const std::string& text);
    /// Commits the marked text, when there is any.
    void unmarkText();
    const std::string& markedText() const { return _markedText; }
    bool hasText() const { return false; }
    const Rect& caretRect() const { return _caretRect; }

    // Keyboard.
    bool isKeyboardShown() const { return _isKeyboardShown; }
    /// A keyboard notification with the keyboard's begin and end rectangles
    /// in view points (origin top left): converted to design points (origin
    /// bottom left) and handed to the text-input dispatcher.
    void onKeyboardNotification(KeyboardNotification notification, const Rect& begin, const Rect& end,
                                double duration);

    // Platform events for this view's window.
    void handleEvent(const SDL_Event& event);
    /// Finger events of one kind, at most ten.
    void handleFingerEvents(uint32_t type, const std::vector<SDL_TouchFingerEvent>& fingers);
    /// A point of the window (its own coordinates) in view points.
    Vec2 windowToView(float x, float y) const;
    /// Where a finger lies, in view points (SDL gives fractions of the window).
    Vec2 fingerToView(const SDL_TouchFingerEvent& finger) const;

    // Overlays, drawn in insertion order over the engine's frame. Before
    // they are drawn, the shown overlays' pending paints run (a paint
    // handler may take overlays off the view): once a frame, and only in a
    // frame that is drawn.
    void addOverlay(LKOverlayView* overlay);
    void removeOverlay(LKOverlayView* overlay);
    const Vector<LKOverlayView*>& getOverlays() const { return _overlays; }

    /// Reads back the next presented frame as the window shows it (scaled
    /// between bars when the window has another size than the view): after
    /// the overlays are drawn and just before the swap; the callback runs
    /// after the swap with the picture (RGBA, top row first). When one
    /// callback throws, those given after it wait for the next swap.
    void screenshotAfterNextSwap(ScreenshotCallback callback);

    /// The view whose window has this id; for 0, the key view. Null when none.
    static LKEAGLView* viewForWindowID(uint32_t windowID);
    /// Lays out every view that asked for it.
    static void layoutViewsIfNeeded();
    /// Hands the GL view's platform services (main screen, view creation,
    /// display-link teardown) to it.
    static void installPlatformServices();

private:
    bool setupSurface();
    void deliverTouches(int phase, const std::vector<TouchPoint>& touches);
    /// Offers one touch of a call to the overlays: true when it is the engine's.
    bool offerToOverlays(int phase, const TouchPoint& touch);
    /// Ends the touches in progress: the engine's as cancelled, the
    /// overlays' claims and the mouse's press forgotten.
    void cancelTouches();
    void postOverlayTouched(LKOverlayView* overlay);
    void sendTouchesToGLView(int phase, const std::vector<TouchPoint>& touches);
    void handleKey(const SDL_KeyboardEvent& key);
    void handleWindowEvent(const SDL_WindowEvent& window);
    /// The surface's size in pixels: the frame at the content scale.
    Size surfacePixels() const;
    /// Whether a point in view points lies on the view.
    bool showsPoint(const Vec2& location) const;
    void postKeyboard(bool show);
    /// Runs the overlays' pending paints, before any is drawn.
    void paintOverlays();
    void drawOverlays();
    bool prepareOverlayProgram();
    void releaseOverlayResources();
    void dispatchBackKey(bool pressed);

    std::unique_ptr<LKES2Renderer> _renderer;
    std::string _pixelFormat;
    GLenum _depthFormat = 0;
    bool _preserveBackbuffer = false;
    Size _size;
    bool _discardFramebufferSupported = false;
    unsigned _requestedSamples = 0;
    bool _isUseUITextField = true;
    std::string _markedText;
    Rect _caretRect;
    Rect _originalRect;
    bool _isKeyboardShown = false;
    /// Counts the keyboard's moves (shown, hidden): one begun while another
    /// is told ends that one.
    ChangeCount _keyboardMoves;
    bool _multiSampling = false;

    SDL_Window* _window = nullptr;
    uint32_t _windowID = 0;
    Rect _frame;
    float _contentScaleFactor = 1.0f;
    bool _needsLayout = false;
    bool _inWindow = false;
    bool _isFirstResponder = false;
    bool _multipleTouchEnabled = false;

    bool _mouseDown = false;
    Vec2 _mouseLocation;
    /// Touches an overlay claimed when they began.
    std::map<intptr_t, LKOverlayView*> _overlayTouches;
    /// Counts the cancels of every touch in progress (cancelTouches).
    ChangeCount _touchCancels;
    /// Touches handed to the engine and not ended, where they were last.
    std::map<intptr_t, Vec2> _engineTouches;
    /// Taken off the screen, and not shown again since.
    bool _leftWindow = false;
    /// With multiple touch off: the one touch being followed.
    bool _singleTouchActive = false;
    intptr_t _singleTouchId = 0;

    Vector<LKOverlayView*> _overlays;
    GLProgram* _overlayProgram = nullptr; // held
    GLint _overlayAlphaLocation = -1;
    std::vector<ScreenshotCallback> _screenshotCallbacks;
    /// Grows when the window shows parts of it anew (an expose, a restore)
    /// or the surface is laid out.
    uint64_t _surfaceRevision = 0;
};

} // namespace lark
