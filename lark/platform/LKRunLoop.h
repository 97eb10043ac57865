#pragma once

#include "core/Vector.h"
#include "platform/LKDisplayLink.h"

#include <cstddef>
#include <functional>

namespace lark {

/// The main thread's run loop: it waits for the platform's events, hands
/// them to the platform application, and refreshes the screen every 1/60 s,
/// counting each refresh on the display links added to it.
class LKRunLoop {
public:
    /// Seconds between two screen refreshes.
    static constexpr double kRefreshPeriod = 1.0 / 60.0;

    /// The main run loop, made on first use.
    static LKRunLoop* main();

    void addDisplayLink(LKDisplayLink* link);
    void removeDisplayLink(LKDisplayLink* link);
    size_t getDisplayLinkCount() const { return _displayLinks.size(); }

    /// One screen refresh: every display link counts it, in the order they
    /// were added. A link added during the refresh counts from the next one.
    /// Then the function given to afterNextRefresh() runs, once.
    void refresh();
    /// Runs `function` once at the end of the next refresh (null: nothing).
    void afterNextRefresh(std::function<void()> function) { _afterRefresh = std::move(function); }
    /// Handles what is pending now (platform events, layouts) without waiting.
    void runOnce();
    /// Refreshes every 1/60 s of the real clock and handles events between
    /// refreshes until stop() is called.
    void run();
    void stop() { _running = false; }
    bool isRunning() const { return _running; }

private:
    LKRunLoop() = default;

    Vector<LKDisplayLink*> _displayLinks;
    bool _running = false;
    std::function<void()> _afterRefresh;
};

} // namespace lark
