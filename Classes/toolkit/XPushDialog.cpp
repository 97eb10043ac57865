#include "toolkit/XPushDialog.h"

#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"

#include <algorithm>
#include <vector>

namespace {

// The dialogs between their entry and their exit; never destroyed, so a
// dialog released late at process exit still finds it.
std::vector<const XPushDialog*>& dialogsOnStage() {
    static auto* dialogs = new std::vector<const XPushDialog*>();
    return *dialogs;
}

void forgetDialog(const XPushDialog* dialog) {
    std::vector<const XPushDialog*>& dialogs = dialogsOnStage();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

} // namespace

XPushDialog* XPushDialog::create(XPushDialog* dialog) {
    if (!dialog) {
        lark::log("XPushDialog: no dialog to show");
        return nullptr;
    }
    // The queued function keeps the dialog alive until it has run (or is
    // dropped unrun when the director ends), whatever the pool does meanwhile.
    dialog->_queuedToShow = true;
    // It covers the running screen from now: a press handled after this one
    // reaches neither that screen nor the dialog yet.
    XScreens::dialogAsked(dialog);
    lark::Director::getInstance()->getScheduler()->queueForMainThread(
        [held = lark::RefHold<XPushDialog>(dialog)] {
            held->_queuedToShow = false;
            if (lark::Scene* scene = lark::Director::getInstance()->getRunningScene()) {
                scene->addChild(held.get(), kDialogZOrder);
            } else {
                lark::log("XPushDialog: no running scene to show the dialog on");
            }
            held->closeIfLetGo();
        });
    return dialog;
}

XPushDialog::~XPushDialog() {
    forgetDialog(this);
    XScreens::dialogClosed(this);
}

bool XPushDialog::coversNode(const lark::Node* node) {
    for (const XPushDialog* dialog : dialogsOnStage()) {
        const lark::Node* ancestor = node;
        while (ancestor && ancestor != dialog) {
            ancestor = ancestor->getParent();
        }
        if (!ancestor) {
            return true;
        }
    }
    return false;
}

void XPushDialog::runCloseCallback() {
    // Closed for good: it covers nothing any more.
    XScreens::dialogClosed(this);
    if (!_onClose) {
        return;
    }
    // The callback may let go of the dialog's last holder, or hold it itself.
    const lark::RetainGuard self(this);
    std::function<void()> onClose;
    onClose.swap(_onClose);
    onClose();
}

void XPushDialog::closeIfLetGo() {
    if (!_queuedToShow && !getParent()) {
        runCloseCallback();
    }
}

bool XPushDialog::initWithCloseCallback(std::function<void()> onClose) {
    if (!XLayer::init()) {
        return false;
    }
    _onClose = std::move(onClose);
    _keyboardOff = false;
    // The next update looks whether the dialog was shown, or let go of
    // unshown (which closes it). Until then the look keeps a reference of its
    // own, let go of when it has looked; a subclass's initialiser that fails
    // after this one deletes the dialog, reference and all, and the look
    // finds its life over.
    retain();
    lark::Director::getInstance()->getScheduler()->queueForMainThread([this, life = _life.watch()] {
        if (!life.isAlive()) {
            return;
        }
        const lark::RefHold<XPushDialog> held = lark::RefHold<XPushDialog>::adopt(this);
        closeIfLetGo();
    });
    return true;
}

void XPushDialog::onEnter() {
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    // Only a dialog on the stage covers anything.
    if (!entryStands(entry)) {
        return;
    }
    forgetDialog(this);
    dialogsOnStage().push_back(this);
    XScreens::dialogShown(this);
    if (!_dimmed) {
        _dimmed = true;
        const lark::Size& size = getContentSize();
        if (auto* dim = lark::LayerColor::create(lark::Color4B(0, 0, 0, 100), size.width, size.height)) {
            addChild(dim, -1024);
        }
    }
    if (!_swallower) {
        _swallower = lark::EventListenerTouchOneByOne::create();
        _swallower->setSwallowTouches(true);
        _swallower->touchBegan = [this](lark::Touch* touch, lark::Event* event) {
            return onTouchBegan(touch, event);
        };
        getEventDispatcher()->addListenerForNode(_swallower, this);
    }
}

void XPushDialog::onExit() {
    forgetDialog(this);
    XScreens::dialogLeft(this);
    XLayer::onExit();
}

void XPushDialog::cleanup() {
    // Closed while its content is still as it was; a close callback that
    // throws still leaves it cleaned up.
    try {
        runCloseCallback();
    } catch (...) {
        XLayer::cleanup();
        throw;
    }
    XLayer::cleanup();
}

bool XPushDialog::onTouchBegan(lark::Touch*, lark::Event*) {
    return true;
}

void XPushDialog::onKeyBack() {}
