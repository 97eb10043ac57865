/*
 * Keeps the engine's view of the drawing surface: the frame size, design size and resolution
 * policy give the scale factors and a centred viewport rectangle, which setDesignResolutionSize
 * recomputes. Viewport and scissor calls scale design points to pixels and offset them by the
 * viewport origin, and getScissorRect and pixelToDesign undo that mapping. Platform touch calls go
 * through one process-wide table of slots shared by every view. Begin claims a slot and creates a
 * Touch, move updates it, and end or cancel frees the slot; each dispatches an EventTouch through
 * the director's event dispatcher.
 */
#include "core/GLView.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "core/Touch.h"
#include "core/Truncate.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <vector>

namespace lark {

namespace {

GLContextAttributes g_contextAttributes;

// The tracked touches, shared by every GL view: one slot per touch, a mask
// of the slots in use and the platform id of each tracked finger.
Touch* g_touchSlots[GLView::kMaxTouches] = {};
// Bit i is set while slot i is claimed; kMaxTouches is 15, so every bit used lies below bit 15 of
// the 32.
uint32_t g_touchSlotMask = 0;
// Entries are added by handleTouchesBegin and erased by finishTouches; move, end and cancel ignore
// a platform id that is not here.
std::map<intptr_t, int> g_touchIdToSlot;

// Takes the lowest clear bit, so slots are reused lowest first: with slots 0 and 2 in use, the
// next claim returns 1. Returns -1 when all 15 are in use.
int claimFreeSlot() {
    for (int i = 0; i < GLView::kMaxTouches; ++i) {
        const uint32_t bit = 1u << i;
        if (!(g_touchSlotMask & bit)) {
            g_touchSlotMask |= bit;
            return i;
        }
    }
    return -1;
}

// An out-of-range slot, such as the -1 from a failed claim, leaves the mask untouched.
void freeSlot(int slot) {
    if (slot >= 0 && slot < GLView::kMaxTouches) {
        g_touchSlotMask &= ~(1u << slot);
    }
}

// References to touches, let go of at the end of the scope, also when a
// listener throws.
class TouchReferences {
public:
    // With retained false each touch gets a reference of its own; with true the holder takes over
    // references already held elsewhere and only drops them.
    TouchReferences(const std::vector<Touch*>& touches, bool retained) : _touches(touches) {
        if (!retained) {
            for (Touch* touch : _touches) {
                touch->retain();
            }
        }
    }
    ~TouchReferences() {
        for (Touch* touch : _touches) {
            touch->release();
        }
    }
    TouchReferences(const TouchReferences&) = delete;
    TouchReferences& operator=(const TouchReferences&) = delete;

private:
    const std::vector<Touch*> _touches;
};

// Dispatches the event, holding its touches until the dispatch returns: a
// listener may end or cancel one of them from inside its own call, which
// lets it go.
void dispatchTouches(EventTouch& event, EventTouch::EventCode code) {
    event.setEventCode(code);
    // Declared before the dispatch so its destructor runs after dispatchEvent returns or throws.
    const TouchReferences held(event.getTouches(), false);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

} // namespace

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::setContextAttributes(const GLContextAttributes& attributes) {
    g_contextAttributes = attributes;
}

GLContextAttributes GLView::getContextAttributes() {
    return g_contextAttributes;
}

bool GLView::windowShouldClose() {
    return false;
}

void GLView::pollEvents() {
    pollInputEvents();
}

void GLView::pollInputEvents() {}

Size GLView::getFrameSize() const {
    return _frameSize;
}

void GLView::setFrameSize(float width, float height) {
    _frameSize = Size(width, height);
    // Scale factors and viewport are left as they were; a later setDesignResolutionSize recomputes
    // them against the new frame.
    _designResolutionSize = _frameSize;
}

void GLView::setFrameZoomFactor(float) {}

float GLView::getFrameZoomFactor() const {
    return 1.0f;
}

int GLView::getRetinaFactor() const {
    return 1;
}

bool GLView::setContentScaleFactor(float) {
    return false;
}

float GLView::getContentScaleFactor() const {
    return 1.0f;
}

bool GLView::isRetinaDisplay() const {
    return false;
}

PlatformView* GLView::getEAGLView() const {
    return nullptr;
}

// Design resolution ------------------------------------------------------------

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = policy;
    applyResolutionPolicy();
}

const Size& GLView::getDesignResolutionSize() const {
    return _designResolutionSize;
}

void GLView::applyResolutionPolicy() {
    // Written as !(x > 0) so that zero, negative and NaN sizes all leave the previous scales and
    // viewport in place.
    if (!(_frameSize.width > 0) || !(_frameSize.height > 0) || !(_designResolutionSize.width > 0) ||
        !(_designResolutionSize.height > 0)) {
        return;
    }
    _scaleX = _frameSize.width / _designResolutionSize.width;
    _scaleY = _frameSize.height / _designResolutionSize.height;

    switch (_resolutionPolicy) {
    case ResolutionPolicy::NoBorder:
        // Example with frame 1920x1080 and design 960x640: scaleX is 2 and scaleY 1.6875; NoBorder
        // takes 2 on both axes, so the design area overflows the frame vertically.
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::ShowAll:
        // Same example: ShowAll takes 1.6875, so the whole design fits, with empty bars at the
        // sides.
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    // The height is kept and the design width widened to fill the frame: 1920 / 1.6875 = 1137.8,
    // rounded up to 1138.
    case ResolutionPolicy::FixedHeight:
        _scaleX = _scaleY;
        _designResolutionSize.width = std::ceil(_frameSize.width / _scaleX);
        break;
    case ResolutionPolicy::FixedWidth:
        _scaleY = _scaleX;
        _designResolutionSize.height = std::ceil(_frameSize.height / _scaleY);
        break;
    default:
        break;
    }

    // Same example under ShowAll: viewport 1620x1080 at origin (150, 0); under NoBorder 1920x1280
    // at (0, -100), a negative origin that cuts equal parts off top and bottom.
    const float viewportWidth = _designResolutionSize.width * _scaleX;
    const float viewportHeight = _designResolutionSize.height * _scaleY;
    _viewportRect.setRect((_frameSize.width - viewportWidth) * 0.5f,
                          (_frameSize.height - viewportHeight) * 0.5f, viewportWidth, viewportHeight);

    // The director follows the new design size when it draws on this view.
    Director* director = Director::getInstance();
    // Only the view the director draws on pushes its design size to the director; any other view
    // keeps its scales to itself.
    if (director->getGLView() == this) {
        director->_winSizeInPoints = getDesignResolutionSize();
        director->buildStatisticsLabels();
        director->applyGLDefaults();
    }
}

Size GLView::getVisibleSize() const {
    // Under NoBorder only part of the design area is on screen: a 1920x1080 frame at scale 2 shows
    // 960x540 of a 960x640 design.
    if (_resolutionPolicy == ResolutionPolicy::NoBorder) {
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    // Same example: the visible part starts at (0, 50) inside the design, centred like the
    // viewport.
    if (_resolutionPolicy == ResolutionPolicy::NoBorder) {
        return Vec2((_designResolutionSize.width - _frameSize.width / _scaleX) * 0.5f,
                    (_designResolutionSize.height - _frameSize.height / _scaleY) * 0.5f);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const {
    return Rect(getVisibleOrigin(), getVisibleSize());
}

// Viewport and scissor -----------------------------------------------------------

namespace {

// A side in pixels for GL, which refuses a negative side with an error and
// keeps the box it had: a rectangle of negative width or height (a view
// squeezed by its neighbours to less than nothing) covers no pixel.
GLsizei pixelSide(float points, float scale) {
    // A product of -6 becomes 0.
    return std::max(0, truncateToInt(points * scale));
}

} // namespace

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    // Points map to pixels as point * scale + viewport origin; with scale 1.6875 and origin x 150,
    // x 100 becomes 318.75 before truncateToInt.
    glViewport(truncateToInt(x * _scaleX + _viewportRect.origin.x),
               truncateToInt(y * _scaleY + _viewportRect.origin.y), pixelSide(w, _scaleX),
               pixelSide(h, _scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    glScissor(truncateToInt(x * _scaleX + _viewportRect.origin.x),
              truncateToInt(y * _scaleY + _viewportRect.origin.y), pixelSide(w, _scaleX),
              pixelSide(h, _scaleY));
}

bool GLView::isScissorEnabled() {
    return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

Rect GLView::getScissorRect() const {
    GLfloat box[4] = {};
    glGetFloatv(GL_SCISSOR_BOX, box);
    // Inverts the mapping of setScissorInPoints, so the box read back matches the one set, up to
    // the pixel rounding.
    return Rect((box[0] - _viewportRect.origin.x) / _scaleX, (box[1] - _viewportRect.origin.y) / _scaleY,
                box[2] / _scaleX, box[3] / _scaleY);
}

void GLView::setViewName(const std::string& viewName) {
    _viewName = viewName;
}

// Touches ------------------------------------------------------------------------

Vec2 GLView::pixelToDesign(float x, float y) const {
    // Inverse of the viewport mapping: with ShowAll scale 1.6875 and origin x 150, pixel x 150
    // gives 0 and pixel 1770 gives 960.
    return Vec2((x - _viewportRect.origin.x) / _scaleX, (y - _viewportRect.origin.y) / _scaleY);
}

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    for (int i = 0; i < num; ++i) {
        const intptr_t id = ids[i];
        // An id already tracked is a repeated begin and is skipped, keeping its existing touch and
        // slot.
        if (g_touchIdToSlot.count(id)) {
            continue;
        }
        const int slot = claimFreeSlot();
        if (slot < 0) {
            // More fingers than slots: this one is ignored for its whole life.
            continue;
        }
        // The reference from new belongs to the slot and is dropped by finishTouches.
        Touch* touch = new (std::nothrow) Touch();
        if (!touch) {
            log("GLView: no memory for a touch");
            freeSlot(slot);
            continue;
        }
        g_touchSlots[slot] = touch;
        const Vec2 point = pixelToDesign(xs[i], ys[i]);
        // The slot number is the touch's id, so ids run from 0 to 14 and are reused after a touch
        // ends.
        touch->setTouchInfo(slot, point.x, point.y);
        g_touchIdToSlot[id] = slot;
        event.addTouch(touch);
    }
    if (!event.getTouches().empty()) {
        dispatchTouches(event, EventTouch::EventCode::Began);
    }
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    for (int i = 0; i < num; ++i) {
        auto it = g_touchIdToSlot.find(ids[i]);
        if (it == g_touchIdToSlot.end()) {
            continue;
        }
        Touch* touch = g_touchSlots[it->second];
        if (!touch) {
            return;
        }
        const Vec2 point = pixelToDesign(xs[i], ys[i]);
        touch->setTouchInfo(it->second, point.x, point.y);
        event.addTouch(touch);
    }
    if (!event.getTouches().empty()) {
        dispatchTouches(event, EventTouch::EventCode::Moved);
    }
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
    finishTouches(EventTouch::EventCode::Ended, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
    finishTouches(EventTouch::EventCode::Cancelled, num, ids, xs, ys);
}

void GLView::finishTouches(EventTouch::EventCode code, int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    for (int i = 0; i < num; ++i) {
        auto it = g_touchIdToSlot.find(ids[i]);
        if (it == g_touchIdToSlot.end()) {
            continue;
        }
        const int slot = it->second;
        Touch* touch = g_touchSlots[slot];
        if (!touch) {
            // The tables disagree: give up on the call. The touches taken out
            // of their slots so far are untracked now and must not leak.
            for (Touch* finished : event.getTouches()) {
                finished->release();
            }
            return;
        }
        const Vec2 point = pixelToDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, point.x, point.y);
        touch->setFinished();
        event.addTouch(touch);
        // Cleared before the dispatch, so the tables no longer know the touch while listeners see
        // it; only references keep it alive from here.
        g_touchSlots[slot] = nullptr;
        freeSlot(slot);
        g_touchIdToSlot.erase(it);
    }
    if (event.getTouches().empty()) {
        return;
    }
    // The slots' references go once the end has been dispatched.
    const TouchReferences slots(event.getTouches(), true);
    // After dispatchTouches drops its own references, the holder above drops the slots' ones, so
    // each touch goes unless some other reference remains.
    dispatchTouches(event, code);
}

} // namespace lark
