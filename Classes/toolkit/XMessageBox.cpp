/*
 * Builds a two-button question dialog on XPushDialog. Its parts are a panel layer, a panel picture
 * carrying the message when the file exists, and two XMenuLayer buttons in the panel's menu, each
 * routed through a member-function pointer. A release on a button answers true or false through
 * answer. answer swaps out the result callback, holds the box while calling it, then removes the
 * box unless the callback moved or re-showed it. onClose, run by XPushDialog's close, answers
 * false only if nothing was answered, so the callback runs at most once.
 */
#include "toolkit/XMessageBox.h"

#include "core/RetainGuard.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XScreens.h"

#include "core/FileUtils.h"
#include "core/Log.h"
#include "scene/Label.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"

#include <new>

namespace {

const char* const kPanelPicture = "kuangkuang.png";
const lark::Color3B kTextColour(89, 87, 87);
constexpr float kFontSize = 30;
constexpr float kMargin = 20;

lark::Label* textLabel(const std::string& text) {
    lark::Label* label = lark::Label::createWithSystemFont(text, "Arial", kFontSize);
    if (label) {
        label->setColor(kTextColour);
    }
    return label;
}

} // namespace

XMessageBox* XMessageBox::create(const std::string& message, const std::string& confirmText,
                                 const std::string& cancelText, std::function<void(bool)> onResult) {
    return lark::makeRef<XMessageBox>([&](XMessageBox* box) {
        if (!box->initWithMessage(message, confirmText, cancelText, std::move(onResult))) {
            box->_onResult = nullptr; // a box that never existed answers nothing
            return false;
        }
        return true;
    });
}

bool XMessageBox::initWithMessage(const std::string& message, const std::string& confirmText,
                                  const std::string& cancelText, std::function<void(bool)> onResult) {
    // The close callback goes to onClose, so an unanswered box reports false when it goes.
    if (!initWithCloseCallback([this] { onClose(); })) {
        return false;
    }
    _onResult = std::move(onResult);
    // Taken after the base initialiser, which makes the box window-sized.
    const lark::Size window = getContentSize();

    _panel = XLayer::create();
    if (!_panel) {
        return false;
    }
    lark::Sprite* picture = nullptr;
    if (lark::FileUtils::getInstance()->isFileExist(kPanelPicture)) {
        picture = lark::Sprite::create(kPanelPicture);
    }
    // 560 by 240 stands when the picture file is missing or fails to load.
    lark::Size panelSize(kFallbackPanelWidth, kFallbackPanelHeight);
    if (picture) {
        panelSize = picture->getContentSize();
    } else {
        lark::log("XMessageBox: the panel picture %s is missing; the panel is left out", kPanelPicture);
    }
    const float w = panelSize.width;
    const float h = panelSize.height;
    _panel->setContentSize(panelSize);
    // The menu spans the whole window, not just the panel.
    _panel->getMenu()->setContentSize(window);

    // The picture is centred and panel-sized, so panel coordinates also hold inside it.
    lark::Node* textHolder = _panel;
    if (picture) {
        picture->setPosition(w * 0.5f, h * 0.5f);
        _panel->addChild(picture);
        textHolder = picture;
    }
    if (lark::Label* text = textLabel(message)) {
        // The label's top sits kMargin below the panel's top: for h 240 and a label 36 high, y =
        // 240 - 18 - 20 = 202.
        text->setPosition(w * 0.5f, h - text->getContentSize().height * 0.5f - kMargin);
        textHolder->addChild(text);
    }

    // Each button face is a quarter of the panel: 280 by 120 for a 560 by 240 panel.
    const lark::Size buttonSize(w * 0.5f, h * 0.5f);
    _confirmItem = makeButton(confirmText, buttonSize, &XMessageBox::onConfirm);
    _cancelItem = makeButton(cancelText, buttonSize, &XMessageBox::onCancel);
    if (!_confirmItem || !_cancelItem) {
        return false;
    }
    const lark::Size itemSize = _confirmItem->getContentSize();
    // For items 280 by 120 on a 560 wide panel, confirm is centred at (140, 80) and cancel at
    // (420, 80).
    _confirmItem->setPosition(itemSize.width * 0.5f, itemSize.height * 0.5f + kMargin);
    _cancelItem->setPosition(w * 0.5f + itemSize.width * 0.5f, itemSize.height * 0.5f + kMargin);
    _panel->getMenu()->addChild(_confirmItem);
    _panel->getMenu()->addChild(_cancelItem);

    // x centres the panel across the window; y is (0.25 window height - h) / 2, for example (320 -
    // 240) / 2 = 40 for a window 1280 high.
    const double x = (double(window.width) - w) * 0.5;
    const double y = (double(window.height) * 0.25 - h) * 0.5;
    _panel->setPosition(float(x), float(y));
    addChild(_panel);
    return true;
}

XMenuNode* XMessageBox::makeButton(const std::string& text, const lark::Size& size,
                                   void (XMessageBox::*action)(XMenuNode*, XTouchType)) {
    lark::Layer* face = lark::Layer::create();
    if (!face) {
        return nullptr;
    }
    face->setContentSize(size);
    if (lark::Label* label = textLabel(text)) {
        label->setPosition(size.width * 0.5f, size.height * 0.5f);
        face->addChild(label);
    }
    // The member pointer picks onConfirm or onCancel; both receive every phase and filter it
    // themselves.
    return XMenuLayer::create(face, nullptr, nullptr, [this, action](XMenuNode* item, XTouchType type) {
        (this->*action)(item, type);
    });
}

void XMessageBox::onConfirm(XMenuNode*, XTouchType type) {
    // A press that reaches a box being closed (answered in this frame) or
    // under another dialog answers nothing.
    if (type != XTouchType::ReleasedInside || !XScreens::isShowing(this)) {
        return;
    }
    answer(true);
}

void XMessageBox::onCancel(XMenuNode*, XTouchType type) {
    // Only a release counts; with the result callback already gone (answered or closed), a cancel
    // does nothing.
    if (type != XTouchType::ReleasedInside || !_onResult || !XScreens::isShowing(this)) {
        return;
    }
    answer(false);
}

void XMessageBox::answer(bool value) {
    // The result callback may drop the last reference to the box (close the
    // screen under it, replace the scene): the box is held until it is done.
    // It may also have taken the box off, put it elsewhere, or shown it
    // again (taken it off and put it back), which stands.
    // A callback that throws still closes the box: no button could.
    const lark::RetainGuard self(this);
    // The parent and exit mark are taken before the callback, so closeAfterAnswer can tell whether
    // the callback moved or re-showed the box.
    lark::Node* const parent = getParent();
    const lark::ChangeCount::Mark shown = exitMark();
    if (_onResult) {
        std::function<void(bool)> onResult;
        // Emptying _onResult before the call makes a re-entrant answer or onClose find nothing, so
        // one answer is reported.
        onResult.swap(_onResult);
        try {
            onResult(value);
        } catch (...) {
            closeAfterAnswer(parent, shown);
            throw;
        }
    }
    closeAfterAnswer(parent, shown);
}

void XMessageBox::closeAfterAnswer(lark::Node* parent, lark::ChangeCount::Mark shown) {
    // A box that had no parent at the answer, or has changed parent since, is left alone.
    if (parent && getParent() == parent && !leftSince(shown)) {
        removeFromParent();
    }
}

void XMessageBox::onClose() {
    // Called by XPushDialog, which holds the box.
    if (_onResult) {
        std::function<void(bool)> onResult;
        onResult.swap(_onResult);
        onResult(false);
    }
}
