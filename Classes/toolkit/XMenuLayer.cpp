/*
 * Builds a menu button from a normal node and optional selected and disabled nodes, all centred as
 * its children. The XMenu's press reports (selected, unselected, activate, pressCancelled) first
 * switch the look: the selected node, else an overlay, else the normal node shrunk. Then, except
 * for pressCancelled, they pass on to XMenuNode. Enabling switches between the normal node and the
 * disabled (or else selected) node, or the overlay.
 */
#include "toolkit/XMenuLayer.h"

#include "core/Log.h"

#include <new>

XMenuLayer* XMenuLayer::create(lark::Node* normal, lark::Node* selected, lark::Node* disabled,
                               const Callback& callback) {
    return lark::makeRef<XMenuLayer>(
        [&](XMenuLayer* item) { return item->initWithLayers(normal, selected, disabled, callback); });
}

XMenuLayer::~XMenuLayer() = default;

namespace {

void centreIn(lark::Node* node, const lark::Size& size) {
    node->setIgnoreAnchorPointForPosition(false);
    node->setAnchorPoint(lark::Vec2(0.5f, 0.5f));
    node->setPosition(size.width * 0.5f, size.height * 0.5f);
}

} // namespace

bool XMenuLayer::initWithLayers(lark::Node* normal, lark::Node* selected, lark::Node* disabled,
                                const Callback& callback) {
    if (!XMenuNode::init()) {
        return false;
    }
    _callback = callback;
    if (!normal) {
        lark::log("XMenuLayer: no normal node");
        setContentSize(lark::Size::ZERO);
        return false;
    }
    const lark::Size& normalSize = normal->getContentSize();
    // The item's own scale enters the size: a 100×40 normal node at item scale 0.5 gives a 50×20
    // item, its nodes centred at (25, 10).
    const lark::Size size(normalSize.width * getScaleX(), normalSize.height * getScaleY());
    setContentSize(size);
    _normal = normal;
    centreIn(_normal, size);
    addChild(_normal);
    for (lark::Node* extra : {selected, disabled}) {
        if (extra) {
            centreIn(extra, size);
            extra->setVisible(false);
            addChild(extra);
        }
    }
    _selectedNode = selected;
    _disabledNode = disabled;
    return true;
}

void XMenuLayer::showPressed() {
    // A disabled item takes no pressed look, though showNormal still runs when its press ends.
    if (!_enabled || !_normal) {
        return;
    }
    if (_selectedNode) {
        _normal->setVisible(false);
        _selectedNode->setVisible(true);
    } else if (usesOverlayLook()) {
        setOverlayVisible(true);
    } else {
        _normal->setScale(kPressedScale);
    }
}

void XMenuLayer::showNormal() {
    if (!_normal) {
        return;
    }
    // The pressed look ends whatever the press's reports did to the item; one
    // disabled meanwhile shows its disabled look again.
    if (_selectedNode) {
        _selectedNode->setVisible(false);
        _normal->setVisible(true);
    } else if (usesOverlayLook()) {
        setOverlayVisible(false);
    } else {
        _normal->setScale(1.0f);
    }
    // Swapping back made _normal visible; a disabled item hides it again behind its disabled (or
    // selected) node or overlay.
    if (!_enabled) {
        showEnabledLook();
    }
}

void XMenuLayer::selected() {
    showPressed();
    XMenuNode::selected();
}

void XMenuLayer::activate() {
    showNormal();
    XMenuNode::activate();
}

// Only the look ends: XMenuNode's hook is not called, so a cancelled press reports nothing.
void XMenuLayer::pressCancelled() {
    showNormal();
}

void XMenuLayer::unselected() {
    showNormal();
    XMenuNode::unselected();
}

void XMenuLayer::setEnabled(bool enabled) {
    XMenuNode::setEnabled(enabled);
    showEnabledLook();
}

void XMenuLayer::showEnabledLook() {
    if (!_normal) {
        return;
    }
    // Without a disabled node the selected node serves as the disabled look.
    lark::Node* other = _disabledNode ? _disabledNode : _selectedNode;
    if (other) {
        other->setVisible(!_enabled);
        _normal->setVisible(_enabled);
    } else {
        setOverlayVisible(!_enabled);
    }
}
