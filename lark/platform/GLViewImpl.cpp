/*
 * Implements GLView over a PlatformView that owns the drawing surface. Views are created through
 * the platform's services. Swapping, presentation checks, keyboard focus and the content scale
 * defer to the view once one is attached. initWithScreenRect settles the shared surface formats,
 * asks the services for a view and attaches it through initWithEAGLView.
 */
#include "platform/GLViewImpl.h"

#include "core/Log.h"
#include "platform/PlatformView.h"

#include <GLES2/gl2ext.h>

namespace lark {

// These are the defaults until convertContextAttributes picks 8-bit RGBA or packed depth-stencil.
// An upgrade stays for every later view, since nothing sets these back.
std::string GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
GLenum GLViewImpl::depthFormat = GL_DEPTH_COMPONENT16;

GLViewImpl* GLViewImpl::createWithEAGLView(PlatformView* view) {
    return makeRef<GLViewImpl>([&](GLViewImpl* glView) { return glView->initWithEAGLView(view); });
}

GLViewImpl* GLViewImpl::create(const std::string&) {
    return makeRef<GLViewImpl>([](GLViewImpl* glView) { return glView->initFullScreen(); });
}

void GLViewImpl::convertContextAttributes() {
    const GLContextAttributes attributes = getContextAttributes();
    if (attributes.redBits == 8 && attributes.greenBits == 8 && attributes.blueBits == 8 &&
        attributes.alphaBits == 8) {
        pixelFormat = kEAGLColorFormatRGBA8;
    }
    if (attributes.depthBits == 24 && attributes.stencilBits == 8) {
        depthFormat = GL_DEPTH24_STENCIL8_OES;
    }
}

GLViewImpl::GLViewImpl() = default;

GLViewImpl::~GLViewImpl() = default;

bool GLViewImpl::initWithEAGLView(PlatformView* view) {
    if (!view) {
        log("GLViewImpl: no platform view");
        return false;
    }
    _eaglView = view;
    _frameSize = Size(static_cast<float>(view->getWidth()), static_cast<float>(view->getHeight()));
    // The design size starts equal to the frame size, so content maps one to one until it is
    // changed.
    _designResolutionSize = _frameSize;
    return true;
}

bool GLViewImpl::initWithScreenRect(const Rect& rect) {
    // The formats are settled before the view is made, because createView receives them.
    convertContextAttributes();
    const PlatformView::Services& services = PlatformView::getServices();
    PlatformView* view =
        services.createView ? services.createView(rect, pixelFormat, depthFormat, false, false, 0) : nullptr;
    if (!view) {
        log("GLViewImpl: the platform could not make a view");
        return false;
    }
    view->setMultipleTouchEnabled(true);
    return initWithEAGLView(view);
}

bool GLViewImpl::initFullScreen() {
    const PlatformView::Services& services = PlatformView::getServices();
    if (!services.mainScreenBounds) {
        log("GLViewImpl: the platform has no main screen");
        return false;
    }
    return initWithScreenRect(services.mainScreenBounds());
}

void GLViewImpl::end() {
    const PlatformView::Services& services = PlatformView::getServices();
    if (services.destroyDisplayLink) {
        services.destroyDisplayLink();
    }
    if (_eaglView) {
        _eaglView->removeFromSuperview();
    }
    // release is the last step; nothing touches members after it.
    release();
}

bool GLViewImpl::isOpenGLReady() {
    return _eaglView != nullptr;
}

void GLViewImpl::swapBuffers() {
    if (_eaglView) {
        _eaglView->swapBuffers();
    }
}

uint64_t GLViewImpl::getPresentationSignature() const {
    // Without a view the signature is 0.
    return _eaglView ? _eaglView->getPresentationSignature() : 0;
}

bool GLViewImpl::needsPresentation() const {
    return _eaglView && _eaglView->needsPresentation();
}

void GLViewImpl::setIMEKeyboardState(bool open) {
    if (!_eaglView) {
        return;
    }
    if (open) {
        _eaglView->becomeFirstResponder();
    } else {
        _eaglView->resignFirstResponder();
    }
}

bool GLViewImpl::setContentScaleFactor(float scaleFactor) {
    // getContentScaleFactor reads the view's own factor, not these fields.
    _scaleX = _scaleY = scaleFactor;
    if (_eaglView) {
        _eaglView->setNeedsLayout();
    }
    return true;
}

float GLViewImpl::getContentScaleFactor() const {
    return _eaglView ? _eaglView->getContentScaleFactor() : 1.0f;
}

bool GLViewImpl::isRetinaDisplay() const {
    // Only an exact factor of 2 counts, so 3.0 gives false.
    return getContentScaleFactor() == 2.0f;
}

PlatformView* GLViewImpl::getEAGLView() const {
    return _eaglView;
}

} // namespace lark
