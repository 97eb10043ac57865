#pragma once

#include "core/ChangeCount.h"
#include "platform/ClickRuns.h"

#include <cstdint>
#include <string>

union SDL_Event;

namespace lark {

class LKApplicationDelegate;

/// The platform's application object over SDL: it starts the video
/// system, tells the program's controller (the delegate) about the launch
/// and about background and foreground, routes the platform's events to the
/// views, and runs the main run loop. It also answers for the status bar
/// (there is none on the desktop: its height is a setting, default 0) and
/// opens web addresses in the desktop's browser. Main thread only.
class LKPlatformApplication {
public:
    static LKPlatformApplication* sharedApplication();

    /// What run() answers when no display can be opened for the window.
    static constexpr int kNoDisplay = 3;

    /// The platform's application loop: starts the video system, calls the
    /// delegate's launch, then runs the main run loop until the last window
    /// closes or is taken down (LKEAGLView::removeFromSuperview: the
    /// director's end takes its window down) or terminate() is called, and
    /// tells the delegate the run ends.
    /// Answers 0; kNoDisplay when no display can be opened (startVideo); 1
    /// when the video system cannot start otherwise, the launch fails, or
    /// FreeType or fontconfig, opened once the first frame is shown, cannot
    /// be opened (the run then ends after that frame).
    int run(LKApplicationDelegate* delegate);
    /// Ends the run loop after the current pass.
    void terminate();
    /// Has the video player's library (libVLC with its plug-ins: VLCInstance)
    /// load on a thread of its own once the run's first frame is shown and
    /// FreeType and fontconfig are opened, or at once when that is past in the
    /// run going on: a program that plays videos asks for it as it launches,
    /// so that neither its first frame nor its first video screen waits for
    /// the library. Asked outside a run, it waits for the next run's first
    /// frame; the first player loads the library when nothing has.
    void loadVideoLibraryAfterFirstFrame();
    LKApplicationDelegate* getDelegate() const { return _delegate; }
    /// The delegate may be cleared or replaced from its own calls: a move
    /// told in two calls (resigning and entering the background, entering
    /// the foreground and becoming active) ends after the first when it
    /// changed the delegate.
    void setDelegate(LKApplicationDelegate* delegate);

    /// Starts SDL's video system once (SDL_VIDEODRIVER=offscreen runs without a
    /// display). False, with a log line, when it cannot start, and when no
    /// display can be opened while the off-screen driver was not asked for:
    /// SDL would fall back to it, and a program meant to be seen would run
    /// unseen (noDisplay() then tells). Before SDL, it makes a write past the
    /// file-size limit fail instead of ending the process
    /// (FileSizeLimitSignal).
    bool startVideo();
    /// Whether startVideo failed for want of a display.
    bool noDisplay() const { return _noDisplay; }
    /// Handles every pending platform event, waiting up to `waitMs` for the
    /// first one, then lays out the views that asked for it. Where SDL can
    /// only poll the video driver (off-screen), the wait is one sleep: an
    /// event arriving during it is handled when it ends. When a handler
    /// throws, the exception comes out here and the events after its own
    /// are handled by the next call, first.
    void processEvents(int waitMs);
    /// Takes every event waiting in SDL's queue, to be handled at the next
    /// processEvents, as input given before the frame being presented is
    /// shown: the view calls it as it presents a frame (which the director
    /// has counted already). Input given while a long frame is made is then
    /// known to be meant for the picture the user saw.
    void takeWaitingEvents();
    /// When the input being handled was given, as the number of the first
    /// frame the user had not seen then: while an event taken from SDL is
    /// handled, the director's frame count when it was taken between frames,
    /// or the number of the frame being presented when it was taken then. A
    /// later click of a double click counts as given with its first. Input
    /// given through the views' entry points, or none, counts as given now:
    /// the director's frame count. (SeenChanges keeps it, and the rule
    /// presses follow with it.)
    uint32_t getInputFrame() const;

    /// Whether the window is minimised (the application is in the background).
    bool isInBackground() const { return _inBackground; }

    /// The orientation the status bar (and with it the interface) takes:
    /// 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    int getStatusBarOrientation() const { return _statusBarOrientation; }
    void setStatusBarOrientation(int orientation) { _statusBarOrientation = orientation; }
    /// The status bar's height in points: the environment variable
    /// LARK_STATUS_BAR_HEIGHT as LKScreen::statusBarHeightFrom reads it.
    float getStatusBarHeight() const { return _statusBarHeight; }
    void setStatusBarHeight(float height) { _statusBarHeight = height < 0 ? 0 : height; }

    /// Opens a web address in the desktop's browser. Only http and https
    /// addresses are opened; anything else is refused with a log line. The
    /// address goes to the opener program as one argument, never through a
    /// shell. Answers whether the opener was started.
    bool openURL(const std::string& url);
    /// The program that opens addresses ("xdg-open" unless changed), found
    /// through PATH when it has no slash.
    void setURLOpener(const std::string& program) { _urlOpener = program; }
    /// Whether a text is an http or https address that may be opened: a
    /// scheme of http or https (any case), "//" and a host, and no control
    /// characters or blanks.
    static bool isOpenableURL(const std::string& url);

private:
    /// Whether SDL can block on the video driver's events instead of polling it.
    bool videoDriverWaits();
    LKPlatformApplication();

    /// Queues an event taken from SDL as given before `frame` was shown.
    void take(const SDL_Event& event, uint32_t frame);
    /// Hands the events taken from SDL, in order, to the application and the views.
    void routeEvents();
    void handleApplicationEvent(const SDL_Event& event);
    void enterBackground();
    void enterForeground();
    /// Tells the delegate of a move: calls `first`, then `second` unless the
    /// first call changed the delegate or made another move (a delegate that
    /// handles pending events there may take the application back): that
    /// move's own calls have told the delegate where the application is.
    void tellDelegate(void (LKApplicationDelegate::*first)(), void (LKApplicationDelegate::*second)());

    LKApplicationDelegate* _delegate = nullptr;
    /// Counts the changes of the delegate: one freed and another made at its
    /// address is a change too.
    ChangeCount _delegateChanges;
    /// Counts the moves between foreground and background.
    ChangeCount _moves;
    bool _videoStarted = false;
    /// The program asked for the video library after the first frame.
    bool _videoLibraryWanted = false;
    /// In a run, from its first frame (and the text libraries) on.
    bool _firstFrameShown = false;
    bool _noDisplay = false;
    bool _inBackground = false;
    bool _driverWaitsKnown = false;
    bool _driverWaits = false;
    int _statusBarOrientation = 1;
    float _statusBarHeight = 0.0f;
    std::string _urlOpener = "xdg-open";
    /// Which presses belong to one double click or double tap.
    ClickRuns _clickRuns;
};

} // namespace lark
