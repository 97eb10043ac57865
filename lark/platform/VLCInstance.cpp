#include "platform/VLCInstance.h"

#include "core/Log.h"
#include "platform/libraries/VLCLibrary.h"

#include <vlc/vlc.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace lark {

namespace {

enum class Stage { NotStarted, Loading, Made, Failed };

// What the loading thread shares with the players' threads and the main
// thread. Made on first use and never destroyed: the loading thread is
// detached, and one still running as the process ends finds it whole. The
// lock is never held while libVLC loads.
struct Loader {
    std::mutex mutex;
    /// Told when the stage leaves Loading, and by wake().
    std::condition_variable changed;
    Stage stage = Stage::NotStarted;
    libvlc_instance_t* instance = nullptr;
    std::function<void()> beforeLoading;
};

Loader& loader() {
    static Loader* const shared = new Loader();
    return *shared;
}

// Who hears libVLC's own log: libVLC's threads call in under this lock.
// libVLC's own log calls are never made while it is held (unsetting the
// log waits for the calls under way).
std::mutex& logMutex() {
    static auto* const mutex = new std::mutex();
    return *mutex;
}

VLCInstance::LogListener& logListener() {
    static auto* const listener = new VLCInstance::LogListener();
    return *listener;
}

void forwardLibVlcLog(void*, int level, const libvlc_log_t* context, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    std::lock_guard<std::mutex> lock(logMutex());
    if (logListener()) {
        logListener()(level, std::string(module ? module : "libvlc") + ": " + text);
    }
}

bool hasLogListener() {
    std::lock_guard<std::mutex> lock(logMutex());
    return static_cast<bool>(logListener());
}

// The loading thread: opens the library and makes the instance, which
// loads the plug-ins, then tells the waiting players.
void load() {
    Loader& shared = loader();
    std::function<void()> before;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        before = shared.beforeLoading;
    }
    if (before) {
        before();
    }
    libvlc_instance_t* instance = nullptr;
    if (VLCLibrary::shared().open()) { // else the library said why
        std::vector<std::string> options;
        if (const char* setting = std::getenv("LARK_VLC_OPTIONS")) {
            std::istringstream words(setting);
            for (std::string word; words >> word;) {
                options.push_back(word);
            }
        }
        std::vector<const char*> argv;
        for (const std::string& option : options) {
            argv.push_back(option.c_str());
        }
        instance = libvlc_new(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
        if (!instance) {
            const char* reason = libvlc_errmsg();
            log("VideoPlayer: libVLC could not start (%s)",
                reason ? shownInLog(reason).c_str() : "no reason given");
        }
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (instance && hasLogListener()) {
        libvlc_log_set(instance, &forwardLibVlcLog, nullptr);
    }
    shared.instance = instance;
    shared.stage = instance ? Stage::Made : Stage::Failed;
    shared.changed.notify_all();
}

// How long a process that ends by exit() waits for the loading thread.
constexpr std::chrono::seconds kLoadingAtExit(10);

// A process that ends by exit() (not _exit) runs its libraries' destructors:
// while libVLC's plug-ins are still being opened on the loading thread,
// their constructors would run against libraries going down (GLib's type
// system was seen registered twice). The exit waits for the loading, a third
// of a second or so, at most kLoadingAtExit.
void awaitLoadingAtExit() {
    Loader& shared = loader();
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait_for(lock, kLoadingAtExit, [&shared] { return shared.stage != Stage::Loading; });
}

} // namespace

void VLCInstance::startLoading() {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stage != Stage::NotStarted) {
        return;
    }
    static const bool awaitedAtExit = std::atexit(&awaitLoadingAtExit) == 0;
    (void)awaitedAtExit;
    try {
        std::thread(&load).detach();
    } catch (const std::system_error& error) {
        log("VideoPlayer: libVLC cannot be loaded: no thread for it (%s)", error.what());
        shared.stage = Stage::Failed;
        shared.changed.notify_all();
        return;
    }
    shared.stage = Stage::Loading;
}

bool VLCInstance::loadingStarted() {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.stage != Stage::NotStarted;
}

bool VLCInstance::isSettled() {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.stage == Stage::Made || shared.stage == Stage::Failed;
}

libvlc_instance_t* VLCInstance::wait(const std::function<bool()>& givingUp) {
    startLoading();
    Loader& shared = loader();
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, [&] {
        return shared.stage == Stage::Made || shared.stage == Stage::Failed || (givingUp && givingUp());
    });
    return shared.stage == Stage::Made ? shared.instance : nullptr;
}

void VLCInstance::wake() {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.changed.notify_all();
}

void VLCInstance::setLogListener(LogListener listener) {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    const bool listening = static_cast<bool>(listener);
    {
        std::lock_guard<std::mutex> listenerLock(logMutex());
        logListener() = std::move(listener);
    }
    if (shared.instance) {
        if (listening) {
            libvlc_log_set(shared.instance, &forwardLibVlcLog, nullptr);
        } else {
            libvlc_log_unset(shared.instance);
        }
    }
}

void VLCInstance::setBeforeLoadingHook(std::function<void()> hook) {
    Loader& shared = loader();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.beforeLoading = std::move(hook);
}

} // namespace lark
