/*
 * Connects a WebView widget to a platform wrapper. The constructor makes and retains the wrapper
 * and installs four forwarders that pass its page events to the widget's callbacks. The destructor
 * clears those forwarders before releasing the wrapper. Loading, scaling and visibility calls pass
 * straight through, and each does nothing when no wrapper could be made. draw moves the wrapper
 * onto the node's on-screen rectangle, and only when the transform flag is set.
 */
#include "platform/WebViewImpl.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "platform/PlatformView.h"
#include "platform/UIWebViewWrapper.h"
#include "scene/Node.h"
#include "widgets/WebView.h"

namespace lark::experimental::ui {

WebViewImpl::WebViewImpl(WebView* webView) : _webView(webView) {
    _uiWebViewWrapper = UIWebViewWrapper::webViewWrapper();
    // With no wrapper, the forwarders are never installed and every later method skips its work
    // because of its null check.
    if (!_uiWebViewWrapper) {
        return;
    }
    _uiWebViewWrapper->retain();
    // Each forwarder holds the widget and calls a copy of its callback: the
    // callback may let go of the widget, and with it of this link.
    _uiWebViewWrapper->setShouldStartLoading([this](const std::string& url) {
        WebView* const webView = _webView;
        RetainGuard hold(webView);
        const WebView::ShouldStartLoading callback = webView->getOnShouldStartLoading();
        // With no callback set, the load goes ahead.
        return callback ? callback(webView, url) : true;
    });
    _uiWebViewWrapper->setDidFinishLoading([this](const std::string& url) {
        WebView* const webView = _webView;
        RetainGuard hold(webView);
        if (const WebView::WebViewCallback callback = webView->getOnDidFinishLoading()) {
            callback(webView, url);
        }
    });
    _uiWebViewWrapper->setDidFailLoading([this](const std::string& url) {
        WebView* const webView = _webView;
        RetainGuard hold(webView);
        if (const WebView::WebViewCallback callback = webView->getOnDidFailLoading()) {
            callback(webView, url);
        }
    });
    _uiWebViewWrapper->setOnJsCallback([this](const std::string& url) {
        WebView* const webView = _webView;
        RetainGuard hold(webView);
        if (const WebView::WebViewCallback callback = webView->getOnJSCallback()) {
            callback(webView, url);
        }
    });
}

WebViewImpl::~WebViewImpl() {
    if (_uiWebViewWrapper) {
        // The page view may outlive the wrapper for a moment: nothing reaches the widget any more.
        _uiWebViewWrapper->setShouldStartLoading(nullptr);
        _uiWebViewWrapper->setDidFinishLoading(nullptr);
        _uiWebViewWrapper->setDidFailLoading(nullptr);
        _uiWebViewWrapper->setOnJsCallback(nullptr);
        // Drops the one reference taken in the constructor.
        _uiWebViewWrapper->release();
        _uiWebViewWrapper = nullptr;
    }
}

void WebViewImpl::loadURL(const std::string& url) {
    if (_uiWebViewWrapper) {
        _uiWebViewWrapper->loadUrl(url);
    }
}

void WebViewImpl::setScalesPageToFit(bool scales) {
    if (_uiWebViewWrapper) {
        _uiWebViewWrapper->setScalesPageToFit(scales);
    }
}

void WebViewImpl::draw(Renderer*, const Mat4&, uint32_t flags) {
    // While the transform is unchanged, the wrapper keeps the frame it was last given.
    if (!_uiWebViewWrapper || !(flags & Node::FLAGS_TRANSFORM_DIRTY)) {
        return;
    }
    Director* director = Director::getInstance();
    GLView* glView = director ? director->getGLView() : nullptr;
    if (!glView) {
        return;
    }
    const Size frameSize = glView->getFrameSize();
    PlatformView* platformView = glView->getEAGLView();
    // Without a platform view the scale is 1, so the frame is given in frame pixels. A zero,
    // negative or NaN scale returns before the divisions below.
    const double contentScale = platformView ? platformView->getContentScaleFactor() : 1.0;
    if (!(contentScale > 0)) {
        return;
    }
    const Size& winSize = director->getWinSize();
    const float scaleX = glView->getScaleX();
    const float scaleY = glView->getScaleY();
    const Size& contentSize = _webView->getContentSize();
    const Vec2 bottomLeft = _webView->convertToWorldSpace(Vec2::ZERO);
    const Vec2 topRight = _webView->convertToWorldSpace(Vec2(contentSize.width, contentSize.height));
    // Maps world x (origin at the design size's centre, scaled by scaleX) to frame pixels from the
    // left. For example, with a frame 1280 wide, winSize 640, scaleX 2 and bottomLeft.x 100, left
    // = 640 + 2 × (100 − 320) = 200.
    const float left = frameSize.width / 2 + scaleX * (bottomLeft.x - winSize.width / 2);
    // Uses the top-right corner's y and subtracts, because frame rows grow downward while world y
    // grows upward.
    const float top = frameSize.height / 2 - scaleY * (topRight.y - winSize.height / 2);
    const float width = (topRight.x - bottomLeft.x) * scaleX;
    const float height = (topRight.y - bottomLeft.y) * scaleY;
    // Dividing by the content scale turns frame pixels into points, without rounding.
    _uiWebViewWrapper->setFrame(
        static_cast<float>(left / contentScale), static_cast<float>(top / contentScale),
        static_cast<float>(width / contentScale), static_cast<float>(height / contentScale));
}

void WebViewImpl::setVisible(bool visible) {
    if (_uiWebViewWrapper) {
        _uiWebViewWrapper->setVisible(visible);
    }
}

void WebViewImpl::setOnStage(bool onStage) {
    if (_uiWebViewWrapper) {
        _uiWebViewWrapper->setOnStage(onStage);
    }
}

} // namespace lark::experimental::ui
