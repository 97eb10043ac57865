#pragma once

namespace lark {

class LKDisplayLink;

/// Drives the director from the display link: on every `interval`-th screen
/// refresh it makes the GL context of the director's view current and runs
/// the director's main loop. One shared instance per process.
class LKDirectorCaller {
public:
    /// The shared caller, made on first use.
    static LKDirectorCaller* sharedDirectorCaller();
    /// Stops the loop and frees the shared caller; the next
    /// sharedDirectorCaller makes a new one.
    static void destroy();

    /// (Re)starts the loop: a new display link on the main run loop, firing
    /// every `interval` refreshes.
    void startMainLoop();
    /// Invalidates the display link.
    void stopMainLoop();
    /// Sets the interval to seconds × 60, truncated (1/60 s gives 1, 0.25 s
    /// gives 15), and restarts the loop.
    void setAnimationInterval(double seconds);
    /// The display link's call: context current, then one main-loop pass.
    void doCaller(LKDisplayLink* sender);

    int getInterval() const { return _interval; }
    void setInterval(int interval) { _interval = interval; }
    /// The current display link, or null when the loop is stopped.
    LKDisplayLink* getDisplayLink() const { return _displayLink; }

private:
    LKDirectorCaller() = default;
    ~LKDirectorCaller();

    LKDisplayLink* _displayLink = nullptr;
    int _interval = 1;
};

} // namespace lark
