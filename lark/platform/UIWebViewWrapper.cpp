#include "platform/UIWebViewWrapper.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "platform/FileUtilsLinux.h"
#include "platform/LKEAGLView.h"
#include "platform/WebAddress.h"

#include <new>

namespace lark {

namespace {

// Null when there is no director, no GL view, or a platform view that is not an LKEAGLView.
LKEAGLView* platformView() {
    Director* director = Director::getInstance();
    GLView* glView = director ? director->getGLView() : nullptr;
    return glView ? dynamic_cast<LKEAGLView*>(glView->getEAGLView()) : nullptr;
}

// Trailing slashes are stripped so callers can join with "/": "/app/res//" becomes "/app/res". It
// is empty when the file utilities are not FileUtilsLinux.
std::string resourceFolder() {
    auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
    std::string folder = files ? files->getBundleFolder() : std::string();
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

} // namespace

UIWebViewWrapper* UIWebViewWrapper::webViewWrapper() {
    return makeRef(new (std::nothrow) UIWebViewWrapper(), [](UIWebViewWrapper*) { return true; });
}

UIWebViewWrapper::~UIWebViewWrapper() {
    // The delegate is cleared first, so stopping the load cannot call back into a wrapper that is
    // being destroyed.
    if (_uiWebView) {
        _uiWebView->setDelegate(nullptr);
        _uiWebView->stopLoading();
        _uiWebView->removeFromSuperview();
        _uiWebView->release();
        _uiWebView = nullptr;
    }
    _jsScheme.clear();
}

// Safe to call repeatedly: the page view is made once, and it is added again whenever it has no
// superview, such as when no platform view existed at creation. If creation fails, nothing
// changes, and callers test _uiWebView again.
void UIWebViewWrapper::setupWebView() {
    if (!_uiWebView) {
        _uiWebView = LKWebPageView::create();
        if (!_uiWebView) {
            return;
        }
        _uiWebView->retain();
        _uiWebView->setDelegate(this);
        // Shown (a visibility set before had no page view to take it), unless
        // the owner is off the stage.
        _visible = true;
        _uiWebView->setHidden(!_onStage);
    }
    if (!_uiWebView->superview()) {
        if (LKEAGLView* view = platformView()) {
            _uiWebView->addToView(view);
        }
    }
}

// Without a page view the request is dropped, not stored, and setupWebView later shows the view
// anyway.
void UIWebViewWrapper::setVisible(bool visible) {
    if (_uiWebView) {
        _visible = visible;
        _uiWebView->setHidden(!(_visible && _onStage));
    }
}

// The stage flag is kept even without a page view, because setupWebView reads it when hiding the
// new view.
void UIWebViewWrapper::setOnStage(bool onStage) {
    _onStage = onStage;
    if (_uiWebView) {
        _uiWebView->setHidden(!(_visible && _onStage));
    }
}

void UIWebViewWrapper::setFrame(float x, float y, float width, float height) {
    if (!_uiWebView) {
        setupWebView();
    }
    if (!_uiWebView) {
        return;
    }
    const Rect frame(x, y, width, height);
    // The frame is set only when it differs, so repeated calls with the same rectangle leave the
    // view untouched.
    if (!_uiWebView->getFrame().equals(frame)) {
        _uiWebView->setFrame(frame);
    }
}

void UIWebViewWrapper::loadUrl(const std::string& url) {
    if (!_uiWebView) {
        setupWebView();
    }
    if (_uiWebView) {
        _uiWebView->loadRequest(url);
    }
}

void UIWebViewWrapper::loadFile(const std::string& path) {
    if (!_uiWebView) {
        setupWebView();
    }
    if (_uiWebView) {
        const std::string absolute = !path.empty() && path[0] == '/' ? path : resourceFolder() + "/" + path;
        _uiWebView->loadRequest("file://" + WebAddress::cleaned(absolute));
    }
}

// Unlike loadUrl, this does not make a page view, so content passed before one exists is lost.
void UIWebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (_uiWebView) {
        _uiWebView->loadHTMLString(html, baseURLFor(baseURL));
    }
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType,
                                const std::string& textEncodingName, const std::string& baseURL) {
    if (_uiWebView) {
        _uiWebView->loadData(data, mimeType, textEncodingName, baseURLFor(baseURL));
    }
}

void UIWebViewWrapper::stopLoading() {
    if (_uiWebView) {
        _uiWebView->stopLoading();
    }
}

void UIWebViewWrapper::reload() {
    if (_uiWebView) {
        _uiWebView->reload();
    }
}

void UIWebViewWrapper::goBack() {
    if (_uiWebView) {
        _uiWebView->goBack();
    }
}

void UIWebViewWrapper::goForward() {
    if (_uiWebView) {
        _uiWebView->goForward();
    }
}

bool UIWebViewWrapper::canGoBack() const {
    return _uiWebView && _uiWebView->canGoBack();
}

bool UIWebViewWrapper::canGoForward() const {
    return _uiWebView && _uiWebView->canGoForward();
}

void UIWebViewWrapper::evaluateJS(const std::string& script) {
    if (!_uiWebView) {
        setupWebView();
    }
    if (_uiWebView) {
        _uiWebView->stringByEvaluatingJavaScriptFromString(script);
    }
}

void UIWebViewWrapper::setScalesPageToFit(bool scales) {
    if (_uiWebView) {
        _uiWebView->setScalesPageToFit(scales);
    }
}

// Only spaces are escaped, and the result always ends in "/" so relative links resolve inside the
// folder: "my dir" gives "/app/res/my%20dir/".
std::string UIWebViewWrapper::basePathFor(const std::string& text) {
    std::string path = !text.empty() && text[0] == '/' ? text : resourceFolder() + "/" + text;
    std::string escaped;
    for (char c : path) {
        if (c == ' ') {
            escaped += "%20";
        } else {
            escaped += c;
        }
    }
    if (escaped.empty() || escaped.back() != '/') {
        escaped += '/';
    }
    return escaped;
}

std::string UIWebViewWrapper::baseURLFor(const std::string& text) {
    return "file://" + basePathFor(text);
}

// The page view's questions and events reach the widget's callbacks, which
// may let go of the widget and with it of this wrapper: the wrapper is held
// and calls copies.

bool UIWebViewWrapper::shouldStartLoad(LKWebPageView*, const std::string& url,
                                       LKWebPageView::NavigationType) {
    RetainGuard hold(this);
    // Adding ":" lets the bare scheme name parse as an address; when no scheme comes out, nothing
    // is intercepted.
    const std::string jsScheme = WebAddress::scheme(_jsScheme + ":");
    if (!jsScheme.empty() && WebAddress::scheme(url) == jsScheme) {
        // The callback is copied so it stays alive even if calling it replaces _onJsCallback.
        if (const UrlCallback callback = _onJsCallback) {
            callback(url);
        }
        // JS-scheme addresses are never loaded, whether or not a callback is set.
        return false;
    }
    // Empty URLs bypass the filter and are allowed to load.
    if (_shouldStartLoading && !url.empty()) {
        const ShouldStartLoading callback = _shouldStartLoading;
        return callback(url);
    }
    return true;
}

void UIWebViewWrapper::didFinishLoad(LKWebPageView* view) {
    RetainGuard hold(this);
    if (const UrlCallback callback = _didFinishLoading) {
        callback(view->currentURL());
    }
}

void UIWebViewWrapper::didFailLoad(LKWebPageView*, const std::string& failingURL, const std::string&) {
    RetainGuard hold(this);
    // Failures reported with an empty URL do not reach the callback.
    if (_didFailLoading && !failingURL.empty()) {
        const UrlCallback callback = _didFailLoading;
        callback(failingURL);
    }
}

} // namespace lark
