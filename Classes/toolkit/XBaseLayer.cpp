#include "toolkit/XBaseLayer.h"

#include "toolkit/XMenu.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"

XBaseLayer* XBaseLayer::create() {
    return lark::makeRef<XBaseLayer>();
}

void XBaseLayer::onEnter() {
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    if (built || !entryStands(entry)) {
        return;
    }
    lark::Director* director = lark::Director::getInstance();
    const lark::Size visible = director->getVisibleSize();
    const lark::Vec2 origin = director->getVisibleOrigin();

    if (auto* page =
            lark::LayerColor::create(lark::Color4B(239, 239, 239, 255), visible.width, visible.height)) {
        page->setPosition(origin);
        addChild(page, -1024);
    }

    const float barY = visible.height - kTitleBarHeight + origin.y;
    auto* bar = lark::LayerColor::create(lark::Color4B(0, 129, 198, 255), visible.width, kTitleBarHeight);
    if (bar) {
        bar->setPosition(origin.x, barY);
        addChild(bar, 1023);
        _titleBar = bar;
        if (auto* title = lark::Label::createWithSystemFont(_title, "Arial", kTitleFontSize)) {
            const lark::Size& barSize = bar->getContentSize();
            title->setPosition(barSize.width * 0.5f, barSize.height * 0.5f);
            bar->addChild(title);
        }
    }

    _backMenu = XMenu::create(-1024);
    if (!_backMenu) {
        return;
    }
    _backMenu->setPosition(0, 0);
    addChild(_backMenu, 1024);
    XMenuSprite* back = XMenuSprite::create(
        "jiantou.png", "", "", [this](XMenuNode* item, XTouchType type) { onBackItem(item, type); });
    if (back) {
        back->setAnchorPoint(lark::Vec2(0, 0.5f));
        back->setPosition(origin.x, barY + kTitleBarHeight * 0.5f);
        _backMenu->addChild(back);
    }
}

void XBaseLayer::onBackItem(XMenuNode*, XTouchType type) {
    // A press the user took back (slid off, or cancelled) leaves nothing, and
    // neither does a press on a screen already left or being left (several
    // taps handled in one frame leave one screen) or one that a back key has
    // just brought up.
    if (type == XTouchType::ReleasedInside && XScreens::mayGoBack(this)) {
        XScreens::pop();
    }
}
