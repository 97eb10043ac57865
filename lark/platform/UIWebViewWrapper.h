#pragma once

#include "core/Ref.h"
#include "platform/LKWebPageView.h"

#include <functional>
#include <string>

namespace lark {

/// The web view widget's platform side: it makes the page view when it is
/// first needed and puts it over the GL view, loads pages into it, answers
/// its navigation questions and turns its page events into callbacks.
class UIWebViewWrapper : public Ref, private LKWebPageView::Delegate {
public:
    using ShouldStartLoading = std::function<bool(const std::string& url)>;
    using UrlCallback = std::function<void(const std::string& url)>;

    /// A new autoreleased wrapper without a page view.
    static UIWebViewWrapper* webViewWrapper();
    /// Clears the page view's delegate and takes the page view off the screen.
    ~UIWebViewWrapper() override;

    /// Makes the page view when there is none and puts it on the director's
    /// platform view, above the views already there.
    void setupWebView();
    /// Once the page view exists, it is hidden unless it is both visible and
    /// on the stage (its owner; so it is until told otherwise).
    void setVisible(bool visible);
    void setOnStage(bool onStage);
    /// The page's place in screen points; makes the page view when there is none.
    void setFrame(float x, float y, float width, float height);
    void setJavascriptInterfaceScheme(const std::string& scheme) { _jsScheme = scheme; }
    void loadUrl(const std::string& url);
    void loadFile(const std::string& path);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool scales);

    /// The base URL for HTML text and data: a text that begins with "/" is
    /// kept, any other is put after "/" behind the bundle's resource folder;
    /// blanks become "%20" and the result ends with "/". A file URL.
    static std::string baseURLFor(const std::string& text);
    /// The path part of baseURLFor.
    static std::string basePathFor(const std::string& text);

    LKWebPageView* uiWebView() const { return _uiWebView; }
    const std::string& jsScheme() const { return _jsScheme; }
    void setJsScheme(const std::string& scheme) { _jsScheme = scheme; }
    ShouldStartLoading shouldStartLoading() const { return _shouldStartLoading; }
    void setShouldStartLoading(const ShouldStartLoading& callback) { _shouldStartLoading = callback; }
    UrlCallback didFinishLoading() const { return _didFinishLoading; }
    void setDidFinishLoading(const UrlCallback& callback) { _didFinishLoading = callback; }
    UrlCallback didFailLoading() const { return _didFailLoading; }
    void setDidFailLoading(const UrlCallback& callback) { _didFailLoading = callback; }
    UrlCallback onJsCallback() const { return _onJsCallback; }
    void setOnJsCallback(const UrlCallback& callback) { _onJsCallback = callback; }

private:
    UIWebViewWrapper() = default;

    // The page view's questions and events.
    bool shouldStartLoad(LKWebPageView* view, const std::string& url,
                         LKWebPageView::NavigationType type) override;
    void didFinishLoad(LKWebPageView* view) override;
    void didFailLoad(LKWebPageView* view, const std::string& failingURL, const std::string& reason) override;

    LKWebPageView* _uiWebView = nullptr;
    bool _visible = true;
    bool _onStage = true;
    std::string _jsScheme;
    ShouldStartLoading _shouldStartLoading;
    UrlCallback _didFinishLoading;
    UrlCallback _didFailLoading;
    UrlCallback _onJsCallback;
};

} // namespace lark
