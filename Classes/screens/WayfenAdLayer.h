#pragma once

#include "data/AdInfo.h"
#include "toolkit/XLayer.h"

#include <string>

class XBaseLayer;

namespace lark {
class Scene;
namespace experimental::ui {
class WebView;
}
} // namespace lark

/// The page of one advertisement: the title bar with the advertisement's name
/// and the back arrow, and under it a web view with the advertisement's page.
/// The video screen replaces itself with this page, so the back arrow (which
/// pops the scene) returns to the screen below, the main screen. The back key
/// does nothing here.
class WayfenAdLayer : public XLayer {
public:
    /// A new autoreleased page for the advertisement, or null.
    static WayfenAdLayer* create(const AdInfo& advertisement);
    /// A new autoreleased scene holding the page: what the video screen runs
    /// in its own place.
    static lark::Scene* createScene(const AdInfo& advertisement);

    /// Builds the page on its first entry.
    void onEnter() override;
    void onExit() override;

    const std::string& getAdName() const { return _name; }
    const std::string& getAdUrl() const { return _url; }
    int getAdIndex() const { return _index; }
    XBaseLayer* getHeader() const { return _header; }
    lark::experimental::ui::WebView* getWebView() const { return _webView; }

private:
    bool initWithAd(const AdInfo& advertisement);

    std::string _name;
    std::string _url;
    int _index = 0;
    XBaseLayer* _header = nullptr;                       // a child
    lark::experimental::ui::WebView* _webView = nullptr; // a child
};
