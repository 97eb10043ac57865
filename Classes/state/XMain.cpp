/*
 * Hands out the single shared state object, which is made on first use and never freed, and scales
 * the platform's status-bar height into design units.
 */
#include "state/XMain.h"

#include "data/DataManager.h"
#include "device/SystemCallLinux.h"

#include "core/Director.h"
#include "core/GLView.h"

XMain* XMain::getInstance() {
    static XMain* const instance = new XMain();
    return instance;
}

float XMain::getStatusBarHeight() const {
    lark::Director* director = lark::Director::getInstance();
    lark::GLView* view = director->getGLView();
    if (!view) {
        return 0;
    }
    const float frameHeight = view->getFrameSize().height;
    // A frame height of zero would divide by zero, so it gives 0, as a missing view does.
    if (frameHeight <= 0) {
        return 0;
    }
    // For example, a 40-pixel bar with a frame height of 1280 and a window height of 640 gives 40
    // × 640 / 1280 = 20.
    return SystemCallLinux::getInstance()->getStatusBarHeight() * director->getWinSize().height / frameHeight;
}

void XMain::addNetworkValue(float amount) {
    DataManager::getInstance()->addNetworkValue(amount);
}
