#include "core/DisplayLinkDirector.h"

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "platform/Application.h"

namespace lark {

void DisplayLinkDirector::mainLoop() {
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        shutDown();
        return;
    }
    if (_invalid) {
        return;
    }
    drawFrame();
    // Whatever was only autoreleased during the frame goes now.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void DisplayLinkDirector::setAnimationInterval(double interval) {
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void DisplayLinkDirector::startAnimation() {
    struct timeval now;
    if (readTime(&now)) {
        *_lastUpdate = now;
    }
    _invalid = false;
    if (Application* application = Application::getInstance()) {
        application->setAnimationInterval(_animationInterval);
    }
    _nextDeltaTimeZero = true;
}

void DisplayLinkDirector::stopAnimation() {
    _invalid = true;
}

} // namespace lark
