/*
 * Turns touch phases into calls of one callback with an XTouchType, for a Layer positioned by its
 * centre. selected, moved, activate and unselected each map to one phase. Before reporting a
 * release or a leave, activate and unselected ask the parent, when it is an XMenuPressState,
 * whether the press was cancelled; that answer also clears the mark. A dim overlay is made on the
 * first entry and is shown there only for a disabled item with the overlay effect.
 */
#include "toolkit/XMenuNode.h"

#include "toolkit/XMenuPressState.h"

#include "core/Color4B.h"
#include "scene/LayerColor.h"

XMenuNode::~XMenuNode() = default;

bool XMenuNode::init() {
    if (!lark::Layer::init()) {
        return false;
    }
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(lark::Vec2(0.5f, 0.5f));
    return true;
}

void XMenuNode::onEnter() {
    lark::Node::onEnter();
    // The overlay is made once, with the content size at that first entry; later entries only set
    // its visibility.
    if (!_overlay) {
        const lark::Size& size = getContentSize();
        _overlay = lark::LayerColor::create(lark::Color4B(0, 0, 0, 100), size.width, size.height);
        if (_overlay) {
            addChild(_overlay);
        }
    }
    if (_overlay) {
        // The overlay shows only when the item is disabled and its effect is kEffectOverlay (1).
        _overlay->setVisible(!_enabled && usesOverlayLook());
    }
}

void XMenuNode::onExit() {
    lark::Node::onExit();
}

void XMenuNode::selected() {
    _selectedFlag = true;
    report(XTouchType::Pressed);
}

void XMenuNode::moved() {
    report(XTouchType::MovedInside);
}

void XMenuNode::activate() {
    // A release keeps its click even when the item was disabled since its
    // last report: only a cancel (a scroll, the menu switched off) drops it.
    if (!hasCallback() || !_selectedFlag) {
        return;
    }
    // Only the first of activate or unselected that reaches takeCancelled consumes the mark. An
    // item with no callback, or one not selected, returns before asking, so the mark stays for a
    // later caller.
    if (XMenuPressState* menu = getMenu(); menu && menu->takeCancelled()) {
        return;
    }
    report(XTouchType::ReleasedInside);
}

void XMenuNode::unselected() {
    // A disabled item reports no leave and does not consume the cancelled mark.
    if (!hasCallback() || !_enabled) {
        return;
    }
    if (XMenuPressState* menu = getMenu(); menu && menu->takeCancelled()) {
        return;
    }
    report(XTouchType::LeftOrCancelled);
}

void XMenuNode::setEnabled(bool enabled) {
    _enabled = enabled;
}

void XMenuNode::setSelected(bool selected) {
    _selectedFlag = selected;
}

void XMenuNode::setOverlayVisible(bool visible) {
    if (_overlay) {
        _overlay->setVisible(visible);
    }
}

XMenuPressState* XMenuNode::getMenu() const {
    // getParent is not const, hence the const_cast; dynamic_cast gives null when the parent is not
    // an XMenuPressState.
    return dynamic_cast<XMenuPressState*>(const_cast<XMenuNode*>(this)->getParent());
}

void XMenuNode::report(XTouchType type) {
    if (!_callback) {
        return;
    }
    // The callback may remove (and so destroy) this item: call a copy.
    Callback callback = _callback;
    callback(this, type);
}
