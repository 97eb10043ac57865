#include "toolkit/XEditBox.h"

#include "core/RetainGuard.h"
#include "toolkit/XEditBoxDelegate.h"
#include "toolkit/XPushDialog.h"
#include "toolkit/XScreens.h"
#include "toolkit/XTextInputField.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "core/Touch.h"
#include "platform/LKEAGLView.h"
#include "scene/ActionManager.h"
#include "scene/ClippingNode.h"
#include "scene/FadeIn.h"
#include "scene/FadeOut.h"
#include "scene/LayerColor.h"
#include "scene/RepeatForever.h"
#include "scene/Sequence.h"
#include "scene/Sprite.h"

#include <algorithm>

namespace {

constexpr float kMinHeight = 54;
constexpr float kCaretWidth = 3;
constexpr float kBlinkSeconds = 0.6f;
// Seen before every scene-graph listener.
constexpr int kTouchPriority = -1028;

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

XEditBox* XEditBox::create(const std::string& placeholder, const std::string& normalBackground,
                           const std::string& focusedBackground, const std::string& fontName,
                           const lark::Color4B& textColor, float fontSize) {
    return lark::makeRef<XEditBox>([&](XEditBox* box) {
        return box->init(placeholder, normalBackground, focusedBackground, fontName, textColor, fontSize);
    });
}

XEditBox::~XEditBox() {
    if (_field) {
        _field->setDelegate(nullptr);
    }
    if (_blink) {
        _blink->release();
    }
    // The listeners name the box: none outlives it, whatever became of its
    // exit.
    removeListeners();
}

void XEditBox::removeListeners() {
    if (_touchListener) {
        getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener = nullptr;
    }
    if (_overlayTouchListener) {
        getEventDispatcher()->removeEventListener(_overlayTouchListener);
        _overlayTouchListener = nullptr;
    }
}

bool XEditBox::init(const std::string& placeholder, const std::string& normalBackground,
                    const std::string& focusedBackground, const std::string& fontName,
                    const lark::Color4B& textColor, float fontSize) {
    if (!lark::Layer::init()) {
        return false;
    }
    _normalBackground = normalBackground;
    _focusedBackground = focusedBackground;

    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(lark::Vec2(0.5f, 0.5f));

    _background = normalBackground.empty() ? lark::Sprite::create() : lark::Sprite::create(normalBackground);
    if (!_background) {
        lark::log("XEditBox: no picture \"%s\"; the box has none",
                  lark::shownInLog(normalBackground).c_str());
        _background = lark::Sprite::create();
    }
    lark::Size size = _background->getContentSize();
    if (size.height < kMinHeight) {
        size.height = kMinHeight;
    }
    setContentSize(size);
    _background->setAnchorPoint(lark::Vec2(0.5f, 0));
    _background->setPosition(lark::Vec2(size.width * 0.5f, 0));
    addChild(_background, -1);

    _field = XTextInputField::create(placeholder, fontName, fontSize);
    if (!_field) {
        return false;
    }
    _field->setIgnoreAnchorPointForPosition(false);
    _field->setAnchorPoint(lark::Vec2(0, 0.5f));
    _field->setAlignment(lark::TextHAlignment::LEFT, lark::TextVAlignment::CENTER);
    _field->setPosition(lark::Vec2(0, size.height * 0.5f));
    _field->setTextColor(textColor);
    _field->setDelegate(this);
    _field->setShownWidth(size.width);

    _caret = lark::LayerColor::create(lark::Color4B(191, 13, 35, 255), kCaretWidth, size.height * 0.5f);
    _caret->setIgnoreAnchorPointForPosition(false);
    _caret->setAnchorPoint(lark::Vec2(0, 0.5f));
    _caret->setPosition(lark::Vec2(0, size.height * 0.5f));
    _caret->setVisible(false);
    addChild(_caret, 2);

    auto* clipper = lark::ClippingNode::create();
    _stencil = lark::LayerColor::create(lark::Color4B::WHITE, size.width, size.height);
    _stencil->setAnchorPoint(lark::Vec2(0, 0));
    _stencil->setPosition(lark::Vec2(0, 0));
    clipper->setStencil(_stencil);
    clipper->setInverted(false);
    clipper->addChild(_field);
    addChild(clipper, 1);

    _placeholder = placeholder;
    return true;
}

void XEditBox::setTextInsets(float left, float right) {
    const float width = getContentSize().width;
    _leftInset = std::clamp(left, 0.0f, width);
    _rightInset = std::clamp(right, 0.0f, width - _leftInset);
    if (_stencil) {
        _stencil->setContentSize(lark::Size(width - _leftInset - _rightInset, getContentSize().height));
        _stencil->setPositionX(_leftInset);
    }
    if (_field) {
        _field->setShownWidth(width - _leftInset - _rightInset);
    }
    layoutText();
}

bool XEditBox::isNumeric(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.')) {
            return false;
        }
    }
    return true;
}

void XEditBox::onEnter() {
    lark::Layer::onEnter();
    // A child's entry may have taken the box off the stage, and maybe put it
    // back: that entry set it up. An exit overtaken by this entry kept its
    // listeners.
    if (!isRunning()) {
        return;
    }
    if (!_touchListener) {
        _touchListener = lark::EventListenerTouchOneByOne::create();
        _touchListener->setSwallowTouches(false);
        _touchListener->touchBegan = [this](lark::Touch* touch, lark::Event* event) {
            return onTouchBegan(touch, event);
        };
        _touchListener->touchEnded = [this](lark::Touch* touch, lark::Event* event) {
            onTouchEnded(touch, event);
        };
        getEventDispatcher()->addListenerWithFixedPriority(_touchListener, kTouchPriority);
    }
    if (!_overlayTouchListener) {
        // A touch that a native view over the screen keeps is a touch elsewhere too.
        _overlayTouchListener = getEventDispatcher()->addCustomListener(
            lark::LKEAGLView::kOverlayTouchedEvent, [this](lark::EventCustom*) {
                if (_focused) {
                    unfocus();
                }
            });
    }
    if (_caret && !_blink) {
        auto* blink = lark::RepeatForever::create(lark::Sequence::createWithTwoActions(
            lark::FadeOut::create(kBlinkSeconds), lark::FadeIn::create(kBlinkSeconds)));
        _blink = _caret->runAction(blink);
        if (_blink) {
            _blink->retain();
        }
    }
}

void XEditBox::onExit() {
    // A box that leaves the screen lets go of the keyboard.
    if (_focused) {
        unfocus();
    }
    if (_blink) {
        _caret->getActionManager()->removeAction(_blink);
        _blink->release();
        _blink = nullptr;
    }
    lark::Layer::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (isRunning()) {
        return;
    }
    removeListeners();
}

bool XEditBox::hits(lark::Touch* touch) const {
    lark::Rect rect = getBoundingBox();
    rect.origin = getParent() ? getParent()->convertToWorldSpace(getPosition()) : getPosition();
    if (!isIgnoreAnchorPointForPosition()) {
        rect.origin.x -= rect.size.width * getAnchorPoint().x;
        rect.origin.y -= rect.size.height * getAnchorPoint().y;
    }
    return rect.containsPoint(touch->getLocation());
}

bool XEditBox::onTouchBegan(lark::Touch* touch, lark::Event*) {
    // The box hears touches ahead of the scene graph: under a dialog it
    // takes none and lets go of the keyboard, as for a touch elsewhere.
    if (hits(touch) && !XPushDialog::coversNode(this)) {
        _pressGiven = XScreens::inputMark();
        return true;
    }
    unfocus();
    return false;
}

void XEditBox::onTouchEnded(lark::Touch* touch, lark::Event*) {
    if (!hits(touch)) {
        unfocus();
    } else if (XScreens::unchangedSince(_pressGiven)) {
        // Not when what the user saw changed since the press began (the
        // second click of a double click that closed a picker over the box).
        focus();
    }
}

void XEditBox::focus() {
    if (!_field) {
        return;
    }
    // Attaching tells every keyboard listener that the keyboard shows; the
    // box is held while they hear it, and goes on only while it is on stage.
    const lark::RetainGuard self(this);
    _field->attachWithIME();
    if (!isRunning()) {
        _field->detachWithIME();
        return;
    }
    _focused = true;
    _caret->setVisible(true);
    _field->setPlaceholder("");
    // The caret starts where the text does, not on the box's edge.
    layoutText();
    if (!_focusedBackground.empty()) {
        _background->setTexture(_focusedBackground);
    }
}

void XEditBox::unfocus() {
    if (!_field) {
        return;
    }
    // Held while the keyboard's listeners hear that it hides.
    const lark::RetainGuard self(this);
    _field->detachWithIME();
    _focused = false;
    _caret->setVisible(false);
    _field->setPlaceholder(_placeholder);
    if (!_normalBackground.empty()) {
        _background->setTexture(_normalBackground);
    }
}

bool XEditBox::onTextFieldInsertText(lark::TextFieldTTF*, const char* text, size_t length) {
    // Return ends the typing; a line feed never becomes part of a one-line
    // text. Keys that arrive while a dialog covers the box end it too.
    if ((length == 1 && text[0] == '\n') || XPushDialog::coversNode(this)) {
        unfocus();
        return true;
    }
    return insertText(std::string(text, length));
}

bool XEditBox::onTextFieldDeleteBackward(lark::TextFieldTTF*, const char*, size_t) {
    if (XPushDialog::coversNode(this)) {
        unfocus();
        return true;
    }
    // The field measures the character it shows, which in password mode is a
    // star: the box removes the last whole character of its own text.
    return deleteBackward();
}

bool XEditBox::insertText(const std::string& text) {
    if (_inputMode == kInputAny || (_inputMode == kInputNumeric && isNumeric(text))) {
        _text += text;
    }
    refreshDisplay();
    return true;
}

bool XEditBox::deleteBackward() {
    if (_text.empty()) {
        return true;
    }
    size_t cut = _text.size() - 1;
    while (cut > 0 && isContinuationByte(_text[cut])) {
        --cut;
    }
    _text.resize(cut);
    refreshDisplay();
    return true;
}

void XEditBox::refreshDisplay() {
    if (!_field) {
        return;
    }
    if (_displayMode == kDisplayText) {
        _field->setString(_text);
    } else if (_displayMode == kDisplayPassword) {
        _field->setString(std::string(_text.size(), '*'));
    }
    layoutText();
    // Last: the delegate may remove the box, drop its last reference or set
    // another delegate. The box stays alive to the end of this call.
    if (XEditBoxDelegate* delegate = _delegate) {
        const lark::RetainGuard self(this);
        delegate->onTextChanged(this);
    }
}

void XEditBox::layoutText() {
    if (!_field || !_caret) {
        return;
    }
    // A text that reaches within one font size of the text area's right end
    // scrolls left, its end staying there; the caret follows the end.
    const float textWidth = _field->getContentSize().width;
    const float areaWidth = getContentSize().width - _leftInset - _rightInset;
    const float fontSize = _field->getSystemFontSize();
    const float x = textWidth >= areaWidth - fontSize ? areaWidth - fontSize - textWidth : 0;
    _field->setPositionX(_leftInset + x);
    _caret->setPositionX(_caret->getContentSize().width + _field->getPositionX() + textWidth);
}
