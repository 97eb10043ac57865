#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"

uint32_t XScreens::s_leavingId = 0;
uint32_t XScreens::s_leavingFrame = 0;

void XScreens::push(lark::Scene* scene) {
    if (!scene) {
        return;
    }
    noteLeaving();
    lark::Director::getInstance()->pushScene(scene);
}

void XScreens::replace(lark::Scene* scene) {
    if (!scene) {
        return;
    }
    noteLeaving();
    lark::Director::getInstance()->replaceScene(scene);
}

void XScreens::pop() {
    noteLeaving();
    lark::Director::getInstance()->popScene();
}

bool XScreens::isShowing(const lark::Node* node) {
    const lark::Director* director = lark::Director::getInstance();
    const lark::Scene* running = director->getRunningScene();
    if (!node || !running || node->getScene() != running) {
        return false;
    }
    const bool leaving =
        running->getObjectId() == s_leavingId && director->getTotalFrames() == s_leavingFrame;
    return !leaving;
}

void XScreens::noteLeaving() {
    const lark::Director* director = lark::Director::getInstance();
    if (const lark::Scene* running = director->getRunningScene()) {
        s_leavingId = running->getObjectId();
        s_leavingFrame = director->getTotalFrames();
    }
}
