/*
 * Shows a transient message box. create() renders the text into an RGBA picture on an overlay
 * view. A show function places that view on the key window's view, at a point of the turned
 * screen. The scheduler then fades it in, waits the duration and fades it out, after which the
 * overlay is removed from the view. Both fades share one per-frame callback under kAnimationKey,
 * while the timed hide is a separate callback under kHideKey. A touch, or an orientation change
 * while shown, starts the fade-out early. The screen's quarter turns are one file-wide value, read
 * by every toast as it is placed.
 */
#include "device/OMGToast.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/Scheduler.h"
#include "core/SeenChanges.h"
#include "platform/Device.h"
#include "platform/LKDevice.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/SystemFont.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

using lark::LKEAGLView;
using lark::LKOverlayView;

namespace {

const char* const kToastFont = "Helvetica";
const char* const kAnimationKey = "OMGToast.animation";
const char* const kHideKey = "OMGToast.hide";

// Straight-alpha colour, channels 0..1.
struct Paint {
    float r, g, b, a;
};

// "Over" compositing on straight alpha. The result alpha is top's plus what of below shows
// through, and each channel is the alpha-weighted mix divided by it. White at 0.5 over opaque
// black gives alpha 1, grey 0.5.
Paint over(const Paint& top, const Paint& below) {
    const float a = top.a + below.a * (1 - top.a);
    // Both layers transparent: transparent black, with no division by zero.
    if (a <= 0) {
        return {0, 0, 0, 0};
    }
    auto mix = [&](float t, float b) { return (t * top.a + b * below.a * (1 - top.a)) / a; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

// How far a point lies inside a rounded rectangle of w × h with corner radius
// r (negative: outside), in pixels.
float insideRoundedRect(float x, float y, float w, float h, float r) {
    // Signed distance for a rounded box measured from its centre: q is how far the point lies past
    // the inner rectangle, shrunk by r on each side. With w = h = 20 and r = 5, the centre gives
    // qx = qy = -5, outside -5, depth 10.
    const float qx = std::abs(x - w / 2) - (w / 2 - r);
    const float qy = std::abs(y - h / 2) - (h / 2 - r);
    const float outside =
        std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
    return r - outside;
}

LKEAGLView* keyView() {
    return LKEAGLView::viewForWindowID(0);
}

// Kept within 0..3 by setScreenQuarterTurns.
int screenQuarterTurns = 0;

// The key view's bounds as the turned screen has them: sides swapped for an
// odd number of quarter turns.
lark::Size turnedScreenSize(LKEAGLView* view) {
    const lark::Size size = view ? view->getBounds().size : lark::Size();
    return screenQuarterTurns % 2 ? lark::Size(size.height, size.width) : size;
}

} // namespace

OMGToast* OMGToast::create(const std::string& text) {
    return lark::makeRef(new (std::nothrow) OMGToast(),
                         [&](OMGToast* toast) { return toast->initWithText(text); });
}

void OMGToast::setScreenQuarterTurns(int turns) {
    // Wraps any int into 0..3, negatives included: -1 gives 3, and 5 gives 1.
    screenQuarterTurns = (turns % 4 + 4) % 4;
}

int OMGToast::getScreenQuarterTurns() {
    return screenQuarterTurns;
}

OMGToast* OMGToast::showWithText(const std::string& text, double duration) {
    OMGToast* toast = create(text);
    if (toast) {
        toast->setDuration(duration);
        toast->show();
    }
    return toast;
}

OMGToast* OMGToast::showWithTextFromTop(const std::string& text, float topOffset, double duration) {
    OMGToast* toast = create(text);
    if (toast) {
        toast->setDuration(duration);
        toast->showFromTopOffset(topOffset);
    }
    return toast;
}

OMGToast* OMGToast::showWithTextFromBottom(const std::string& text, float bottomOffset, double duration) {
    OMGToast* toast = create(text);
    if (toast) {
        toast->setDuration(duration);
        toast->showFromBottomOffset(bottomOffset);
    }
    return toast;
}

OMGToast::~OMGToast() {
    // The observer goes first, so no orientation callback reaches a toast that is being destroyed.
    if (_orientationToken) {
        lark::LKDevice::currentDevice()->removeOrientationObserver(_orientationToken);
    }
    // Takes the overlay off its view, if it is on one, and releases the view retained in present.
    dismissToast();
    if (_contentView) {
        _contentView->setTouchHandler(nullptr);
        _contentView->release();
    }
}

bool OMGToast::initWithText(const std::string& text) {
    _text = text;
    LKEAGLView* view = keyView();
    // Without a window the picture is drawn at scale 1.
    const float scale = view ? view->getContentScaleFactor() : 1.0f;
    _contentView = LKOverlayView::create();
    // Held for the toast's life; the destructor releases it.
    _contentView->retain();
    if (!drawPicture(scale)) {
        return false;
    }
    // Starts invisible, so that showAnimation fades in from 0.
    _contentView->setAlpha(0);
    // A touch down on the toast hides it; the touch stays with the toast. A
    // touch given before the toast came (the second click of the double
    // click that brought it) was meant for what lay there: it hides nothing.
    _contentView->setTouchHandler([this](LKOverlayView*, LKOverlayView::TouchPhase phase, const lark::Vec2&) {
        if (phase == LKOverlayView::TouchPhase::Began &&
            lark::SeenChanges::unchangedSince(lark::SeenChanges::inputMark())) {
            toastTaped();
        }
        return true;
    });
    // The default duration; the show helpers set their own before showing.
    _duration = kDefaultDuration;
    _orientationToken = lark::LKDevice::currentDevice()->addOrientationObserver(
        [this](int orientation) { deviceOrientationDidChanged(orientation); });
    return true;
}

bool OMGToast::drawPicture(float scale) {
    // The font size in pixels, at least 1. At scale 2 it is twice kFontSize, rounded.
    const int fontPixels = std::max(1, static_cast<int>(std::lround(kFontSize * scale)));
    lark::SystemFont font;
    lark::Size textPixels;
    // If the font cannot be made, textPixels stays zero: the box is only its margins and no text
    // is drawn.
    if (font.initWithName(kToastFont, fontPixels)) {
        textPixels = lark::Device::measureText(_text, font, kMaxTextWidth * scale, 0);
    }
    // The size is kept in points, with the margin on every side. The pixel sizes below round up,
    // so the picture covers at least those points.
    _size = lark::Size(textPixels.width / scale + 2 * kMargin, textPixels.height / scale + 2 * kMargin);
    const int width = static_cast<int>(std::ceil(_size.width * scale));
    const int height = static_cast<int>(std::ceil(_size.height * scale));

    // The box: 75 % dark grey, a 1-point border of 50 % grey, round corners.
    const Paint fill{0.2f, 0.2f, 0.2f, 0.75f};
    const Paint border{0.5f, 0.5f, 0.5f, 0.5f};
    const float radius = kCornerRadius * scale;
    const float borderWidth = kBorderWidth * scale;
    std::vector<Paint> picture(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampled at pixel centres. Coverage ramps across one pixel at the edge, from 0 at
            // depth -0.5 to 1 at depth 0.5, which smooths the outline.
            const float depth = insideRoundedRect(x + 0.5f, y + 0.5f, float(width), float(height), radius);
            const float coverage = std::clamp(depth + 0.5f, 0.0f, 1.0f);
            // Border coverage falls from 1 to 0 as depth passes borderWidth. The border is
            // therefore an inner ring borderWidth deep, masked by the shape's own coverage.
            const float borderCoverage = std::clamp(borderWidth - depth + 0.5f, 0.0f, 1.0f) * coverage;
            Paint pixel = fill;
            pixel.a *= coverage;
            Paint edge = border;
            edge.a *= borderCoverage;
            picture[static_cast<size_t>(y) * width + x] = over(edge, pixel);
        }
    }

    // The text, white, each line centred, the block centred in the box.
    if (textPixels.width > 0 && textPixels.height > 0) {
        lark::TextStyle style;
        style.fontName = kToastFont;
        style.fontSize = fontPixels;
        style.hAlignment = lark::TextHAlignment::CENTER;
        // Fixed to the measured text width, so each line is centred within the block.
        style.dimensions = lark::Size(textPixels.width, 0);
        style.fillColor = lark::Color3B::WHITE;
        int textWidth = 0;
        int textHeight = 0;
        bool premultiplied = false;
        lark::Data bitmap = lark::Device::renderTextToBitmap(_text.c_str(), style, 0x13, textWidth,
                                                             textHeight, premultiplied);
        if (!bitmap.isEmpty()) {
            // The block is centred in pixels. A bitmap larger than the box is clipped by the
            // bounds check below.
            const int left = (width - textWidth) / 2;
            const int top = (height - textHeight) / 2;
            const unsigned char* bytes = bitmap.getBytes();
            for (int y = 0; y < textHeight; ++y) {
                for (int x = 0; x < textWidth; ++x) {
                    const int px = left + x;
                    const int py = top + y;
                    if (px < 0 || py < 0 || px >= width || py >= height) {
                        continue;
                    }
                    // Four bytes per pixel, with rows packed one after another.
                    const unsigned char* in = bytes + (static_cast<size_t>(y) * textWidth + x) * 4;
                    const float a = in[3] / 255.0f;
                    if (a <= 0) {
                        continue;
                    }
                    // Premultiplied colour is divided by alpha to give straight colour again
                    // before compositing; pixels with alpha 0 were skipped above.
                    const float divide = premultiplied ? a : 1.0f;
                    const Paint ink{in[0] / 255.0f / divide, in[1] / 255.0f / divide, in[2] / 255.0f / divide,
                                    a};
                    Paint& target = picture[static_cast<size_t>(py) * width + px];
                    target = over(ink, target);
                }
            }
        }
    }

    // Clamped to 0..1 before scaling, so each rounded channel stays within a byte.
    std::vector<uint8_t> rgba(picture.size() * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        const Paint& p = picture[i];
        rgba[i * 4 + 0] = static_cast<uint8_t>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255));
        rgba[i * 4 + 1] = static_cast<uint8_t>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255));
        rgba[i * 4 + 2] = static_cast<uint8_t>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255));
        rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255));
    }
    // On failure initWithText returns false and no toast is made.
    if (!_contentView->setPixels(rgba.data(), rgba.size(), width, height)) {
        lark::log("OMGToast: the toast for \"%s\" cannot be drawn", lark::shownInLog(_text).c_str());
        return false;
    }
    return true;
}

void OMGToast::show() {
    const lark::Size screen = turnedScreenSize(keyView());
    present(lark::Vec2(screen.width / 2, screen.height / 2));
}

void OMGToast::showFromTopOffset(float offset) {
    const lark::Size screen = turnedScreenSize(keyView());
    // The offset is the gap between the turned screen's top and the toast's top edge, so the
    // centre lies half the toast's height further down.
    present(lark::Vec2(screen.width / 2, offset + _size.height / 2));
}

void OMGToast::showFromBottomOffset(float offset) {
    const lark::Size screen = turnedScreenSize(keyView());
    // Measured from the bottom: the toast's lower edge sits offset points above the screen's foot.
    present(lark::Vec2(screen.width / 2, screen.height - (offset + _size.height / 2)));
}

void OMGToast::present(const lark::Vec2& centre) {
    lark::log("toast: %s", lark::shownInLog(_text).c_str());
    LKEAGLView* view = keyView();
    if (!view) {
        lark::log("OMGToast: no window to show the toast in");
        return;
    }
    // The turned screen's point (u, v) stands on the view at: a clockwise
    // quarter turn (W - v, u), a half turn (W - u, H - v), three quarters
    // (v, H - u); the toast's picture turns as much.
    const lark::Size bounds = view->getBounds().size;
    // With one quarter turn and a view 320 wide, the centre (100, 50) lands at (270, 100).
    lark::Vec2 at = centre;
    switch (screenQuarterTurns) {
    case 1:
        at = lark::Vec2(bounds.width - centre.y, centre.x);
        break;
    case 2:
        at = lark::Vec2(bounds.width - centre.x, bounds.height - centre.y);
        break;
    case 3:
        at = lark::Vec2(centre.y, bounds.height - centre.x);
        break;
    default:
        break;
    }
    // The frame's sides swap for an odd number of turns, as the picture is turned on the view.
    const lark::Size onScreen = screenQuarterTurns % 2 ? lark::Size(_size.height, _size.width) : _size;
    _contentView->setQuarterTurns(screenQuarterTurns);
    _contentView->setFrame(
        lark::Rect(at.x - onScreen.width / 2, at.y - onScreen.height / 2, onScreen.width, onScreen.height));
    // Moving to another view takes the overlay off the old one and releases it, then retains the
    // new one. The same view keeps its single retain.
    if (_host != view) {
        dismissToast();
        view->retain();
        _host = view;
    }
    _host->addOverlay(_contentView);
    showAnimation();

    // The hide is scheduled now, so the fade-in counts toward the duration.
    const lark::RefHold<OMGToast> held(this);
    lark::Director::getInstance()->getScheduler()->scheduleCallback(
        [held](float) { held->hideAnimation(); }, this, 0, 0, static_cast<float>(_duration), false, kHideKey);
}

void OMGToast::showAnimation() {
    animateAlpha(1.0f, true, false);
}

void OMGToast::hideAnimation() {
    animateAlpha(0.0f, false, true);
}

void OMGToast::animateAlpha(float target, bool easeIn, bool dismissAtEnd) {
    // Starts from the current alpha, so a hide during the fade-in fades down from where it is
    // instead of jumping.
    _fromAlpha = _contentView->getAlpha();
    _toAlpha = target;
    _elapsed = 0;
    _easeIn = easeIn;
    _dismissAtEnd = dismissAtEnd;
    // Only one step callback runs at a time. A new fade while one is running only resets the
    // fields that callback reads.
    if (!_animating) {
        _animating = true;
        const lark::RefHold<OMGToast> held(this);
        lark::Director::getInstance()->getScheduler()->scheduleCallback(
            [held](float dt) { held->stepAnimation(dt); }, this, 0, 0xFFFFFFFEu, 0, false, kAnimationKey);
    }
}

void OMGToast::stepAnimation(float dt) {
    _elapsed += dt;
    const double t = std::min(1.0, _elapsed / kFadeSeconds);
    // Ease-in for the fade-in and ease-out for the fade-out. At t = 0.5 the fade-in has gone 25 %
    // of the way and the fade-out 75 %.
    const double eased = _easeIn ? t * t : 1 - (1 - t) * (1 - t);
    _contentView->setAlpha(static_cast<float>(_fromAlpha + (_toAlpha - _fromAlpha) * eased));
    if (t < 1.0) {
        return;
    }
    _animating = false;
    // Unscheduled only after the step that reached t = 1, so alpha ends exactly at the target.
    lark::Director::getInstance()->getScheduler()->unscheduleByKey(kAnimationKey, this);
    if (_dismissAtEnd) {
        // Only the fade-out removes the overlay; the fade-in leaves it shown.
        dismissToast();
    }
}

void OMGToast::dismissToast() {
    // Does nothing when not on a view, so the destructor, present and the fade's end can each call
    // it.
    if (!_host) {
        return;
    }
    _host->removeOverlay(_contentView);
    _host->release();
    _host = nullptr;
}

void OMGToast::toastTaped() {
    // Shares the timed hide's fade. When that hide fires later, it fades from 0 to 0 and finds no
    // view to leave.
    hideAnimation();
}

void OMGToast::deviceOrientationDidChanged(int orientation) {
    // Only while shown: a change of orientation fades the toast out instead of placing it again.
    if (_host) {
        hideAnimation();
    }
}
