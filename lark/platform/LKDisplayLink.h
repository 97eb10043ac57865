#pragma once

#include "core/Ref.h"

#include <functional>

namespace lark {

class LKRunLoop;

/// The per-refresh timer: once added to a run loop it is called on every
/// `frameInterval`-th refresh of the screen (a refresh every 1/60 s), until
/// it is invalidated. The run loop holds it while it is added.
class LKDisplayLink : public Ref {
public:
    using Callback = std::function<void(LKDisplayLink*)>;

    /// A new autoreleased display link with the callback to run.
    static LKDisplayLink* create(Callback callback);

    /// Refreshes per call; anything below 1 counts as 1.
    void setFrameInterval(int frameInterval) { _frameInterval = frameInterval; }
    int getFrameInterval() const { return _frameInterval; }

    /// Starts counting the run loop's refreshes (the run loop retains the link).
    void addToRunLoop(LKRunLoop* runLoop);
    /// Takes the link off its run loop for good; its callback never runs again.
    void invalidate();
    bool isValid() const { return !_invalidated; }

    /// One screen refresh: counts it and runs the callback on every
    /// frame-interval-th one. The run loop calls it.
    void refresh();

private:
    LKDisplayLink() = default;

    Callback _callback;
    int _frameInterval = 1;
    int _refreshesSinceCall = 0;
    LKRunLoop* _runLoop = nullptr;
    bool _invalidated = false;
};

} // namespace lark
