/*
 * Tests of the application layer. They check the language taken from the locale environment
 * variables and from two-letter codes, the target platform taken from the shared device's idiom,
 * and the screen DPI cached after its first use. They also check that `openURL` hands only
 * well-formed web addresses to a replaceable opener program, as exactly one argument. Cases that
 * change the shared device or the platform's opener put them back before they end.
 */
#include "platform/Application.h"

#include "platform/Device.h"
#include "platform/LKDevice.h"
#include "platform/LKPlatformApplication.h"
#include "support/HangLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

using lark::Application;
using lark::LanguageType;

// The smallest concrete `Application`: launching succeeds and the moves between foreground and
// background do nothing, so the tests can make one on the stack.
class PlainApplication : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Sets the locale variables for one case and puts them back afterwards.
class LocaleScope {
public:
    // Each of the four variables is saved, with an unset one kept as `nullopt`, and then cleared.
    // A case therefore sees only the one variable it sets.
    LocaleScope() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Restores what was saved: a set value is written back with overwrite on, and a variable that
    // was absent is unset again.
    ~LocaleScope() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

TEST(Application, TheLanguageComesFromThePreferredLocale) {
    struct Case {
        const char* variable;
        const char* value;
        const char* code;
        LanguageType language;
    };
    // The code is at most two letters: "fil_PH" gives "fi". "C", "POSIX" and no variable all give
    // "en". A known code with no language of its own, such as "sv" or "fi", falls back to ENGLISH.
    const Case cases[] = {
        {"LANGUAGE", "zh-Hans", "zh", LanguageType::CHINESE},
        {"LANGUAGE", "zh_CN:en_US", "zh", LanguageType::CHINESE},
        {"LANG", "en_GB.UTF-8", "en", LanguageType::ENGLISH},
        {"LANG", "sv_SE.UTF-8", "sv", LanguageType::ENGLISH},
        {"LC_ALL", "fr_FR@euro", "fr", LanguageType::FRENCH},
        {"LC_MESSAGES", "nb_NO", "nb", LanguageType::NORWEGIAN},
        {"LANG", "uk_UA.UTF-8", "uk", LanguageType::UKRAINIAN},
        {"LANG", "ja", "ja", LanguageType::JAPANESE},
        // A three-letter code does not fit: two letters are kept, and it is
        // no known language.
        {"LANG", "fil_PH", "fi", LanguageType::ENGLISH},
        {"LANG", "C", "en", LanguageType::ENGLISH},
        {"LANG", "POSIX", "en", LanguageType::ENGLISH},
        {nullptr, nullptr, "en", LanguageType::ENGLISH},
    };
    // One application serves every case, so the language must be read from the environment on each
    // call and not cached.
    PlainApplication application;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(nothing set)");
        // Declared inside the loop, so its destructor restores the environment before the next
        // case clears it again.
        LocaleScope scope;
        if (c.variable) {
            setenv(c.variable, c.value, 1);
        }
        EXPECT_STREQ(application.getCurrentLanguageCode(), c.code);
        EXPECT_EQ(application.getCurrentLanguage(), c.language);
    }
}

TEST(Application, EveryLanguageHasItsCode) {
    const char* const codes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko",
                                 "ja", "hu", "pt", "ar", "nb", "pl", "tr", "uk"};
    // Index i must map to `LanguageType(i)`: the 17 codes are listed in the enum's order.
    for (int value = 0; value < 17; ++value) {
        EXPECT_EQ(Application::languageForCode(codes[value]), LanguageType(value)) << codes[value];
    }
    // Matching is exact and case-sensitive: "no" and "ZH" are unknown and give ENGLISH.
    EXPECT_EQ(Application::languageForCode("no"), LanguageType::ENGLISH);
    EXPECT_EQ(Application::languageForCode("ZH"), LanguageType::ENGLISH);
}

TEST(Application, TheTargetPlatformFollowsTheDevice) {
    PlainApplication application;
    lark::LKDevice* device = lark::LKDevice::currentDevice();
    EXPECT_EQ(application.getTargetPlatform(), Application::Platform::Phone);
    device->setUserInterfaceIdiom(lark::LKDevice::IdiomPad);
    EXPECT_EQ(application.getTargetPlatform(), Application::Platform::Pad);
    // The device is process-wide, so the idiom is put back to phone for the later tests.
    device->setUserInterfaceIdiom(lark::LKDevice::IdiomPhone);
}

TEST(Device, ScreenDpiIsScaleTimesTheDevicesBase) {
    struct Case {
        float scale;
        int idiom;
        int dpi;
    };
    // The DPI is scale times a per-idiom base: 163 for idiom 0, 132 for idiom 1 and 160 for idiom
    // 5. For example, 2 × 132 = 264, and 1.5 × 163 = 244.5 is expected as 244.
    const Case cases[] = {{1, 0, 163}, {2, 0, 326}, {3, 0, 489}, {1, 1, 132},
                          {2, 1, 264}, {1, 5, 160}, {2, 5, 320}, {1.5f, 0, 244}};
    for (const Case& c : cases) {
        EXPECT_EQ(lark::Device::screenDpiFor(c.scale, c.idiom), c.dpi) << c.scale << " " << c.idiom;
    }
    // Worked out once: a later change of device does not reach it.
    const int first = lark::Device::getScreenDpi();
    // Changing the idiom after the first `getScreenDpi` must not change its value, which shows the
    // result is cached.
    lark::LKDevice::currentDevice()->setUserInterfaceIdiom(lark::LKDevice::IdiomPad);
    EXPECT_EQ(lark::Device::getScreenDpi(), first);
    lark::LKDevice::currentDevice()->setUserInterfaceIdiom(lark::LKDevice::IdiomPhone);
}

// Calls `call`, then waits until every process it started has ended: they inherit the
// write end of a pipe (left open across exec), so its read end sees the end of the file
// once the last of them has ended, or at once when none was started. False at the hang
// limit.
template <class Call> bool callAndAwaitItsProcesses(Call&& call) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    // Clears close-on-exec on the write end only. Children inherit it, and the read end stays
    // private to the test.
    fcntl(ends[1], F_SETFD, 0);
    call();
    // Closes the test's own copy of the write end, so only the children hold it and end of file
    // marks their exit.
    close(ends[1]);
    pollfd entry{ends[0], POLLIN, 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(lark::test::hangLimit());
    char byte = 0;
    // `poll` returns 0 at the hang limit. A `read` that returns a byte means something was
    // written, not closed; either case gives false.
    const bool ended = poll(&entry, 1, int(limit.count())) == 1 && read(ends[0], &byte, 1) == 0;
    close(ends[0]);
    return ended;
}

TEST(Application, OpenURLHandsOnlyWebAddressesToTheOpenerAsOneArgument) {
    lark::test::TempFolder folder;
    const std::string opener = folder.path() + "opener.sh";
    const std::string record = folder.path() + "opened.txt";
    {
        std::ofstream script(opener);
        // Writes its argument count and its first argument, as received.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp' && mv '" << record
               << ".tmp' '" << record << "'\n";
    }
    chmod(opener.c_str(), 0755);
    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();
    platform->setURLOpener(opener);
    PlainApplication application;

    struct Case {
        std::string url;
        bool opened;
    };
    // Only http and https, in any case, with a host and no space or newline, are accepted. The
    // first address carries shell syntax, which must arrive as one literal argument.
    const Case cases[] = {
        {"http://example.com/a?b=1&c=$(touch${IFS}/tmp/lark-pwned);d=`id`", true},
        {"HTTPS://example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"rtsp://camera.example/stream", false},
        {"ftp://example.com/", false},
        {"http:example.com", false},
        {"http:///path", false},
        {"http://example.com/a b", false},
        {"http://example.com/\nrm", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Removes the previous record so a stale one cannot satisfy this case.
        unlink(record.c_str());
        bool opened = false;
        // Once the opener has ended, its record is whole; a refused address started none.
        ASSERT_TRUE(callAndAwaitItsProcesses([&] { opened = application.openURL(c.url); }));
        EXPECT_EQ(opened, c.opened);
        if (c.opened) {
            EXPECT_EQ(lark::test::readFile(record), "1|" + c.url);
        } else {
            EXPECT_NE(access(record.c_str(), F_OK), 0);
        }
    }
    // Checks that the `$(touch ...)` in the first address was never run by a shell.
    EXPECT_NE(access("/tmp/lark-pwned", F_OK), 0);

    platform->setURLOpener(folder.path() + "no-such-opener");
    // A missing opener program makes `openURL` return false.
    EXPECT_FALSE(application.openURL("http://example.com/"));
    platform->setURLOpener("xdg-open");
}

} // namespace
