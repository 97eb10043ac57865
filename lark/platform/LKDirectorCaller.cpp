#include "platform/LKDirectorCaller.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "platform/LKDisplayLink.h"
#include "platform/LKRunLoop.h"
#include "platform/PlatformView.h"

#include <climits>
#include <new>

namespace lark {

namespace {
LKDirectorCaller* g_sharedCaller = nullptr;
}

LKDirectorCaller* LKDirectorCaller::sharedDirectorCaller() {
    if (!g_sharedCaller) {
        g_sharedCaller = new (std::nothrow) LKDirectorCaller();
    }
    return g_sharedCaller;
}

void LKDirectorCaller::destroy() {
    if (LKDirectorCaller* caller = g_sharedCaller) {
        g_sharedCaller = nullptr;
        caller->stopMainLoop();
        delete caller;
    }
}

LKDirectorCaller::~LKDirectorCaller() {
    stopMainLoop();
}

void LKDirectorCaller::startMainLoop() {
    stopMainLoop();
    LKDisplayLink* link = LKDisplayLink::create([this](LKDisplayLink* sender) { doCaller(sender); });
    if (!link) {
        return;
    }
    link->retain();
    link->setFrameInterval(_interval);
    link->addToRunLoop(LKRunLoop::main());
    _displayLink = link;
}

void LKDirectorCaller::stopMainLoop() {
    if (LKDisplayLink* link = _displayLink) {
        _displayLink = nullptr;
        link->invalidate();
        link->release();
    }
}

void LKDirectorCaller::setAnimationInterval(double seconds) {
    stopMainLoop();
    // Whole refreshes, as many as an int holds; none (or not a number) is
    // taken by the display link as every refresh.
    const double refreshes = seconds * 60.0;
    _interval = refreshes >= double(INT_MAX) ? INT_MAX : refreshes >= 1.0 ? static_cast<int>(refreshes) : 0;
    startMainLoop();
}

void LKDirectorCaller::doCaller(LKDisplayLink*) {
    Director* director = Director::getInstance();
    if (GLView* glView = director->getGLView()) {
        if (PlatformView* view = glView->getEAGLView()) {
            view->makeCurrent();
        }
    }
    // The pass may end the director, which destroys this caller: nothing of
    // it is touched afterwards.
    director->mainLoop();
}

} // namespace lark
