#include "widgets/WebView.h"

#include "platform/WebViewImpl.h"

#include <new>

namespace lark::experimental::ui {

WebView* WebView::create() {
    return makeRef<WebView>();
}

WebView::WebView() : _impl(new WebViewImpl(this)) {}

WebView::~WebView() {
    delete _impl;
    _impl = nullptr;
}

void WebView::loadURL(const std::string& url) {
    _impl->loadURL(url);
}

void WebView::setScalesPageToFit(bool scales) {
    _impl->setScalesPageToFit(scales);
}

void WebView::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Node::draw(renderer, transform, flags);
    _impl->draw(renderer, transform, flags);
}

void WebView::setVisible(bool visible) {
    Node::setVisible(visible);
    _impl->setVisible(visible);
}

void WebView::onEnter() {
    Widget::onEnter();
    // A child's entry may have taken the widget off the stage again.
    if (isRunning()) {
        _impl->setOnStage(true);
    }
}

void WebView::onExit() {
    Widget::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (!isRunning()) {
        _impl->setOnStage(false);
    }
}

lark::ui::Widget* WebView::createCloneInstance() {
    return WebView::create();
}

void WebView::copySpecialProperties(Widget* model) {
    // The copy keeps its own page view; only the callbacks are shared.
    if (auto* webView = dynamic_cast<WebView*>(model)) {
        _onShouldStartLoading = webView->_onShouldStartLoading;
        _onDidFinishLoading = webView->_onDidFinishLoading;
        _onDidFailLoading = webView->_onDidFailLoading;
        _onJSCallback = webView->_onJSCallback;
    }
}

} // namespace lark::experimental::ui
