#include "platform/LKDisplayLink.h"

#include "core/RetainGuard.h"
#include "platform/LKRunLoop.h"

#include <new>
#include <utility>

namespace lark {

LKDisplayLink* LKDisplayLink::create(Callback callback) {
    return makeRef(new (std::nothrow) LKDisplayLink(), [&callback](LKDisplayLink* link) {
        link->_callback = std::move(callback);
        return true;
    });
}

void LKDisplayLink::addToRunLoop(LKRunLoop* runLoop) {
    if (!runLoop || _runLoop || _invalidated) {
        return;
    }
    _runLoop = runLoop;
    runLoop->addDisplayLink(this);
}

void LKDisplayLink::invalidate() {
    if (_invalidated) {
        return;
    }
    _invalidated = true;
    _callback = nullptr;
    if (LKRunLoop* runLoop = _runLoop) {
        _runLoop = nullptr;
        // May release the last reference: nothing of this object is touched after.
        runLoop->removeDisplayLink(this);
    }
}

void LKDisplayLink::refresh() {
    if (_invalidated) {
        return;
    }
    const int interval = _frameInterval < 1 ? 1 : _frameInterval;
    if (++_refreshesSinceCall < interval) {
        return;
    }
    _refreshesSinceCall = 0;
    // The callback may invalidate this link (and with it the run loop's
    // reference) or replace itself: the link is held until the call is over,
    // and a copy is called.
    const RetainGuard hold(this);
    const Callback callback = _callback;
    if (callback) {
        callback(this);
    }
}

} // namespace lark
