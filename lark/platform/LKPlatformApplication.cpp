#include "platform/LKPlatformApplication.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/SeenChanges.h"
#include "platform/FileSizeLimitSignal.h"
#include "platform/LKApplicationDelegate.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"
#include "platform/VLCInstance.h"
#include "platform/libraries/FontconfigLibrary.h"
#include "platform/libraries/FreeTypeLibrary.h"
#include "platform/libraries/SDLLibrary.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lark {

namespace {

// The most touches handed to a view in one call.
constexpr int kMaxTouchesPerCall = 10;

bool isFingerEvent(Uint32 type) {
    return type == SDL_FINGERDOWN || type == SDL_FINGERMOTION || type == SDL_FINGERUP;
}

Uint32 windowIdOf(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        return event.tfinger.windowID;
    default:
        return 0;
    }
}

// An event taken from SDL, with the first frame the user had not seen when
// it was given (getInputFrame).
struct TakenEvent {
    SDL_Event event;
    uint32_t frame = 0;
};

// The events taken from SDL and not yet routed. Each leaves the queue before
// it is handled, so that one whose handler throws is not handled again and
// those after it wait for the next pass, and a pass begun from a handler goes
// on with those after it.
std::deque<TakenEvent>& pendingEvents() {
    static auto* events = new std::deque<TakenEvent>();
    return *events;
}

// The displays the environment names, as a log line quotes them.
std::string displaysNamed() {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            named +=
                (named.empty() ? "" : " and ") + std::string(variable) + " \"" + shownInLog(value) + "\"";
        }
    }
    return named.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : named;
}

} // namespace

LKPlatformApplication* LKPlatformApplication::sharedApplication() {
    static LKPlatformApplication* const application = new LKPlatformApplication();
    return application;
}

LKPlatformApplication::LKPlatformApplication() {
    _statusBarHeight = LKScreen::statusBarHeightFrom(std::getenv("LARK_STATUS_BAR_HEIGHT"));
    LKEAGLView::installPlatformServices();
}

bool LKPlatformApplication::startVideo() {
    if (_videoStarted) {
        return true;
    }
    // The first step of the platform's start, before SDL, the window or the
    // program starts a thread: a write past the process's file-size limit
    // fails with EFBIG from here on instead of ending the process, so that
    // the picture cache, the settings and captured frames fail as on a full
    // disk.
    FileSizeLimitSignal::ignoreIfDefault();
    if (!SDLLibrary::shared().open()) {
        return false;
    }
    // The mouse stays a mouse for SDL (the views make it a touch); touches
    // that SDL also reports as mouse events are told apart by their device.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("LKPlatformApplication: the video system cannot start: %s", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to its off-screen driver: a program
    // that asked for a window would run unseen until killed.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && std::strcmp(driver, "offscreen") == 0 && !(asked && std::strstr(asked, "offscreen"))) {
        log("LKPlatformApplication: no display can be opened (%s), and a window needs one; "
            "SDL_VIDEODRIVER=offscreen runs without",
            displaysNamed().c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        _noDisplay = true;
        return false;
    }
    _noDisplay = false;
    // Text input runs only while a view holds the keyboard.
    SDL_StopTextInput();
    _videoStarted = true;
    return true;
}

void LKPlatformApplication::setDelegate(LKApplicationDelegate* delegate) {
    if (delegate != _delegate) {
        _delegate = delegate;
        _delegateChanges.note();
    }
}

int LKPlatformApplication::run(LKApplicationDelegate* delegate) {
    setDelegate(delegate);
    if (!startVideo()) {
        return _noDisplay ? kNoDisplay : 1;
    }
    if (!_delegate || !_delegate->applicationDidFinishLaunching()) {
        log("LKPlatformApplication: the launch failed");
        return 1;
    }
    // Every screen but the first frame needs text: FreeType and fontconfig
    // are opened as soon as that frame is shown, so that it waits for
    // neither, and without them the run ends there (the library's failure
    // logged as it was opened).
    bool textOpened = true;
    LKRunLoop* const runLoop = LKRunLoop::main();
    {
        // The loop may end before its first refresh, or by an exception from
        // a frame: the function goes with this run either way.
        const ScopeExit forgotten([this, runLoop] {
            runLoop->afterNextRefresh(nullptr);
            _firstFrameShown = false;
        });
        runLoop->afterNextRefresh([this, &textOpened, runLoop] {
            textOpened = FreeTypeLibrary::shared().open() && FontconfigLibrary::shared().open();
            if (!textOpened) {
                runLoop->stop();
                return;
            }
            _firstFrameShown = true;
            // libVLC loads its plug-ins on a thread of its own from here on,
            // once the first frame's shaders and the text libraries above
            // are past the dynamic loader, which it holds as it opens each
            // plug-in.
            if (_videoLibraryWanted) {
                VLCInstance::startLoading();
            }
        });
        runLoop->run();
    }
    if (_delegate) {
        _delegate->applicationWillTerminate();
    }
    return textOpened ? 0 : 1;
}

void LKPlatformApplication::terminate() {
    LKRunLoop::main()->stop();
}

void LKPlatformApplication::loadVideoLibraryAfterFirstFrame() {
    _videoLibraryWanted = true;
    if (_firstFrameShown) {
        VLCInstance::startLoading();
    }
}

void LKPlatformApplication::take(const SDL_Event& event, uint32_t frame) {
    // The clicks of a double click, and the taps of a double tap, count as
    // given with the first. Places are in the view's points, as its touches'.
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const LKEAGLView* view = LKEAGLView::viewForWindowID(event.button.windowID);
        if (!view) {
            break;
        }
        const Vec2 at =
            view->windowToView(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            frame = _clickRuns.mouseDown(event.button.which, event.button.button, event.button.clicks, at.x,
                                         at.y, frame);
        } else {
            _clickRuns.mouseUp(event.button.which, event.button.button, at.x, at.y);
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
        const LKEAGLView* view = LKEAGLView::viewForWindowID(event.tfinger.windowID);
        if (!view) {
            break;
        }
        const Vec2 at = view->fingerToView(event.tfinger);
        if (event.type == SDL_FINGERDOWN) {
            frame = _clickRuns.fingerDown(event.tfinger.timestamp, event.tfinger.windowID,
                                          event.tfinger.fingerId, at.x, at.y, frame);
        } else {
            _clickRuns.fingerUp(event.tfinger.fingerId, at.x, at.y);
        }
        break;
    }
    default:
        break;
    }
    pendingEvents().push_back({event, frame});
}

void LKPlatformApplication::takeWaitingEvents() {
    if (!_videoStarted) {
        return;
    }
    // The frame being shown was counted as it was finished: input given
    // while it was made was given before it.
    const uint32_t counted = Director::getInstance()->getTotalFrames();
    const uint32_t shown = counted > 0 ? counted - 1 : 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        take(event, shown);
    }
}

uint32_t LKPlatformApplication::getInputFrame() const {
    return SeenChanges::inputMark();
}

void LKPlatformApplication::processEvents(int waitMs) {
    if (!_videoStarted) {
        return;
    }
    std::deque<TakenEvent>& events = pendingEvents();
    SDL_Event event;
    bool first = false;
    if (waitMs <= 0 || !events.empty()) {
        first = SDL_PollEvent(&event) == 1;
    } else if (videoDriverWaits()) {
        first = SDL_WaitEventTimeout(&event, waitMs) == 1;
    } else {
        // SDL would poll this driver every millisecond while it waits: sleep
        // through the wait instead when nothing is pending, then look once.
        first = SDL_PollEvent(&event) == 1;
        if (!first) {
            SDL_Delay(static_cast<Uint32>(waitMs));
            first = SDL_PollEvent(&event) == 1;
        }
    }
    if (first) {
        const uint32_t now = Director::getInstance()->getTotalFrames();
        take(event, now);
        while (SDL_PollEvent(&event)) {
            take(event, now);
        }
    }
    routeEvents();
    LKEAGLView::layoutViewsIfNeeded();
}

bool LKPlatformApplication::videoDriverWaits() {
    if (_driverWaitsKnown) {
        return _driverWaits;
    }
    // The drivers whose events SDL can block on (the window system's
    // connection); the others it polls.
    const char* driver = SDL_GetCurrentVideoDriver();
    _driverWaits = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    _driverWaitsKnown = true;
    return _driverWaits;
}

void LKPlatformApplication::routeEvents() {
    std::deque<TakenEvent>& events = pendingEvents();
    // A handler may handle pending events itself: each pass tells its own
    // event's frame, and the outer one's again once it returns.
    SeenChanges::InputScope input(0);
    while (!events.empty()) {
        const SDL_Event event = events.front().event;
        input.setFrame(events.front().frame);
        events.pop_front();
        if (isFingerEvent(event.type)) {
            // Consecutive finger events of one kind for one window form one
            // call of at most ten touches.
            std::vector<SDL_TouchFingerEvent> fingers{event.tfinger};
            while (!events.empty() && events.front().event.type == event.type &&
                   events.front().event.tfinger.windowID == event.tfinger.windowID &&
                   fingers.size() < static_cast<size_t>(kMaxTouchesPerCall)) {
                fingers.push_back(events.front().event.tfinger);
                events.pop_front();
            }
            if (LKEAGLView* view = LKEAGLView::viewForWindowID(event.tfinger.windowID)) {
                view->handleFingerEvents(event.type, fingers);
            }
            continue;
        }
        handleApplicationEvent(event);
        // Looked up once the application has had the event: its delegate may
        // have closed the window, and the view with it.
        if (LKEAGLView* view = LKEAGLView::viewForWindowID(windowIdOf(event))) {
            view->handleEvent(event);
        }
    }
}

void LKPlatformApplication::handleApplicationEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        terminate();
        break;
    case SDL_APP_DIDENTERBACKGROUND:
        enterBackground();
        break;
    case SDL_APP_WILLENTERFOREGROUND:
        enterForeground();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            enterBackground();
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED) {
            enterForeground();
        }
        break;
    default:
        break;
    }
}

void LKPlatformApplication::enterBackground() {
    if (_inBackground) {
        return;
    }
    _inBackground = true;
    tellDelegate(&LKApplicationDelegate::applicationWillResignActive,
                 &LKApplicationDelegate::applicationDidEnterBackground);
}

void LKPlatformApplication::enterForeground() {
    if (!_inBackground) {
        return;
    }
    _inBackground = false;
    tellDelegate(&LKApplicationDelegate::applicationWillEnterForeground,
                 &LKApplicationDelegate::applicationDidBecomeActive);
}

void LKPlatformApplication::tellDelegate(void (LKApplicationDelegate::*first)(),
                                         void (LKApplicationDelegate::*second)()) {
    const ChangeCount::Mark move = _moves.note();
    LKApplicationDelegate* const delegate = _delegate;
    if (!delegate) {
        return;
    }
    // The delegate is no Ref: whether it is still the one is told by the
    // count of changes, looked at again after the first call, and so is
    // whether the move still stands.
    const ChangeCount::Mark changes = _delegateChanges.mark();
    (delegate->*first)();
    if (_delegateChanges.changedSince(changes) || _moves.changedSince(move)) {
        return;
    }
    (delegate->*second)();
}

bool LKPlatformApplication::isOpenableURL(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    const size_t colon = url.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // "//" and at least one character of the host.
    return url.compare(colon + 1, 2, "//") == 0 && url.size() > colon + 3 && url[colon + 3] != '/';
}

bool LKPlatformApplication::openURL(const std::string& url) {
    if (!isOpenableURL(url)) {
        log("LKPlatformApplication: refused to open an address that is not an http or https address");
        return false;
    }
    std::string program = _urlOpener;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        log("LKPlatformApplication: cannot start %s to open an address (error %d)", program.c_str(), error);
        return false;
    }
    // The opener is reaped when it ends, without holding up the main thread.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace lark
