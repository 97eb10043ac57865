#pragma once

#include "widgets/Widget.h"

#include <functional>
#include <string>

namespace lark::experimental::ui {

class WebViewImpl;

/// A widget that shows a web page in the platform's page view, over the GL
/// view on the widget's rectangle. The node draws nothing itself; the page
/// follows the node whenever its transform changes.
class WebView : public lark::ui::Widget {
public:
    using ShouldStartLoading = std::function<bool(WebView* sender, const std::string& url)>;
    using WebViewCallback = std::function<void(WebView* sender, const std::string& url)>;

    /// A new autoreleased web view, or null.
    static WebView* create();

    WebView();
    ~WebView() override;

    /// Loads the page at the URL; the page view is put on screen by the first load.
    void loadURL(const std::string& url);
    /// Takes effect only once the page view exists (after the first load).
    void setScalesPageToFit(bool scales);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setVisible(bool visible) override;
    /// The page shows while the widget is on the stage: it leaves with its
    /// screen, also when something holds the widget a while longer.
    void onEnter() override;
    void onExit() override;

    /// Asked before each navigation; empty means allow.
    const ShouldStartLoading& getOnShouldStartLoading() const { return _onShouldStartLoading; }
    const WebViewCallback& getOnDidFinishLoading() const { return _onDidFinishLoading; }
    /// The URL is the failing one.
    const WebViewCallback& getOnDidFailLoading() const { return _onDidFailLoading; }
    /// A navigation to the JavaScript-interface scheme.
    const WebViewCallback& getOnJSCallback() const { return _onJSCallback; }

    WebViewImpl* getImpl() const { return _impl; }

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    ShouldStartLoading _onShouldStartLoading;
    WebViewCallback _onDidFinishLoading;
    WebViewCallback _onDidFailLoading;
    WebViewCallback _onJSCallback;
    WebViewImpl* _impl = nullptr;
};

} // namespace lark::experimental::ui
