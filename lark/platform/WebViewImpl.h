#pragma once

#include "core/Mat4.h"

#include <cstdint>
#include <string>

namespace lark {
class Renderer;
class UIWebViewWrapper;
} // namespace lark

namespace lark::experimental::ui {

class WebView;

/// The web view widget's link to its platform wrapper: it hands the wrapper's
/// page events to the widget's callbacks and keeps the page on the widget's
/// rectangle on screen.
class WebViewImpl {
public:
    /// Makes the wrapper (one reference held) with forwarders to the owner's callbacks.
    explicit WebViewImpl(WebView* webView);
    /// Releases the wrapper, which takes the page off the screen.
    virtual ~WebViewImpl();
    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    void loadURL(const std::string& url);
    void setScalesPageToFit(bool scales);

    /// When the node's transform changed (bit 0 of the flags), moves the page
    /// onto the node's rectangle on screen, in points, without rounding.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void setVisible(bool visible);
    /// Whether the widget is on the stage: off it the page is hidden.
    void setOnStage(bool onStage);

    UIWebViewWrapper* getWrapper() const { return _uiWebViewWrapper; }

private:
    UIWebViewWrapper* _uiWebViewWrapper = nullptr;
    WebView* _webView = nullptr;
};

} // namespace lark::experimental::ui
