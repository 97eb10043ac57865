#include "toolkit/XMenu.h"

#include "core/RetainGuard.h"
#include "toolkit/XMenuNode.h"
#include "toolkit/XScreens.h"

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

XMenu::~XMenu() {
    if (_selectedItem) {
        _selectedItem->release();
    }
}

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
    // Off stage the menu hears no more of its press: it ends here, quietly.
    if (_press.isOn()) {
        endPress(false);
    }
}

// Every report below calls out to an item's callback, which may remove the
// item, the menu or the screen around them, disable or hide them, cancel the
// press or begin another one (a nested touch). The menu and the items it
// still uses are held across each report, and the press is looked at again
// before the handler goes on. A handler that a report leaves by an exception
// ends its touch's press quietly (the pressed look ends, nothing is
// reported); the exception goes on.

template <class Body> auto XMenu::handle(Touch* touch, Body body) {
    try {
        const lark::TouchPress::Handling scope(_press, touch, [] {});
        return body();
    } catch (...) {
        if (_press.isPressOf(touch)) {
            endPress(false);
        }
        throw;
    }
}

bool XMenu::onTouchBegan(Touch* touch, Event* event) {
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
    XMenuNode* item = itemForTouch(touch);
    if (!item) {
        return false;
    }
    const lark::RetainGuard self(this);
    const lark::RetainGuard heldItem(item);
    return handle(touch, [this, touch, item] { return beginPress(touch, item); });
}

bool XMenu::beginPress(Touch* touch, XMenuNode* item) {
    if (_press.isOn()) {
        // A new press takes the menu over: the one still held (another
        // finger's, or one whose end the menu never heard) ends as cancelled.
        // Its report may have taken the item away, or begun a press of its own.
        endPress(true);
        if (_press.isOn() || !canPress(item)) {
            return false;
        }
    }
    // A fresh press starts uncancelled: a cancel meant for an earlier press
    // (a scroll after its release) must not swallow this one.
    _cancelled = false;
    _pressGiven = XScreens::inputMark();
    const lark::TouchPress::Token press = _press.begin(touch);
    setSelectedItem(item);
    item->selected();
    checkPressedItem(press);
    return true;
}

void XMenu::onTouchMoved(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch) || _cancelled) {
        // Another touch, or a press that is over: the touch drags the list,
        // it presses nothing.
        return;
    }
    const lark::RetainGuard self(this);
    handle(touch, [this, touch] { movePress(touch); });
}

void XMenu::movePress(Touch* touch) {
    const lark::TouchPress::Token press = _press.token();
    XMenuNode* item = itemForTouch(touch);
    XMenuNode* previous = _selectedItem;
    if (previous && previous->getParent() != this) {
        // Taken out of the menu since the last event: it only loses its look.
        previous->pressCancelled();
        setSelectedItem(nullptr);
        previous = nullptr;
    }
    const lark::RetainGuard heldItem(item);
    if (item == previous) {
        if (item) {
            item->moved();
            checkPressedItem(press);
        }
        return;
    }
    if (previous) {
        const lark::RetainGuard heldPrevious(previous);
        setSelectedItem(nullptr);
        previous->unselected();
        if (!pressGoesOn(press)) {
            return;
        }
    }
    if (!item || !canPress(item)) {
        // Nothing under the touch, or the report took the item away.
        return;
    }
    setSelectedItem(item);
    item->selected();
    checkPressedItem(press);
}

void XMenu::onTouchEnded(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch)) {
        return;
    }
    const lark::RetainGuard self(this);
    XMenuNode* item = _selectedItem;
    if (!item || item->getParent() != this) {
        // Taken out of the menu before the release: no click.
        endPress(true);
        return;
    }
    if (!XScreens::unchangedSince(_pressGiven)) {
        // What the user saw changed since the press began (a dialog came or
        // went, the screen is being left, or the press was given before the
        // screen showed): it was not meant for what is here now.
        endPress(true);
        return;
    }
    // The release keeps its click whatever else changed since the last
    // report: the item is held while it reports (a cancelled press reports
    // nothing, see XMenuNode::activate).
    const lark::RetainGuard heldItem(item);
    _press.end();
    setSelectedItem(nullptr);
    item->activate();
}

void XMenu::onTouchCancelled(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch)) {
        return;
    }
    const lark::RetainGuard self(this);
    endPress(true);
}

void XMenu::setEnabled(bool enabled) {
    _enabled = enabled;
    if (enabled) {
        return;
    }
    // The items' hooks may change the menu or let go of it: the menu is
    // held, a copy holds the items, and one that left meanwhile is passed over.
    const lark::RetainGuard self(this);
    cancelPress();
    const lark::Vector<lark::Node*> children = getChildren();
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<XMenuNode*>(children.at(i));
        if (item && item->getParent() == this) {
            item->setSelected(false);
        }
    }
}

void XMenu::cancelPress() {
    if (!_press.isOn() || _cancelled) {
        return;
    }
    _cancelled = true;
    if (_selectedItem) {
        // The last thing done here; the menu and the item are held for it all
        // the same (the item's look may take either away).
        const lark::RetainGuard holdMenu(this);
        const lark::RetainGuard holdItem(_selectedItem);
        _selectedItem->pressCancelled();
    }
}

bool XMenu::takeCancelled() {
    const bool cancelled = _cancelled;
    _cancelled = false;
    return cancelled;
}

bool XMenu::canPress(XMenuNode* item) const {
    if (!item || item->getParent() != this || !isRunning() || !_enabled || !item->isEnabled() ||
        !item->isVisible()) {
        return false;
    }
    for (const lark::Node* node = getParent(); node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

bool XMenu::pressGoesOn(lark::TouchPress::Token press) const {
    return _press.goesOn(press) && !_cancelled && isRunning() && _enabled;
}

void XMenu::checkPressedItem(lark::TouchPress::Token press) {
    if (pressGoesOn(press) && _selectedItem && !canPress(_selectedItem)) {
        endPress(true);
    }
}

void XMenu::endPress(bool report) {
    XMenuNode* item = _selectedItem;
    const lark::RetainGuard heldItem(item);
    const bool cancelled = _cancelled;
    _press.end();
    _cancelled = false;
    setSelectedItem(nullptr);
    if (!item) {
        return;
    }
    if (report && !cancelled && item->getParent() == this && isRunning()) {
        item->unselected();
    } else {
        item->pressCancelled();
    }
}

void XMenu::setSelectedItem(XMenuNode* item) {
    if (item) {
        item->retain();
    }
    if (_selectedItem) {
        _selectedItem->release();
    }
    _selectedItem = item;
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
    // An item taken out of the menu during its press is no longer the menu's.
    return _selectedItem && _selectedItem->getParent() == this ? _selectedItem : nullptr;
}
