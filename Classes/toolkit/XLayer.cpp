#include "toolkit/XLayer.h"

#include "toolkit/XMenu.h"
#include "toolkit/XScreens.h"

#include "core/AffineTransform.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerKeyboard.h"
#include "core/RetainGuard.h"
#include "scene/LayerColor.h"

XLayer* XLayer::create() {
    return lark::makeRef<XLayer>();
}

XLayer::~XLayer() {
    lark::safeRelease(_menu);
}

bool XLayer::init() {
    if (!lark::Layer::init()) {
        return false;
    }
    _menu = XMenu::create(-1024);
    if (!_menu) {
        return false;
    }
    _menu->retain();
    _menu->setPosition(0, 0);
    addChild(_menu, 1024);
    return true;
}

void XLayer::onEnter() {
    const lark::ChangeCount::Mark entry = exitMark();
    lark::Layer::onEnter();
    if (!entryStands(entry)) {
        return;
    }
    XScreens::screenEntered(this);
    // An exit overtaken by this entry kept its listener.
    if (!_keyboardOff && !_backKeyListener) {
        _backKeyListener = lark::EventListenerKeyboard::create();
        _backKeyListener->keyPressed = [](lark::EventKeyboard::KeyCode code, lark::Event*) {
            if (code == lark::EventKeyboard::KeyCode::Back) {
                XScreens::backKeyPressed();
            }
        };
        _backKeyListener->keyReleased = [this](lark::EventKeyboard::KeyCode code, lark::Event* event) {
            onKeyReleased(code, event);
        };
        getEventDispatcher()->addListenerForNode(_backKeyListener, this);
    }
    _uiBuilt = true;
}

void XLayer::onExit() {
    _exits.note();
    lark::Layer::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (isRunning()) {
        return;
    }
    if (_backKeyListener) {
        getEventDispatcher()->removeEventListener(_backKeyListener);
        _backKeyListener = nullptr;
    }
}

void XLayer::setContentSize(const lark::Size& size) {
    const lark::Size& current = getContentSize();
    if (size.width == current.width && size.height == current.height) {
        return;
    }
    lark::Layer::setContentSize(size);
    if (ownsMenu()) {
        _menu->setContentSize(getContentSize());
    }
    if (_background) {
        _background->setContentSize(getContentSize());
    }
    if (_notifySizeChange) {
        lark::EventCustom event(kSizeChangeEvent);
        event.setUserData(this);
        lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    }
}

lark::Rect XLayer::getBoundingBox() const {
    lark::Size size = getContentSize();
    if (_viewSize.width != -1 || _viewSize.height != -1) {
        size = _viewSize;
    }
    return lark::affineTransformRect(lark::Rect(0, 0, size.width, size.height),
                                     getNodeToParentAffineTransform());
}

bool XLayer::ownsMenu() const {
    return _menu && _menu->getParent() == this;
}

void XLayer::onKeyPressed(lark::EventKeyboard::KeyCode, lark::Event*) {}

void XLayer::onKeyReleased(lark::EventKeyboard::KeyCode keyCode, lark::Event*) {
    // A screen already left, or being left, takes no back key: several keys
    // handled in one frame leave one screen. Nor does one that came after the
    // key went down, or that a back action has just brought up (the back
    // arrow left the screen the key was meant for).
    if (keyCode == lark::EventKeyboard::KeyCode::Back && !_keyboardOff && XScreens::mayGoBack(this) &&
        XScreens::backKeyStands()) {
        onKeyBack();
    }
}

void XLayer::setActivity(bool enabled) {
    // The items' hooks may take this layer away: it is held to the end.
    const lark::RetainGuard self(this);
    if (ownsMenu()) {
        _menu->setEnabled(enabled);
    }
    // A copy holds the children through their calls, which may change the
    // list (a layer that leaves as it is switched off); one that left
    // meanwhile is passed over.
    const lark::Vector<lark::Node*> children = getChildren();
    for (lark::Node* child : children) {
        auto* layer = dynamic_cast<XLayer*>(child);
        if (layer && layer->getParent() == this) {
            layer->setActivity(enabled);
        }
    }
}

void XLayer::onKeyBack() {
    XScreens::pop();
}

void XLayer::cancelMenuPress() {
    const lark::RetainGuard self(this);
    if (ownsMenu()) {
        _menu->cancelPress();
    }
    // As above: an item's end of press may change the layers.
    const lark::Vector<lark::Node*> children = getChildren();
    for (lark::Node* child : children) {
        auto* layer = dynamic_cast<XLayer*>(child);
        if (layer && layer->getParent() == this) {
            layer->cancelMenuPress();
        }
    }
}

void XLayer::setBackgroundColor(const lark::Color3B& colour) {
    if (_background) {
        _background->setColor(colour);
        _background->setContentSize(getContentSize());
        return;
    }
    const lark::Size& size = getContentSize();
    _background =
        lark::LayerColor::create(lark::Color4B(colour.r, colour.g, colour.b, 255), size.width, size.height);
    if (_background) {
        addChild(_background, -1024);
    }
}

void XLayer::setViewSize(const lark::Size& size) {
    _notifySizeChange = true;
    _viewSize = size;
}
