#include "platform/WebViewImpl.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/PlatformView.h"
#include "platform/UIWebViewWrapper.h"
#include "scene/Node.h"
#include "widgets/WebView.h"

namespace lark::experimental::ui {

WebViewImpl::WebViewImpl(WebView* webView) : _webView(webView) {
    _uiWebViewWrapper = UIWebViewWrapper::webViewWrapper();
    if (!_uiWebViewWrapper) {
        return;
    }
    _uiWebViewWrapper->retain();
    _uiWebViewWrapper->setShouldStartLoading([this](const std::string& url) {
        const auto& callback = _webView->getOnShouldStartLoading();
        return callback ? callback(_webView, url) : true;
    });
    _uiWebViewWrapper->setDidFinishLoading([this](const std::string& url) {
        if (const auto& callback = _webView->getOnDidFinishLoading()) {
            callback(_webView, url);
        }
    });
    _uiWebViewWrapper->setDidFailLoading([this](const std::string& url) {
        if (const auto& callback = _webView->getOnDidFailLoading()) {
            callback(_webView, url);
        }
    });
    _uiWebViewWrapper->setOnJsCallback([this](const std::string& url) {
        if (const auto& callback = _webView->getOnJSCallback()) {
            callback(_webView, url);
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
    const float left = frameSize.width / 2 + scaleX * (bottomLeft.x - winSize.width / 2);
    const float top = frameSize.height / 2 - scaleY * (topRight.y - winSize.height / 2);
    const float width = (topRight.x - bottomLeft.x) * scaleX;
    const float height = (topRight.y - bottomLeft.y) * scaleY;
    _uiWebViewWrapper->setFrame(
        static_cast<float>(left / contentScale), static_cast<float>(top / contentScale),
        static_cast<float>(width / contentScale), static_cast<float>(height / contentScale));
}

void WebViewImpl::setVisible(bool visible) {
    if (_uiWebViewWrapper) {
        _uiWebViewWrapper->setVisible(visible);
    }
}

} // namespace lark::experimental::ui
