#pragma once

#include "core/LanguageType.h"

#include <cstdint>
#include <string>

namespace lark {

/// What the platform entry point and the engine ask of the program's
/// application object. The program implements the launch, background,
/// foreground and GL-context hooks; the platform's application class
/// answers the rest.
class ApplicationProtocol {
public:
    /// The platform the program runs as.
    enum class Platform : int32_t {
        Phone = 4,
        Pad = 5,
    };

    /// Destroys the script-engine manager, then the autorelease pool manager.
    virtual ~ApplicationProtocol();

    /// Launch: GL view, director, first scene. False leaves the loop unstarted.
    virtual bool applicationDidFinishLaunching() = 0;
    /// The application went to the background (the program stops the director's animation).
    virtual void applicationDidEnterBackground() = 0;
    /// The application comes back (the program starts the director's animation again).
    virtual void applicationWillEnterForeground() = 0;
    /// Reprograms the frame clock to `seconds` between frames.
    virtual void setAnimationInterval(double seconds) = 0;
    /// Sets the GL context attributes (GLView::setContextAttributes) before any view exists.
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    /// The preferred language's two-letter code.
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    /// Opens a web address outside the program; answers whether it was handed on.
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace lark
