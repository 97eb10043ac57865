#pragma once

namespace lark {

/// What the platform application tells the program's own controller: the
/// launch, and the moves between foreground and background. The program
/// derives its controller from this and hands it to
/// LKPlatformApplication::run.
class LKApplicationDelegate {
public:
    virtual ~LKApplicationDelegate() = default;

    /// The platform is up: make the window and the GL view, install the view
    /// in the director and run the engine's application. Answers whether the
    /// launch went through; false ends the run at once.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The window was minimised.
    virtual void applicationDidEnterBackground() {}
    /// The window was restored from being minimised.
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidBecomeActive() {}
    /// The run is ending (the last window was closed or taken down, or
    /// terminate was called).
    virtual void applicationWillTerminate() {}
};

} // namespace lark
