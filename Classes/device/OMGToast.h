#pragma once

#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"

#include <string>

namespace lark {
class LKEAGLView;
class LKOverlayView;
} // namespace lark

/// A short message over everything: a dark rounded box with white text in a
/// window-level overlay of the key view, that fades in, stays for its
/// duration (fade-in included) and fades out by itself. A tap on it or a turn
/// of the device hides it at once. Its text also goes to the log.
///
/// A toast turns with the screen it is shown over: when the screen on stage
/// is drawn turned (the video screen in landscape), the toast's picture is
/// turned as much and it is placed in the turned screen, its top and bottom
/// being the turned screen's.
///
/// A toast is autoreleased; while it is shown, its pending hide and its
/// animation keep it alive until it has been removed. Main thread only.
class OMGToast : public lark::Ref {
public:
    static constexpr double kDefaultDuration = 2.0;
    static constexpr double kFadeSeconds = 0.3;
    /// In points: the font size, the widest line, the margin around the text
    /// on each side, the corner radius and the border width.
    static constexpr float kFontSize = 14.0f;
    static constexpr float kMaxTextWidth = 280.0f;
    static constexpr float kMargin = 6.0f;
    static constexpr float kCornerRadius = 5.0f;
    static constexpr float kBorderWidth = 1.0f;

    /// Creates, sets the duration and shows: centred in the key window, or
    /// with its top `offset` points below the window's top, or with its bottom
    /// `offset` points above the window's bottom.
    static OMGToast* showWithText(const std::string& text, double duration = kDefaultDuration);
    static OMGToast* showWithTextFromTop(const std::string& text, float topOffset,
                                         double duration = kDefaultDuration);
    static OMGToast* showWithTextFromBottom(const std::string& text, float bottomOffset,
                                            double duration = kDefaultDuration);

    /// A new autoreleased toast, not shown yet (alpha 0).
    static OMGToast* create(const std::string& text);

    /// Clockwise quarter turns of the screen on stage (any whole number, kept
    /// as 0 to 3); the screen that turns sets it and sets it back. Toasts
    /// shown from then on turn with it.
    static void setScreenQuarterTurns(int turns);
    static int getScreenQuarterTurns();

    ~OMGToast() override;

    /// Measures the text (wrapped at kMaxTextWidth) and draws the toast's
    /// picture at the key view's scale; watches the device's orientation.
    bool initWithText(const std::string& text);
    void setDuration(double seconds) { _duration = seconds; }
    double getDuration() const { return _duration; }

    void show();
    void showFromTopOffset(float offset);
    void showFromBottomOffset(float offset);

    /// Fades to opaque over kFadeSeconds (ease in).
    void showAnimation();
    /// Fades to transparent over kFadeSeconds (ease out), then dismissToast.
    void hideAnimation();
    /// Takes the view off the window; again: nothing.
    void dismissToast();
    /// A touch down on the toast: hides it.
    void toastTaped();
    void deviceOrientationDidChanged(int orientation);

    const std::string& getText() const { return _text; }
    lark::LKOverlayView* getContentView() const { return _contentView; }
    /// The toast's size in points.
    const lark::Size& getSize() const { return _size; }
    bool isShown() const { return _host != nullptr; }

private:
    OMGToast() = default;
    bool drawPicture(float scale);
    /// Shows the toast centred on a point of the turned screen (points,
    /// origin at its top left).
    void present(const lark::Vec2& centre);
    void animateAlpha(float target, bool easeIn, bool dismissAtEnd);
    void stepAnimation(float dt);

    std::string _text;
    lark::LKOverlayView* _contentView = nullptr;
    lark::LKEAGLView* _host = nullptr;
    lark::Size _size;
    double _duration = kDefaultDuration;
    int _orientationToken = 0;

    bool _animating = false;
    float _fromAlpha = 0;
    float _toAlpha = 0;
    double _elapsed = 0;
    bool _easeIn = false;
    bool _dismissAtEnd = false;
};
