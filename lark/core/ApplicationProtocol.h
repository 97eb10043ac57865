#pragma once

namespace lark {

/// What the platform entry point and the engine ask of the program's
/// application object.
class ApplicationProtocol {
public:
    virtual ~ApplicationProtocol() = default;

    /// Launch: GL view, director, first scene. False leaves the loop unstarted.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    /// Reprograms the frame clock to `seconds` between frames.
    virtual void setAnimationInterval(double seconds) = 0;
    virtual void initGLContextAttrs() {}
};

} // namespace lark
