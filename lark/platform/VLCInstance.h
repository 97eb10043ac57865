#pragma once

#include <functional>
#include <string>

struct libvlc_instance_t;

namespace lark {

/// libVLC's instance, which every video player of the process shares, made
/// once. Making it opens libVLC and has it load its plug-ins: without a
/// plug-in cache it opens every one of them, a third of a second and more,
/// and each opening holds the dynamic loader's lock, which any thread that
/// opens a library or looks a symbol up then waits for (the GL driver does as
/// it compiles a shader). So the instance is made on a thread of its own,
/// started early (the platform application starts it once the first frame
/// is shown, when the program asks it to) or by the first player; players
/// wait for it on their own command threads, and the main thread never does.
///
/// Options for libVLC come from the setting LARK_VLC_OPTIONS (blank-separated,
/// for tests, e.g. "--no-audio"), read as the instance is made; the
/// application sets none. Why libVLC cannot be opened (SharedLibrary) or
/// could not start is logged once, by the loading thread.
///
/// The loading thread is detached, and nothing it uses is ever destroyed: a
/// process may end while it loads, at once, as the application's exit does
/// (_exit: no static destructors, no wait). One that ends by exit(), which
/// runs its libraries' destructors, first waits for the loading (ten seconds
/// at most): plug-ins still being opened would meet libraries going down.
class VLCInstance {
public:
    /// Starts making the instance on a thread of its own, unless that has
    /// begun already. Any thread; it never waits.
    static void startLoading();
    /// Whether making the instance has begun.
    static bool loadingStarted();
    /// Whether the instance is made, or can never be: false before and while
    /// it loads.
    static bool isSettled();

    /// Starts making the instance unless that has begun, then waits until it
    /// is made (the instance), or cannot be, or `givingUp` answers true
    /// (null). `givingUp` is asked first and again whenever wake() is called.
    /// For a player's own thread: the main thread never waits for libVLC.
    static libvlc_instance_t* wait(const std::function<bool()>& givingUp);
    /// Has every wait ask its `givingUp` again (a player's thread asked to end).
    static void wake();

    /// Hears libVLC's own log lines ("module: text") with libVLC's level (0
    /// debug, 2 notice, 3 warning, 4 error), on libVLC's threads, while set;
    /// libVLC then prints nothing itself. Null gives the log back to libVLC.
    /// Set before the instance is made, it hears it from then on.
    using LogListener = std::function<void(int level, const std::string& text)>;
    static void setLogListener(LogListener listener);

    /// For tests: `hook` runs on the loading thread before the library is
    /// opened (null: nothing), so that a test can hold the loading back.
    static void setBeforeLoadingHook(std::function<void()> hook);
};

} // namespace lark
