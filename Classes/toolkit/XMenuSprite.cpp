/*
 * Implements an image button: one XDrawNode child shows the normal image. The pressed and disabled
 * looks swap its texture when those images are named; otherwise they fall back to the dim overlay
 * or a 1.1 scale. Each touch override updates the look first and then hands on to XMenuNode, so
 * the report, which may destroy the item, comes last.
 */
#include "toolkit/XMenuSprite.h"

#include "toolkit/XDrawNode.h"

#include <new>

XMenuSprite* XMenuSprite::create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const Callback& callback) {
    return lark::makeRef<XMenuSprite>(
        [&](XMenuSprite* item) { return item->initWithImages(normal, selected, disabled, callback); });
}

XMenuSprite::~XMenuSprite() = default;

bool XMenuSprite::initWithImages(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const Callback& callback) {
    if (!XMenuNode::init()) {
        return false;
    }
    // An empty normal name gives a picture made with no image; either way the item takes the
    // picture's content size.
    _picture = normal.empty() ? XDrawNode::create() : XDrawNode::create(normal, false);
    if (!_picture) {
        return false;
    }
    const lark::Size size = _picture->getContentSize();
    setContentSize(size);
    // Centring the picture in the item's content matches the item's centred anchor point.
    _picture->setPosition(size.width * 0.5f, size.height * 0.5f);
    addChild(_picture);
    _callback = callback;
    _normalImage = normal;
    _selectedImage = selected;
    _disabledImage = disabled;
    return true;
}

void XMenuSprite::showPressed() {
    if (!_picture) {
        return;
    }
    // The selected image wins; without one, effect 1 turns the overlay on, and effects 0 or 2
    // scale the picture to 1.1.
    if (!_selectedImage.empty()) {
        _picture->setTexture(_selectedImage);
    } else if (usesOverlayLook()) {
        setOverlayVisible(true);
    } else {
        _picture->setScale(kPressedScale);
    }
}

void XMenuSprite::showNormal() {
    if (!_picture) {
        return;
    }
    // The pressed look ends whatever the press's reports did to the item; one
    // disabled meanwhile shows its disabled look again.
    if (!_selectedImage.empty()) {
        _picture->setTexture(_normalImage);
    } else if (usesOverlayLook()) {
        setOverlayVisible(false);
    } else {
        _picture->setScale(1.0f);
    }
    // The reset above may have hidden the overlay or restored the normal texture of a disabled
    // item, so the disabled look is put back.
    if (!_enabled) {
        showEnabledLook();
    }
}

void XMenuSprite::selected() {
    showPressed();
    // The look changes before the base reports, since the callback may destroy the item.
    XMenuNode::selected();
}

void XMenuSprite::activate() {
    showNormal();
    XMenuNode::activate();
}

void XMenuSprite::pressCancelled() {
    showNormal();
}

void XMenuSprite::unselected() {
    showNormal();
    XMenuNode::unselected();
}

void XMenuSprite::setEnabled(bool enabled) {
    XMenuNode::setEnabled(enabled);
    showEnabledLook();
}

void XMenuSprite::showEnabledLook() {
    if (!_picture) {
        return;
    }
    if (_enabled) {
        // With no disabled image, the overlay marks a disabled item whatever its touch effect.
        if (!_disabledImage.empty()) {
            _picture->setTexture(_normalImage);
        } else {
            setOverlayVisible(false);
        }
    } else {
        if (!_disabledImage.empty()) {
            _picture->setTexture(_disabledImage);
        } else {
            setOverlayVisible(true);
        }
    }
}
