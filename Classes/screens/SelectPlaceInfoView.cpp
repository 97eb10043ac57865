#include "screens/SelectPlaceInfoView.h"

#include "core/RetainGuard.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XScreens.h"
#include "toolkit/XScrollView.h"

#include "core/Event.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "core/Touch.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Sprite.h"

#include <new>

namespace {

constexpr float kRowHeight = 60;
constexpr float kPitch = 63;

} // namespace

SelectPlaceInfoView* SelectPlaceInfoView::create() {
    return lark::makeRef<SelectPlaceInfoView>();
}

bool SelectPlaceInfoView::init() {
    return XLayer::init();
}

bool SelectPlaceInfoView::setData(const std::vector<std::string>& regions) {
    if (_scrollView) {
        _scrollView->removeFromParent();
        _scrollView = nullptr;
    }
    XLayer* holder = XLayer::create();
    _nextRow = lark::Vec2(0, 0);
    int tag = 0;
    for (auto region = regions.rbegin(); region != regions.rend(); ++region, ++tag) {
        auto* row = lark::LayerColor::create(lark::Color4B(239, 239, 239, 255), kWidth, kRowHeight);
        lark::Label* text = lark::Label::createWithSystemFont(*region, "Arial", 30);
        text->setAnchorPoint(lark::Vec2(0.5f, 0.5f));
        text->setColor(lark::Color3B(89, 87, 87));
        text->setPosition(lark::Vec2(kWidth * 0.5f, kRowHeight * 0.5f));
        row->addChild(text, 10);
        if (lark::Sprite* divider = lark::Sprite::create("14xian.png")) {
            divider->setAnchorPoint(lark::Vec2(0, 0));
            divider->setPosition(lark::Vec2(0, 0));
            if (divider->getContentSize().width > 0) {
                divider->setScaleX(kWidth / divider->getContentSize().width);
            }
            row->addChild(divider);
        } else {
            lark::log("SelectPlaceInfoView: missing picture 14xian.png");
        }
        XMenuLayer* item = XMenuLayer::create(
            row, nullptr, nullptr, [this](XMenuNode* node, XTouchType type) { onRow(node, type); });
        item->setPosition(lark::Vec2(item->getContentSize().width * 0.5f, _nextRow.y + 30));
        item->setTag(tag);
        holder->getMenu()->addChild(item);
        _nextRow.y += kPitch;
    }
    holder->setContentSize(lark::Size(kWidth, float(int(_nextRow.y))));
    setBackgroundColor(lark::Color3B(239, 239, 239));

    _scrollView = XScrollView::create();
    _scrollView->setContentSize(getContentSize());
    _scrollView->setPosition(lark::Vec2(0, 0));
    addChild(_scrollView, 10);
    _scrollView->setContainer(holder);
    return true;
}

void SelectPlaceInfoView::onRow(XMenuNode* item, XTouchType type) {
    if (type != XTouchType::ReleasedInside || !selectCallback || !XScreens::isShowing(this)) {
        return;
    }
    // The callback may drop the last other reference to this picker, or
    // assign a new callback: it runs as a copy, with the picker held. It may
    // also close the picker itself, or move it elsewhere, which stands.
    const lark::RetainGuard self(this);
    lark::Node* const parent = getParent();
    const std::function<void(int)> onSelect = selectCallback;
    onSelect(item->getTag());
    if (parent && getParent() == parent) {
        removeFromParent();
    }
}

void SelectPlaceInfoView::onEnter() {
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    if (built || !entryStands(entry)) {
        return;
    }
    // The picker now lies over the list.
    XScreens::changed();
    _touchListener = lark::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->touchBegan = [this](lark::Touch* touch, lark::Event* event) {
        return onTouchBegan(touch, event);
    };
    getEventDispatcher()->addListenerForNode(_touchListener, this);
}

void SelectPlaceInfoView::onExit() {
    XLayer::onExit();
    // Put back on the stage by a child's exit: it is not closed.
    if (isRunning()) {
        return;
    }
    // The list under it shows again.
    XScreens::changed();
    // A copy: the callback may assign a new one.
    if (const std::function<void()> onClose = closeCallback) {
        onClose();
    }
}

bool SelectPlaceInfoView::onTouchBegan(lark::Touch* touch, lark::Event* event) {
    const lark::Vec2 location = touch->getLocation();
    lark::Rect rect = getBoundingBox();
    rect.origin = getParent() ? getParent()->convertToWorldSpace(getPosition()) : getPosition();
    if (!isIgnoreAnchorPointForPosition()) {
        rect.origin.x -= rect.size.width * getAnchorPoint().x;
        rect.origin.y -= rect.size.height * getAnchorPoint().y;
    }
    if (!rect.containsPoint(location)) {
        // A listener that leaves during its own callback swallows nothing:
        // the touch is stopped here so that nothing behind the picker gets it.
        if (event) {
            event->stop();
        }
        // A touch given before the picker showed (the second click of the
        // double click that opened it) was not meant to close it.
        if (XScreens::unchangedSince(XScreens::inputMark())) {
            const lark::RetainGuard self(this);
            removeFromParent();
        }
    }
    return true;
}
