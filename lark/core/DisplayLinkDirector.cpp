#include "core/DisplayLinkDirector.h"

#include "core/AutoreleasePool.h"
#include "core/Log.h"
#include "core/PoolManager.h"
#include "platform/Application.h"

#include <cmath>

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
    // The frame clock counts refreshes from it, and the shaders' time is
    // the frames times it.
    if (!std::isfinite(interval)) {
        log("Director: refused an animation interval that is not a finite number");
        return;
    }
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
