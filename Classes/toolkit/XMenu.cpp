#include "toolkit/XMenu.h"

#include "toolkit/XMenuNode.h"

#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Touch.h"
#include "widgets/ScrollView.h"

#include <new>

using lark::Event;
using lark::Touch;

XMenu* XMenu::create(int priority) {
    return lark::makeRef<XMenu>([&](XMenu* menu) { return menu->initWithPriority(priority); });
}

XMenu::~XMenu() = default;

bool XMenu::initWithPriority(int priority) {
    if (!lark::Layer::init()) {
        return false;
    }
    _priority = priority;
    return true;
}

void XMenu::onEnter() {
    lark::Node::onEnter();
    _cancelled = false;
    if (!_listenerMade) {
        _listenerMade = true;
        _menuListener = lark::EventListenerTouchOneByOne::create();
        _menuListener->setSwallowTouches(false);
        _menuListener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _menuListener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _menuListener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _menuListener->touchCancelled = [this](Touch* touch, Event* event) {
            onTouchCancelled(touch, event);
        };
        getEventDispatcher()->addListenerForNode(_menuListener, this);
    }
    if (getParent()) {
        setContentSize(getParent()->getContentSize());
    }
}

void XMenu::onExit() {
    lark::Node::onExit();
}

bool XMenu::onTouchBegan(Touch* touch, Event* event) {
    // A press whose end the menu never heard (it left the stage) is over.
    _pressing = false;
    if (!_enabled || !getParent()) {
        return false;
    }
    const lark::Rect area(getParent()->convertToWorldSpace(getPosition()), getParent()->getContentSize());
    if (!area.containsPoint(touch->getLocation())) {
        return false;
    }
    for (const lark::Node* node = getParent(); node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    // A fresh press starts uncancelled: a cancel meant for an earlier press
    // (a scroll after its release) must not swallow this one.
    _cancelled = false;
    _selectedItem = itemForTouch(touch);
    if (!_selectedItem) {
        return false;
    }
    _pressing = true;
    _selectedItem->selected();
    return true;
}

void XMenu::onTouchMoved(Touch* touch, Event* event) {
    if (_cancelled) {
        // The press is over: the touch drags the list, it presses nothing.
        return;
    }
    XMenuNode* item = itemForTouch(touch);
    XMenuNode* previous = getSelectedItem();
    _selectedItem = item;
    if (item != previous) {
        if (previous) {
            previous->unselected();
        }
        if (item) {
            item->selected();
        }
    } else if (item) {
        item->moved();
    }
}

void XMenu::onTouchEnded(Touch* touch, Event* event) {
    _pressing = false;
    if (XMenuNode* item = getSelectedItem()) {
        item->activate();
    }
}

void XMenu::onTouchCancelled(Touch* touch, Event* event) {
    _pressing = false;
    if (XMenuNode* item = getSelectedItem()) {
        item->unselected();
    }
}

void XMenu::setEnabled(bool enabled) {
    _enabled = enabled;
    if (enabled) {
        return;
    }
    const auto& children = getChildren();
    for (size_t i = children.size(); i-- > 0;) {
        if (auto* item = dynamic_cast<XMenuNode*>(children.at(i))) {
            item->setSelected(false);
        }
    }
}

void XMenu::cancelPress() {
    if (!_pressing || _cancelled) {
        return;
    }
    _cancelled = true;
    if (XMenuNode* item = getSelectedItem()) {
        item->pressCancelled();
    }
}

bool XMenu::takeCancelled() {
    const bool cancelled = _cancelled;
    _cancelled = false;
    return cancelled;
}

XMenuNode* XMenu::itemForTouch(Touch* touch) {
    const lark::Vec2 location = touch->getLocation();
    // Items clipped away there (scrolled out of a list's view, outside a
    // clipping layout) are not seen: the touch belongs to what is shown at
    // that point.
    if (!lark::extension::ScrollView::isShownThroughViews(this, location)) {
        return nullptr;
    }
    const auto& children = getChildren();
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<XMenuNode*>(children.at(i));
        if (!item || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        const lark::Vec2 local = item->convertToNodeSpace(location);
        const lark::Size& size = item->getContentSize();
        if (lark::Rect(0, 0, size.width, size.height).containsPoint(local)) {
            return item;
        }
    }
    return nullptr;
}

XMenuNode* XMenu::getSelectedItem() const {
    // An item removed during a press is not reached through a stale pointer.
    if (_selectedItem && getChildren().contains(_selectedItem)) {
        return _selectedItem;
    }
    return nullptr;
}
