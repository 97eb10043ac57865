#pragma once

#include "core/ApplicationProtocol.h"

#include <string>

namespace lark {

/// The process-wide application object: the program derives its own from
/// it and constructs exactly one (a static object, before the platform's
/// application loop starts). It starts the frame clock after a successful
/// launch and answers the language, platform and open-URL questions.
class Application : public ApplicationProtocol {
public:
    /// Records this object as the application.
    Application();
    /// Clears the record.
    ~Application() override;

    /// The recorded application, or null.
    static Application* getInstance();

    /// Calls the launch hook; when it answers true, starts the frame clock
    /// (the shared LKDirectorCaller's main loop). Answers 0 either way.
    virtual int run();

    /// Hands the interval to the frame clock, which restarts with
    /// seconds × 60 (truncated) refreshes between frames.
    void setAnimationInterval(double seconds) override;
    /// The language of getCurrentLanguageCode's full code, or English when
    /// it is none of the known ones.
    LanguageType getCurrentLanguage() override;
    /// The preferred language's code: the language part of the first entry
    /// of LANGUAGE, or else of LC_ALL, LC_MESSAGES or LANG ("zh_CN.UTF-8"
    /// and "zh-Hans" give "zh"); "en" when none is set or the locale is "C"
    /// or "POSIX". At most two letters; the text lives in one process-wide
    /// buffer that every call overwrites.
    const char* getCurrentLanguageCode() override;
    /// Phone, or Pad when the device says so.
    Platform getTargetPlatform() override;
    /// Opens an http or https address in the desktop's browser; anything
    /// else is refused. Never through a shell.
    bool openURL(const std::string& url) override;

    /// Called with the platform view's pixel size after every rotation; empty here.
    virtual void emptyHook(int width, int height) {}

    /// The language part of a locale name: what comes before the first "_",
    /// "-", "." or "@".
    static std::string languageOfLocale(const std::string& locale);
    /// The language a two-letter code selects; English for any other code.
    static LanguageType languageForCode(const std::string& code);
};

} // namespace lark
