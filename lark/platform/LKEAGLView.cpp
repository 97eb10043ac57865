#include "platform/LKEAGLView.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "core/SeenChanges.h"
#include "platform/LKDevice.h"
#include "platform/LKDirectorCaller.h"
#include "platform/LKES2Renderer.h"
#include "platform/LKGLError.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKScreen.h"
#include "platform/SavedGLState.h"
#include "platform/ScaledSurface.h"
#include "platform/libraries/SDLLibrary.h"
#include "rendering/GLProgram.h"
#include "rendering/GLStateCache.h"
#include "rendering/Shaders.h"
#include "scene/IMEDispatcher.h"

#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include <xxhash.h>

namespace lark {

namespace {

enum TouchPhase { kBegan = 0, kMoved = 1, kEnded = 2, kCancelled = 3 };

// Views by window id (not retained: a view leaves the table when it goes).
std::map<uint32_t, LKEAGLView*>& viewsByWindow() {
    static auto* views = new std::map<uint32_t, LKEAGLView*>();
    return *views;
}

LKEAGLView* g_keyView = nullptr;

PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferFunction() {
    static const auto function =
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(SDL_GL_GetProcAddress("glDiscardFramebufferEXT"));
    return function;
}

// The picture has straight alpha; the frame is blended as premultiplied.
const char* const kOverlayFragmentShader = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
varying vec2 v_texCoord;
void main() {
    vec4 color = texture2D(u_texture, v_texCoord);
    float alpha = color.a * u_alpha;
    gl_FragColor = vec4(color.rgb * alpha, alpha);
}
)";

void setSurfaceAttributes(const std::string& pixelFormat, GLenum depthFormat, bool ownFramebuffer,
                          bool multiSampling, unsigned samples) {
    // SDL loads its GL library when the window is made, the one of the
    // profile asked for by then: asked for later, its EGL drivers (the
    // offscreen one among them) load the desktop GL library and its GLX
    // dispatch as well, for nothing.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    const bool rgb565 = LKEAGLView::convertPixelFormat(pixelFormat) == GL_RGB565;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgb565 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, rgb565 ? 0 : 8);
    int depthBits = 0;
    int stencilBits = 0;
    if (!ownFramebuffer) {
        switch (depthFormat) {
        case 0:
            break;
        case GL_DEPTH24_STENCIL8_OES:
            depthBits = 24;
            stencilBits = 8;
            break;
        case GL_DEPTH_COMPONENT24_OES:
            depthBits = 24;
            break;
        default:
            depthBits = 16;
            break;
        }
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
    const bool multisampleSurface = !ownFramebuffer && multiSampling && samples > 0;
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisampleSurface ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisampleSurface ? static_cast<int>(samples) : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

} // namespace

// Creation.

LKEAGLView* LKEAGLView::viewWithFrame(const Rect& frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, false, 0);
}

LKEAGLView* LKEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat) {
    return viewWithFrame(frame, pixelFormat, 0, false, false, 0);
}

LKEAGLView* LKEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat) {
    return viewWithFrame(frame, pixelFormat, depthFormat, false, false, 0);
}

LKEAGLView* LKEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                      bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples) {
    return makeRef<LKEAGLView>([&](LKEAGLView* view) {
        return view->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling,
                                   numberOfSamples);
    });
}

bool LKEAGLView::initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                               bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples) {
    // Starting the video system opens SDL, every function of it.
    if (!LKPlatformApplication::sharedApplication()->startVideo()) {
        return false;
    }
    _frame = frame;
    _isUseUITextField = true;
    _pixelFormat = pixelFormat;
    _depthFormat = depthFormat;
    _multiSampling = multiSampling;
    _requestedSamples = numberOfSamples;
    _preserveBackbuffer = preserveBackbuffer;
    _markedText.clear();
    _contentScaleFactor = LKScreen::mainScreen()->getScale();

    if (!setupSurface()) {
        return false;
    }
    _originalRect = _frame;
    return true;
}

bool LKEAGLView::setupSurface() {
    // The window is the surface the frames are shown on. Without a display
    // its surface cannot follow the window's size, so the renderer draws
    // into a framebuffer of its own.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool ownFramebuffer = driver && std::strcmp(driver, "offscreen") == 0;
    setSurfaceAttributes(_pixelFormat, _depthFormat, ownFramebuffer, _multiSampling, _requestedSamples);
    const Size pixels = surfacePixels();
    const int pixelsWide = static_cast<int>(pixels.width);
    const int pixelsHigh = static_cast<int>(pixels.height);
    // The GL driver is loaded before the window, so that a driver that
    // cannot be loaded is told from a window that cannot be made; the window
    // holds its own reference to it.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        log("LKEAGLView: the GL driver cannot be loaded: %s", SDL_GetError());
    } else {
        _window = SDL_CreateWindow("lark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixelsWide,
                                   pixelsHigh, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!_window) {
            log("LKEAGLView: no window: %s", SDL_GetError());
        }
        SDL_GL_UnloadLibrary();
    }
    if (_window) {
        _windowID = SDL_GetWindowID(_window);
        viewsByWindow()[_windowID] = this;
        _renderer = LKES2Renderer::create(_window, _depthFormat, convertPixelFormat(_pixelFormat),
                                          _multiSampling, _requestedSamples, ownFramebuffer);
    }
    if (!_renderer) {
        // A fixed text, its letter O included: what reads the log matches it.
        log("OpenGL ES 2.O is required.");
        return false;
    }
    _discardFramebufferSupported = true;
    LKCheckGLError("LKEAGLView::setupSurface", __LINE__);
    return true;
}

LKEAGLView::~LKEAGLView() {
    if (_isFirstResponder) {
        SDL_StopTextInput();
    }
    if (_renderer) {
        _renderer->makeCurrent();
        releaseOverlayResources();
    }
    _overlays.clear();
    _renderer.reset();
    if (g_keyView == this) {
        g_keyView = nullptr;
    }
    if (_window) {
        viewsByWindow().erase(_windowID);
        SDL_DestroyWindow(_window);
    }
}

GLenum LKEAGLView::convertPixelFormat(const std::string& pixelFormat) {
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

// Sizes and conversions.

int LKEAGLView::getWidth() const {
    return static_cast<int>(static_cast<int>(_frame.size.width) * _contentScaleFactor);
}

int LKEAGLView::getHeight() const {
    return static_cast<int>(static_cast<int>(_frame.size.height) * _contentScaleFactor);
}

void* LKEAGLView::context() const {
    return _renderer ? _renderer->context() : nullptr;
}

Vec2 LKEAGLView::convertPointFromViewToSurface(const Vec2& point) const {
    const Rect bounds = getBounds();
    return Vec2((point.x - bounds.origin.x) / bounds.size.width * _size.width,
                (point.y - bounds.origin.y) / bounds.size.height * _size.height);
}

Rect LKEAGLView::convertRectFromViewToSurface(const Rect& rect) const {
    const Rect bounds = getBounds();
    return Rect((rect.origin.x - bounds.origin.x) / bounds.size.width * _size.width,
                (rect.origin.y - bounds.origin.y) / bounds.size.height * _size.height,
                rect.size.width / bounds.size.width * _size.width,
                rect.size.height / bounds.size.height * _size.height);
}

Size LKEAGLView::surfacePixels() const {
    return Size(static_cast<float>(std::max(1, static_cast<int>(_frame.size.width * _contentScaleFactor))),
                static_cast<float>(std::max(1, static_cast<int>(_frame.size.height * _contentScaleFactor))));
}

Vec2 LKEAGLView::windowToView(float x, float y) const {
    int windowWide = 0;
    int windowHigh = 0;
    SDL_GetWindowSize(_window, &windowWide, &windowHigh);
    int drawableWide = 0;
    int drawableHigh = 0;
    SDL_GL_GetDrawableSize(_window, &drawableWide, &drawableHigh);
    // The window shows the view where the surface is placed in it: all of it
    // while it has the view's size, else scaled to fit between black bars.
    const Rect shown = ScaledSurface::fit(
        surfacePixels(), Size(static_cast<float>(drawableWide), static_cast<float>(drawableHigh)));
    if (windowWide <= 0 || windowHigh <= 0 || shown.size.width <= 0 || shown.size.height <= 0) {
        return Vec2(x, y);
    }
    const float pixelX = x * static_cast<float>(drawableWide) / static_cast<float>(windowWide);
    const float pixelY = y * static_cast<float>(drawableHigh) / static_cast<float>(windowHigh);
    return Vec2((pixelX - shown.origin.x) * _frame.size.width / shown.size.width,
                (pixelY - shown.origin.y) * _frame.size.height / shown.size.height);
}

bool LKEAGLView::showsPoint(const Vec2& location) const {
    return location.x >= 0 && location.y >= 0 && location.x < _frame.size.width &&
           location.y < _frame.size.height;
}

// The window.

void LKEAGLView::makeKeyAndVisible() {
    if (!_window) {
        return;
    }
    if (!_inWindow) {
        _inWindow = true;
        retain();
    }
    _leftWindow = false;
    g_keyView = this;
    SDL_ShowWindow(_window);
    setNeedsLayout();
}

void LKEAGLView::setTitle(const std::string& title) {
    if (_window) {
        SDL_SetWindowTitle(_window, title.c_str());
    }
}

void LKEAGLView::setFrame(const Rect& frame) {
    const bool resized = !frame.size.equals(_frame.size);
    _frame = frame;
    if (!resized) {
        return;
    }
    setNeedsLayout();
    if (_window) {
        // Until the window has the new size too, or where it keeps another,
        // it shows the view scaled.
        const Size pixels = surfacePixels();
        SDL_SetWindowSize(_window, static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    }
}

void LKEAGLView::removeFromSuperview() {
    if (!_inWindow) {
        return;
    }
    _inWindow = false;
    if (_window) {
        SDL_HideWindow(_window);
    }
    if (g_keyView == this) {
        g_keyView = nullptr;
    }
    // The window's hold on the view goes however the touches' ends go: this
    // may be the last reference.
    const ScopeExit letGo([this] { release(); });
    // The last window taken down ends the run, as closing it does: nothing
    // would be left to show or to take input (the GL view's end, at the
    // director's, takes its window down). Decided once the touches' ends
    // have been told, whose listeners may show a window again, and however
    // they end.
    const ScopeExit endRunWithoutWindow([] {
        const bool windowLeft = std::any_of(viewsByWindow().begin(), viewsByWindow().end(),
                                            [](const auto& entry) { return entry.second->_inWindow; });
        if (!windowLeft) {
            LKPlatformApplication::sharedApplication()->terminate();
        }
    });
    _leftWindow = true;
    cancelTouches();
}

void LKEAGLView::cancelTouches() {
    // Without its window, nothing would end the touches in progress on the
    // view: the engine's end as cancelled, its overlays hear no more of theirs.
    _touchCancels.note();
    _overlayTouches.clear();
    _mouseDown = false;
    _singleTouchActive = false;
    if (_engineTouches.empty()) {
        return;
    }
    std::vector<TouchPoint> touches;
    for (const auto& touch : _engineTouches) {
        touches.push_back({touch.first, touch.second});
    }
    _engineTouches.clear();
    sendTouchesToGLView(kCancelled, touches);
}

LKEAGLView* LKEAGLView::viewForWindowID(uint32_t windowID) {
    if (windowID == 0) {
        return g_keyView;
    }
    auto found = viewsByWindow().find(windowID);
    return found == viewsByWindow().end() ? nullptr : found->second;
}

void LKEAGLView::layoutViewsIfNeeded() {
    // Held through every layout (each draws a frame, whose calls may take
    // views off the screen), and let go of however the layouts end.
    Vector<LKEAGLView*> views;
    for (const auto& entry : viewsByWindow()) {
        if (entry.second->_inWindow && entry.second->_needsLayout) {
            views.pushBack(entry.second);
        }
    }
    for (LKEAGLView* view : views) {
        // An earlier layout's frame may have taken this one off the screen.
        if (view->_inWindow) {
            view->layoutIfNeeded();
        }
    }
}

void LKEAGLView::installPlatformServices() {
    PlatformView::Services services;
    services.mainScreenBounds = [] { return LKScreen::mainScreen()->getBounds(); };
    services.createView = [](const Rect& frame, const std::string& pixelFormat, uint32_t depthFormat,
                             bool preserveBackbuffer, bool multiSampling,
                             unsigned numberOfSamples) -> PlatformView* {
        LKEAGLView* view = viewWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling,
                                         numberOfSamples);
        if (view) {
            // A view made for the GL view fills the screen; its window keeps it.
            view->makeKeyAndVisible();
        }
        return view;
    };
    services.destroyDisplayLink = [] { LKDirectorCaller::destroy(); };
    PlatformView::setServices(services);
}

// Layout and presenting.

void LKEAGLView::layoutIfNeeded() {
    if (_needsLayout) {
        layoutSubviews();
    }
}

void LKEAGLView::layoutSubviews() {
    _needsLayout = false;
    if (!_renderer) {
        return;
    }
    _renderer->makeCurrent();
    const Size pixels = surfacePixels();
    _renderer->resizeFromLayer(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    _size = _renderer->backingSize();
    ++_surfaceRevision;
    Director::getInstance()->drawFrame();
}

void LKEAGLView::makeCurrent() {
    if (_renderer) {
        _renderer->makeCurrent();
    }
}

void LKEAGLView::swapBuffers() {
    if (!_renderer) {
        return;
    }
    drawOverlays();
    // What the window shows from here on: the surface as it is, or scaled.
    _renderer->drawSurfaceIntoWindow();

    std::vector<ScreenshotCallback> callbacks;
    callbacks.swap(_screenshotCallbacks);
    int width = 0;
    int height = 0;
    std::vector<uint8_t> picture;
    if (!callbacks.empty()) {
        width = _renderer->getWindowWidth();
        height = _renderer->getWindowHeight();
        std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL gives the bottom row first; the picture starts at the top.
        picture.resize(rows.size());
        const size_t stride = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(picture.data() + static_cast<size_t>(y) * stride,
                        rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
        }
    }

    // The depth buffer is not needed once the frame is finished.
    if (_discardFramebufferSupported && _depthFormat && !_renderer->isMultiSampling()) {
        if (PFNGLDISCARDFRAMEBUFFEREXTPROC discard = discardFramebufferFunction()) {
            const GLenum attachment = _renderer->usesOwnFramebuffer() ? GL_DEPTH_ATTACHMENT : GL_DEPTH_EXT;
            discard(GL_FRAMEBUFFER, 1, &attachment);
        }
    }
    // Input given while this frame was made was meant for the picture on
    // screen until now: it is taken as such before the new one shows.
    LKPlatformApplication::sharedApplication()->takeWaitingEvents();
    _renderer->presentRenderbuffer();

    if (callbacks.empty()) {
        return;
    }
    // A callback may take the view off the screen: it is held. One that
    // throws leaves those after it waiting for the next swap, as they were.
    const RetainGuard hold(this);
    size_t called = 0;
    const ScopeExit rest([this, &callbacks, &called] {
        _screenshotCallbacks.insert(
            _screenshotCallbacks.begin(),
            std::make_move_iterator(callbacks.begin() + static_cast<ptrdiff_t>(called)),
            std::make_move_iterator(callbacks.end()));
    });
    while (called < callbacks.size()) {
        const ScreenshotCallback callback = std::move(callbacks[called++]);
        callback(width, height, picture);
    }
}

uint64_t LKEAGLView::getPresentationSignature() const {
    struct OverlayState {
        const LKOverlayView* overlay;
        uint64_t revision;
    };
    std::vector<OverlayState> state;
    state.reserve(_overlays.size() + 1);
    state.push_back({nullptr, _surfaceRevision});
    for (const LKOverlayView* overlay : _overlays) {
        state.push_back({overlay, overlay->getRevision()});
    }
    return XXH3_64bits(state.data(), state.size() * sizeof(OverlayState));
}

void LKEAGLView::screenshotAfterNextSwap(ScreenshotCallback callback) {
    if (callback) {
        _screenshotCallbacks.push_back(std::move(callback));
    }
}

// Overlays.

void LKEAGLView::addOverlay(LKOverlayView* overlay) {
    if (!overlay) {
        return;
    }
    // Added again: it moves to the top.
    const bool onTop = !_overlays.empty() && _overlays.back() == overlay;
    overlay->retain();
    _overlays.eraseObject(overlay);
    _overlays.pushBack(overlay);
    overlay->release();
    // What lies under the pointer changed (a menu or a page came). One that
    // comes unseen (hidden, or to fade in, as a toast does) changes nothing.
    if (!onTop && !overlay->isHidden() && overlay->getAlpha() > 0.0f) {
        SeenChanges::note();
    }
}

void LKEAGLView::removeOverlay(LKOverlayView* overlay) {
    if (!overlay || !_overlays.contains(overlay)) {
        return;
    }
    for (auto it = _overlayTouches.begin(); it != _overlayTouches.end();) {
        it = it->second == overlay ? _overlayTouches.erase(it) : std::next(it);
    }
    if (_renderer) {
        _renderer->makeCurrent();
        overlay->releaseTexture();
    }
    // What lies under the pointer changes, unless it was unseen (a toast
    // faded out): asked before the view lets go of what may be the
    // overlay's last hold.
    if (!overlay->isHidden() && overlay->getAlpha() > 0.0f) {
        SeenChanges::note();
    }
    _overlays.eraseObject(overlay);
}

bool LKEAGLView::prepareOverlayProgram() {
    if (_overlayProgram) {
        return true;
    }
    // Held from the start, never autoreleased: the program goes while the
    // view's context is current (releaseOverlayResources).
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        log("LKEAGLView: no memory for the overlay program");
        return false;
    }
    if (!program->initWithSources(shaders::clipSpaceTextureVert, kOverlayFragmentShader) ||
        !program->linkProgram()) {
        // The program said why.
        program->release();
        return false;
    }
    _overlayProgram = program;
    _overlayAlphaLocation = program->getUniformLocation("u_alpha");
    program->use();
    glUniform1i(program->getUniformLocation("u_texture"), 0);
    return true;
}

void LKEAGLView::releaseOverlayResources() {
    for (LKOverlayView* overlay : _overlays) {
        overlay->releaseTexture();
    }
    if (_overlayProgram) {
        _overlayProgram->release();
        _overlayProgram = nullptr;
    }
}

void LKEAGLView::paintOverlays() {
    // A handler may take overlays off the view, or the view off the screen,
    // or make another view's context current: the copy holds each overlay,
    // and the view is held.
    const RetainGuard hold(this);
    const Vector<LKOverlayView*> overlays = _overlays;
    for (LKOverlayView* overlay : overlays) {
        if (_overlays.contains(overlay) && !overlay->isHidden()) {
            overlay->paintIfNeeded();
        }
    }
    if (SDL_GL_GetCurrentContext() != _renderer->context()) {
        _renderer->makeCurrent();
    }
}

void LKEAGLView::drawOverlays() {
    paintOverlays();
    std::vector<LKOverlayView*> visible;
    for (LKOverlayView* overlay : _overlays) {
        if (!overlay->isHidden() && overlay->getAlpha() > 0.0f && overlay->getPixelsWide() > 0 &&
            overlay->getFrame().size.width > 0 && overlay->getFrame().size.height > 0) {
            visible.push_back(overlay);
        }
    }
    const int surfaceWide = _renderer->getBackingWidth();
    const int surfaceHigh = _renderer->getBackingHeight();
    if (visible.empty() || surfaceWide <= 0 || surfaceHigh <= 0 || !prepareOverlayProgram()) {
        return;
    }

    // The engine's state around the overlays is put back as the function ends.
    const SavedGLState saved;

    glViewport(0, 0, surfaceWide, surfaceHigh);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _overlayProgram->use();
    GLStateCache::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLStateCache::enableVertexAttribArrays((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                           (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));

    for (LKOverlayView* overlay : visible) {
        const GLuint texture = overlay->prepareTexture();
        if (!texture) {
            continue;
        }
        const Rect& frame = overlay->getFrame();
        const float left = frame.origin.x * _contentScaleFactor;
        const float top = frame.origin.y * _contentScaleFactor;
        const float right = (frame.origin.x + frame.size.width) * _contentScaleFactor;
        const float bottom = (frame.origin.y + frame.size.height) * _contentScaleFactor;
        // Screen corners clockwise from the top left, in pixels.
        const Vec2 screen[4] = {Vec2(left, top), Vec2(right, top), Vec2(right, bottom), Vec2(left, bottom)};
        // A clockwise quarter turn moves each picture corner one screen corner
        // on: the picture's top left, and where its right and bottom lead.
        const int turns = overlay->getQuarterTurns();
        const Vec2 origin = screen[turns % 4];
        const Vec2 across = screen[(1 + turns) % 4] - origin;
        const Vec2 down = screen[(3 + turns) % 4] - origin;

        // The picture lies in the texture as a ring: its columns from the
        // origin to the texture's right edge, then those wrapped round to
        // its left; the rows likewise. One quad for each part.
        const int wide = overlay->getPixelsWide();
        const int high = overlay->getPixelsHigh();
        struct Span {
            int picture; ///< the first picture pixel
            int texture; ///< where it lies in the texture
            int length;
        };
        auto spans = [](int origin, int length, Span out[2]) {
            out[0] = Span{0, origin, length - origin};
            out[1] = Span{length - origin, 0, origin};
            return origin == 0 ? 1 : 2;
        };
        Span columns[2];
        Span rows[2];
        const int columnCount = spans(overlay->getTextureOriginX(), wide, columns);
        const int rowCount = spans(overlay->getTextureOriginY(), high, rows);
        GLfloat positions[4 * 6 * 2];
        GLfloat texCoords[4 * 6 * 2];
        int vertices = 0;
        for (int r = 0; r < rowCount; ++r) {
            for (int c = 0; c < columnCount; ++c) {
                // Two triangles: top left, top right, bottom left; top right,
                // bottom right, bottom left.
                static const int kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& corner : kCorners) {
                    const int pictureX = columns[c].picture + corner[0] * columns[c].length;
                    const int pictureY = rows[r].picture + corner[1] * rows[r].length;
                    const float u = static_cast<float>(pictureX) / static_cast<float>(wide);
                    const float v = static_cast<float>(pictureY) / static_cast<float>(high);
                    const Vec2 at = origin + across * u + down * v;
                    positions[vertices * 2] = at.x / static_cast<float>(surfaceWide) * 2.0f - 1.0f;
                    positions[vertices * 2 + 1] = 1.0f - at.y / static_cast<float>(surfaceHigh) * 2.0f;
                    texCoords[vertices * 2] =
                        static_cast<float>(columns[c].texture + corner[0] * columns[c].length) /
                        static_cast<float>(wide);
                    texCoords[vertices * 2 + 1] =
                        static_cast<float>(rows[r].texture + corner[1] * rows[r].length) /
                        static_cast<float>(high);
                    ++vertices;
                }
            }
        }
        GLStateCache::bindTexture2D(texture);
        glUniform1f(_overlayAlphaLocation, overlay->getAlpha());
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glDrawArrays(GL_TRIANGLES, 0, vertices);
    }

    LKCheckGLError("LKEAGLView::drawOverlays", __LINE__);
}

// Touches.

void LKEAGLView::touchesBegan(const std::vector<TouchPoint>& touches) {
    deliverTouches(kBegan, touches);
}

void LKEAGLView::touchesMoved(const std::vector<TouchPoint>& touches) {
    deliverTouches(kMoved, touches);
}

void LKEAGLView::touchesEnded(const std::vector<TouchPoint>& touches) {
    deliverTouches(kEnded, touches);
}

void LKEAGLView::touchesCancelled(const std::vector<TouchPoint>& touches) {
    deliverTouches(kCancelled, touches);
}

void LKEAGLView::deliverTouches(int phase, const std::vector<TouchPoint>& touches) {
    // The platform calls this: an overlay's handler may take the view off
    // the screen, and with it the window's last hold on the view.
    const RetainGuard hold(this);
    std::vector<TouchPoint> forEngine;
    // A handler that throws keeps no other touch of the call from where it
    // goes: the rest are offered, the engine is handed its own, and the
    // first exception goes on after that. The touch whose handler threw goes
    // nowhere further.
    std::exception_ptr thrown;
    for (const TouchPoint& touch : touches) {
        try {
            if (offerToOverlays(phase, touch)) {
                forEngine.push_back(touch);
            }
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
    if (!forEngine.empty()) {
        for (const TouchPoint& touch : forEngine) {
            if (phase == kBegan) {
                _engineTouches[touch.id] = touch.location;
            } else if (phase == kMoved) {
                auto open = _engineTouches.find(touch.id);
                if (open != _engineTouches.end()) {
                    open->second = touch.location;
                }
            } else {
                _engineTouches.erase(touch.id);
            }
        }
        sendTouchesToGLView(phase, forEngine);
    }
    // A handler that took the window down before the engine had its
    // touches: they end at once.
    if (_leftWindow && !_engineTouches.empty()) {
        cancelTouches();
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

bool LKEAGLView::offerToOverlays(int phase, const TouchPoint& touch) {
    static const LKOverlayView::TouchPhase kOverlayPhases[] = {
        LKOverlayView::TouchPhase::Began, LKOverlayView::TouchPhase::Moved, LKOverlayView::TouchPhase::Ended,
        LKOverlayView::TouchPhase::Cancelled};
    if (!_multipleTouchEnabled) {
        // One touch at a time: others are ignored for their whole life.
        if (phase == kBegan && !_singleTouchActive) {
            _singleTouchActive = true;
            _singleTouchId = touch.id;
        } else if (!_singleTouchActive || touch.id != _singleTouchId) {
            return false;
        }
        if (phase == kEnded || phase == kCancelled) {
            _singleTouchActive = false;
        }
    }
    if (phase == kBegan) {
        LKOverlayView* claimant = nullptr;
        // Offered to the overlays first, top-most first; the copy holds
        // each through its handler, which may take overlays off the view,
        // or take the window down, which cancels the touch.
        const ChangeCount::Mark cancels = _touchCancels.mark();
        Vector<LKOverlayView*> overlays;
        for (auto overlay = _overlays.rbegin(); overlay != _overlays.rend(); ++overlay) {
            overlays.pushBack(*overlay);
        }
        for (LKOverlayView* overlay : overlays) {
            if (_overlays.contains(overlay) && overlay->acceptsTouchAt(touch.location)) {
                if (overlay->touch(LKOverlayView::TouchPhase::Began, touch.location)) {
                    claimant = overlay;
                    break;
                }
            }
        }
        if (!claimant) {
            return true;
        }
        // An overlay that its own handler took off the view is told no more
        // of the touch, as one taken off later is not; nor is one whose
        // window is down, or was taken down meanwhile (and maybe shown
        // again): the touch ended then.
        if (_overlays.contains(claimant) && !_leftWindow && !_touchCancels.changedSince(cancels)) {
            _overlayTouches[touch.id] = claimant;
        }
        postOverlayTouched(claimant);
        return false;
    }
    auto claimed = _overlayTouches.find(touch.id);
    if (claimed == _overlayTouches.end()) {
        return true;
    }
    LKOverlayView* overlay = claimed->second;
    if (phase == kEnded || phase == kCancelled) {
        _overlayTouches.erase(claimed);
    }
    const RetainGuard holdOverlay(overlay);
    overlay->touch(kOverlayPhases[phase], touch.location);
    return false;
}

void LKEAGLView::postOverlayTouched(LKOverlayView* overlay) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher) {
        return;
    }
    const RetainGuard hold(overlay);
    EventCustom event(kOverlayTouchedEvent);
    event.setUserData(overlay);
    dispatcher->dispatchEvent(&event);
}

bool LKEAGLView::scrollWheel(const Vec2& location, const Vec2& notches) {
    // The platform calls this: a handler may take the view off the screen.
    const RetainGuard hold(this);
    // The copy holds each overlay through its handler.
    Vector<LKOverlayView*> overlays;
    for (auto overlay = _overlays.rbegin(); overlay != _overlays.rend(); ++overlay) {
        overlays.pushBack(*overlay);
    }
    for (LKOverlayView* overlay : overlays) {
        if (_overlays.contains(overlay) && overlay->acceptsWheelAt(location) &&
            overlay->wheel(location, notches)) {
            return true;
        }
    }
    return false;
}

void LKEAGLView::sendTouchesToGLView(int phase, const std::vector<TouchPoint>& touches) {
    GLView* glView = Director::getInstance()->getGLView();
    if (!glView) {
        return;
    }
    intptr_t ids[kMaxTouchesPerCall] = {};
    float xs[kMaxTouchesPerCall] = {};
    float ys[kMaxTouchesPerCall] = {};
    int count = 0;
    for (const TouchPoint& touch : touches) {
        if (count == kMaxTouchesPerCall) {
            break;
        }
        ids[count] = touch.id;
        xs[count] = touch.location.x * _contentScaleFactor;
        ys[count] = touch.location.y * _contentScaleFactor;
        ++count;
    }
    switch (phase) {
    case kBegan:
        glView->handleTouchesBegin(count, ids, xs, ys);
        break;
    case kMoved:
        glView->handleTouchesMove(count, ids, xs, ys);
        break;
    case kEnded:
        glView->handleTouchesEnd(count, ids, xs, ys);
        break;
    default:
        glView->handleTouchesCancel(count, ids, xs, ys);
        break;
    }
}

// First responder and text input.

bool LKEAGLView::canBecomeFirstResponder() {
    _markedText.clear();
    return !_isUseUITextField;
}

bool LKEAGLView::becomeFirstResponder() {
    _isUseUITextField = false;
    if (_isFirstResponder) {
        return true;
    }
    if (!canBecomeFirstResponder()) {
        return false;
    }
    _isFirstResponder = true;
    SDL_StartTextInput();
    postKeyboard(true);
    return true;
}

bool LKEAGLView::resignFirstResponder() {
    _isUseUITextField = true;
    if (!_isFirstResponder) {
        return true;
    }
    _isFirstResponder = false;
    SDL_StopTextInput();
    postKeyboard(false);
    return true;
}

void LKEAGLView::insertText(const std::string& text) {
    _markedText.clear();
    IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), std::strlen(text.c_str()));
}

void LKEAGLView::deleteBackward() {
    _markedText.clear();
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
}

void LKEAGLView::setMarkedText(const std::string& text) {
    _markedText = text;
}

void LKEAGLView::unmarkText() {
    if (_markedText.empty()) {
        return;
    }
    // Unmarked before the text is handed on: what takes it may mark new text,
    // or throw, and the text is committed once.
    const std::string text = std::move(_markedText);
    _markedText.clear();
    IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), std::strlen(text.c_str()));
}

// Keyboard notifications.

void LKEAGLView::postKeyboard(bool show) {
    // The keyboard's listeners may take the view off the screen, its
    // window's hold with it: the view is held until both are posted.
    const RetainGuard hold(this);
    const ChangeCount::Mark move = _keyboardMoves.note();
    const float width = _frame.size.width;
    const float height = _frame.size.height;
    const Rect shown(0, height - kKeyboardHeight, width, kKeyboardHeight);
    const Rect hidden(0, height, width, kKeyboardHeight);
    const Rect& from = show ? hidden : shown;
    const Rect& to = show ? shown : hidden;
    const KeyboardNotification second = show ? KeyboardNotification::DidShow : KeyboardNotification::DidHide;
    // The listeners of the first notice may close the keyboard again, or
    // open it (a field taken away as the keyboard shows lets go of it): that
    // move posts its own pair and ends this one, whose second notice is not
    // posted. A listener that throws does not keep the move from ending: the
    // second notice follows, then the exception goes on.
    try {
        onKeyboardNotification(show ? KeyboardNotification::WillShow : KeyboardNotification::WillHide, from,
                               to, kKeyboardAnimationDuration);
    } catch (...) {
        if (!_keyboardMoves.changedSince(move)) {
            onKeyboardNotification(second, from, to, kKeyboardAnimationDuration);
        }
        throw;
    }
    if (!_keyboardMoves.changedSince(move)) {
        onKeyboardNotification(second, from, to, kKeyboardAnimationDuration);
    }
}

void LKEAGLView::onKeyboardNotification(KeyboardNotification notification, const Rect& beginRect,
                                        const Rect& endRect, double duration) {
    Rect begin = beginRect;
    Rect end = endRect;
    const float viewHeight = _frame.size.height;

    // The interface is always upright on the desktop: only the y axis turns
    // over, so that the origin is at the bottom.
    begin.origin.y = viewHeight - begin.origin.y - begin.size.height;
    end.origin.y = viewHeight - end.origin.y - end.size.height;

    for (Rect* rect : {&begin, &end}) {
        rect->origin.x *= _contentScaleFactor;
        rect->origin.y *= _contentScaleFactor;
        rect->size.width *= _contentScaleFactor;
        rect->size.height *= _contentScaleFactor;
    }

    GLView* glView = Director::getInstance()->getGLView();
    if (glView) {
        const float offset = glView->getViewportRect().origin.y;
        if (offset < 0.0f) {
            begin.origin.y += offset;
            begin.size.height -= offset;
            end.size.height -= offset;
        }
        const float scaleX = glView->getScaleX();
        const float scaleY = glView->getScaleY();
        for (Rect* rect : {&begin, &end}) {
            rect->origin.x /= scaleX;
            rect->origin.y /= scaleY;
            rect->size.width /= scaleX;
            rect->size.height /= scaleY;
        }
    }

    KeyboardNotificationInfo info;
    info.begin = begin;
    info.end = end;
    info.duration = static_cast<float>(duration);
    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    switch (notification) {
    case KeyboardNotification::WillShow:
        dispatcher->dispatchKeyboardWillShow(info);
        break;
    case KeyboardNotification::DidShow:
        // Shown before its listeners hear it: one may close it again.
        _caretRect = end;
        _caretRect.origin.y = viewHeight - (end.origin.y + end.size.height + kSmallSystemFontSize);
        _caretRect.size.height = 0;
        _isKeyboardShown = true;
        dispatcher->dispatchKeyboardDidShow(info);
        break;
    case KeyboardNotification::WillHide:
        dispatcher->dispatchKeyboardWillHide(info);
        break;
    case KeyboardNotification::DidHide:
        _caretRect = Rect::ZERO;
        _isKeyboardShown = false;
        dispatcher->dispatchKeyboardDidHide(info);
        break;
    }
}

// Platform events.

void LKEAGLView::handleEvent(const SDL_Event& event) {
    // Keep the view through its own handling: a handler may take it off screen.
    const RetainGuard hold(this);
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT &&
            !_mouseDown) {
            const Vec2 location =
                windowToView(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            // A press on the bars around a scaled view touches nothing.
            if (!showsPoint(location)) {
                break;
            }
            _mouseDown = true;
            _mouseLocation = location;
            touchesBegan({{0, _mouseLocation}});
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID && _mouseDown) {
            _mouseLocation =
                windowToView(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            touchesMoved({{0, _mouseLocation}});
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT && _mouseDown) {
            _mouseDown = false;
            _mouseLocation =
                windowToView(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            touchesEnded({{0, _mouseLocation}});
        }
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.which != SDL_TOUCH_MOUSEID) {
            const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            scrollWheel(
                windowToView(static_cast<float>(event.wheel.mouseX), static_cast<float>(event.wheel.mouseY)),
                Vec2(sign * event.wheel.preciseX, sign * event.wheel.preciseY));
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event.key);
        break;
    case SDL_TEXTINPUT:
        if (_isFirstResponder) {
            insertText(event.text.text);
        }
        break;
    case SDL_TEXTEDITING:
        if (_isFirstResponder) {
            setMarkedText(event.edit.text);
        }
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    default:
        break;
    }
}

Vec2 LKEAGLView::fingerToView(const SDL_TouchFingerEvent& finger) const {
    int windowWide = 0;
    int windowHigh = 0;
    SDL_GetWindowSize(_window, &windowWide, &windowHigh);
    return windowToView(finger.x * static_cast<float>(windowWide), finger.y * static_cast<float>(windowHigh));
}

void LKEAGLView::handleFingerEvents(uint32_t type, const std::vector<SDL_TouchFingerEvent>& fingers) {
    std::vector<TouchPoint> touches;
    for (const SDL_TouchFingerEvent& finger : fingers) {
        if (touches.size() == static_cast<size_t>(kMaxTouchesPerCall)) {
            break;
        }
        // Finger ids start above the mouse's 0.
        TouchPoint touch;
        touch.id = static_cast<intptr_t>(finger.fingerId) + 1;
        touch.location = fingerToView(finger);
        // A finger put down on the bars around a scaled view touches nothing.
        if (type == SDL_FINGERDOWN && !showsPoint(touch.location)) {
            continue;
        }
        touches.push_back(touch);
    }
    if (touches.empty()) {
        return;
    }
    const RetainGuard hold(this);
    if (type == SDL_FINGERDOWN) {
        touchesBegan(touches);
    } else if (type == SDL_FINGERMOTION) {
        touchesMoved(touches);
    } else if (type == SDL_FINGERUP) {
        touchesEnded(touches);
    }
}

void LKEAGLView::handleKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_ESCAPE) {
        if (!key.repeat) {
            dispatchBackKey(down);
        }
        return;
    }
    if (!down) {
        return;
    }
    if (code >= SDLK_F1 && code <= SDLK_F6) {
        if (!key.repeat) {
            LKDevice::currentDevice()->setOrientation(static_cast<int>(code - SDLK_F1) + 1);
        }
        return;
    }
    if (!_isFirstResponder) {
        return;
    }
    if (code == SDLK_BACKSPACE) {
        deleteBackward();
    } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
        insertText("\n");
    }
}

void LKEAGLView::dispatchBackKey(bool pressed) {
    Director* director = Director::getInstance();
    if (EventDispatcher* dispatcher = director->getEventDispatcher()) {
        EventKeyboard event(EventKeyboard::KeyCode::Back, pressed);
        dispatcher->dispatchEvent(&event);
    }
}

void LKEAGLView::handleWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window has a new size, asked for by setFrame or given from
        // outside: the view keeps its own, and is shown in the window as it
        // is or scaled to fit. Laid out at once, drawing one frame.
        if (_inWindow) {
            layoutSubviews();
        } else {
            setNeedsLayout();
        }
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        // What the window showed may be gone: the next frame is drawn anew.
        ++_surfaceRevision;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (_mouseDown) {
            _mouseDown = false;
            touchesCancelled({{0, _mouseLocation}});
        }
        break;
    default:
        break;
    }
}

} // namespace lark
