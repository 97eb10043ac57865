/*
 * Builds an advertisement page. create and createScene run initWithAd, which only copies the
 * advertisement's name, address and index. The title bar and the web view are made later, from
 * those copies, on the first onEnter whose entry still stands.
 */
#include "screens/WayfenAdLayer.h"

#include "toolkit/XBaseLayer.h"

#include "scene/Scene.h"
#include "widgets/WebView.h"

WayfenAdLayer* WayfenAdLayer::create(const AdInfo& advertisement) {
    return lark::makeRef<WayfenAdLayer>(
        [&](WayfenAdLayer* layer) { return layer->initWithAd(advertisement); });
}

lark::Scene* WayfenAdLayer::createScene(const AdInfo& advertisement) {
    WayfenAdLayer* layer = create(advertisement);
    // A scene is made only when the layer was, so a failed layer makes createScene return null.
    lark::Scene* scene = layer ? lark::Scene::create() : nullptr;
    if (scene) {
        scene->addChild(layer);
    }
    return scene;
}

bool WayfenAdLayer::initWithAd(const AdInfo& advertisement) {
    if (!XLayer::init()) {
        return false;
    }
    _name = advertisement.name;
    _url = advertisement.url;
    _index = advertisement.index;
    return true;
}

void WayfenAdLayer::onEnter() {
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    // A re-entry builds nothing, and neither does an entry that entryStands rejects against the
    // mark taken before XLayer::onEnter ran. This keeps the children from being added twice.
    if (built || !entryStands(entry)) {
        return;
    }
    const lark::Size size = getContentSize();

    _header = XBaseLayer::create();
    if (_header) {
        _header->setContentSize(size);
        _header->setTitle(_name);
        addChild(_header);
    }

    _webView = lark::experimental::ui::WebView::create();
    if (_webView) {
        _webView->setIgnoreAnchorPointForPosition(false);
        _webView->setAnchorPoint(lark::Vec2(0, 0));
        // The web view fills the page below the title bar, anchored at its lower-left corner at
        // the origin.
        _webView->setContentSize(lark::Size(size.width, size.height - XBaseLayer::kTitleBarHeight));
        // An empty or refused address leaves the page empty; the title bar still works.
        _webView->loadURL(_url);
        _webView->setScalesPageToFit(true);
        _webView->setPosition(lark::Vec2(0, 0));
        addChild(_webView, 1);
    }
}

void WayfenAdLayer::onExit() {
    XLayer::onExit();
}
