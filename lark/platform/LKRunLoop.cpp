#include "platform/LKRunLoop.h"

#include "core/ScopeExit.h"
#include "platform/LKPlatformApplication.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lark {

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

LKRunLoop* LKRunLoop::main() {
    static LKRunLoop* const runLoop = new LKRunLoop();
    return runLoop;
}

void LKRunLoop::addDisplayLink(LKDisplayLink* link) {
    if (link && !_displayLinks.contains(link)) {
        _displayLinks.pushBack(link);
    }
}

void LKRunLoop::removeDisplayLink(LKDisplayLink* link) {
    _displayLinks.eraseObject(link);
}

void LKRunLoop::refresh() {
    // A copy that holds every link through its call, and lets go of them
    // however the calls end: a callback may invalidate links, its own
    // included, add new ones, or throw.
    const Vector<LKDisplayLink*> links = _displayLinks;
    for (LKDisplayLink* link : links) {
        link->refresh();
    }
    if (_afterRefresh) {
        const std::function<void()> function = std::move(_afterRefresh);
        _afterRefresh = nullptr;
        function();
    }
}

void LKRunLoop::runOnce() {
    LKPlatformApplication::sharedApplication()->processEvents(0);
}

void LKRunLoop::run() {
    _running = true;
    // Stopped, or left by an exception from a refresh: the loop runs no more.
    const ScopeExit ended([this] { _running = false; });
    double nextRefresh = nowSeconds() + kRefreshPeriod;
    while (_running) {
        // Rounded up: a wait cut short by its rounding would come back to
        // poll again and again until the refresh is due.
        const double wait = nextRefresh - nowSeconds();
        const int waitMs = wait > 0 ? static_cast<int>(std::ceil(wait * 1000.0)) : 0;
        LKPlatformApplication::sharedApplication()->processEvents(waitMs);
        if (!_running) {
            break;
        }
        const double now = nowSeconds();
        if (now < nextRefresh) {
            continue;
        }
        refresh();
        nextRefresh += kRefreshPeriod;
        // Refreshes missed while a frame ran long are dropped, not caught up.
        if (nextRefresh <= now) {
            nextRefresh = now + kRefreshPeriod;
        }
    }
}

} // namespace lark
