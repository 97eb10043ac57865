#include "platform/LKRunLoop.h"

#include "platform/LKPlatformApplication.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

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
    // A snapshot that keeps every link alive through its call: a callback
    // may invalidate links, its own included, or add new ones.
    std::vector<LKDisplayLink*> links(_displayLinks.begin(), _displayLinks.end());
    for (LKDisplayLink* link : links) {
        link->retain();
    }
    for (LKDisplayLink* link : links) {
        link->refresh();
    }
    for (LKDisplayLink* link : links) {
        link->release();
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
