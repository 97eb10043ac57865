#pragma once

#include "core/LifeToken.h"
#include "core/Rect.h"
#include "platform/VLCInstance.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lark {

class LKOverlayView;

namespace experimental::ui {
class VideoPlayer;
}

class VideoSession;

/// The video widget's platform controller: it owns the movie view (a black
/// backing overlay and the picture overlay over the GL view) and libVLC's
/// player. libVLC decodes on its own threads into memory; the newest picture
/// is handed to the picture overlay on the main thread, aspect-fit inside the
/// movie view's frame with black bars, and nothing shows before the first
/// picture. The player is made, driven, stopped and released on its own
/// command thread (opening a media and stopping may wait on the network),
/// which first waits for libVLC's instance (VLCInstance, loaded on a thread
/// of its own), so the frame loop never waits on libVLC: a player made
/// before libVLC is ready plays once it is.
class UIVideoViewWrapperIos {
public:
    /// The rotation states of the movie view.
    enum ViewTag { kPortrait = 0, kTurnedThreeQuarters = 1, kUpsideDown = 2, kTurnedQuarter = 3 };

    /// Makes the movie view (added over the GL view's platform view, zero
    /// frame) and the player; observes the device's orientation.
    explicit UIVideoViewWrapperIos(experimental::ui::VideoPlayer* owner);
    /// Stops observing, hands the player to its command thread to be stopped
    /// and released, and takes the movie view off the GL view.
    ~UIVideoViewWrapperIos();
    UIVideoViewWrapperIos(const UIVideoViewWrapperIos&) = delete;
    UIVideoViewWrapperIos& operator=(const UIVideoViewWrapperIos&) = delete;

    /// Type 1: a URL (http, https or rtsp only); type 0: a file name, taken
    /// as a URL when it contains "://", else as a path in the documents
    /// folder. A new media replaces the player's; then `play`. A path must
    /// name a regular file, which is opened here, never waiting, and held
    /// open while its media is the player's: libVLC is given that open file
    /// ("/proc/self/fd/N"), never the path, so that what is put at the path
    /// after the check (a FIFO, a device) never reaches it. Anything else
    /// at the path, or nothing, is said in a line ("it is not a regular
    /// file", or why it cannot be opened) and ends in playbackFailed.
    void setURL(int type, const std::string& source);
    /// The movie view's place in screen points (origin top left); applied by
    /// the rotation state; clears `changeView`.
    void setFrame(int left, int top, int width, int height);
    void play();
    /// A real pause: a paused player stays paused.
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds) {}
    void setVisible(bool visible);
    /// Whether the owner is on the stage (so it is until told otherwise):
    /// off it the movie view is hidden, whatever it shows.
    void setOnStage(bool onStage);
    void setKeepRatioEnabled(bool enabled) { _keepRatioEnabled = enabled; }
    void setFullScreenEnabled(bool enabled) {}
    bool isFullScreenEnabled() const { return false; }

    /// A new device orientation: landscape (3, 4) turns the view a quarter,
    /// portrait (1, 2) turns it back; anything else is ignored. The owner's
    /// orientation callback hears 1 or 0 first; the view turns also when it
    /// throws, and not when it turned the device again.
    void orientChange(int orientation);
    void changeSystemView(int tag);
    bool changeView() const { return _changeView; }
    void setChangeView(bool changeView) { _changeView = changeView; }
    void videoFinished();
    /// The video cannot be played (no player, an address refused, no media,
    /// or libVLC's error state): the owner hears the event ERROR. Main
    /// thread; libVLC's threads tell it through the scheduler.
    void playbackFailed();
    /// Logs the media's corrupted packets, discontinuities and stream-output
    /// bit rate; answers its bytes read on demux (0 without a player or media).
    int64_t getCurrSpeed();
    static std::string fullPathFromRelativePath(const std::string& name);

    int supportedInterfaceOrientations() const { return 26; }
    bool shouldAutorotate() const { return true; }
    int preferredStatusBarStyle() const { return 1; }
    bool prefersStatusBarHidden() const { return _viewTag == kPortrait; }

    /// Hands the newest decoded picture, if any, to the picture overlay
    /// (main thread, once per drawn frame of the widget).
    void presentLatestFrame();

    bool hasPlayer() const;
    int viewTag() const { return _viewTag; }
    /// The movie view's current frame in screen points.
    const Rect& movieFrame() const { return _movieFrame; }
    LKOverlayView* backingView() const { return _backing; }
    LKOverlayView* pictureView() const { return _picture; }
    bool isKeepRatioEnabled() const { return _keepRatioEnabled; }

    /// Pictures shown so far, and when the newest one was decoded.
    uint64_t framesShown() const { return _framesShown; }
    std::chrono::steady_clock::time_point lastPictureDecodedAt() const { return _lastPictureDecodedAt; }
    /// How often libVLC has reported the player paused (the state the log
    /// shows as "paused"); counted on libVLC's thread as the report comes.
    uint64_t pausesReported() const;
    /// Pictures libVLC has offered for display, counted as they come: with
    /// the repeats of its last picture that a paused player offers now and
    /// then, which are not shown again.
    uint64_t picturesOffered() const;

    /// Waits until the command threads of destroyed players have stopped and
    /// released them (at exit and in tests). False when some are still busy
    /// after the timeout.
    static bool waitForStoppedPlayers(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Hears libVLC's own log lines (VLCInstance::setLogListener).
    using LibVlcLogListener = VLCInstance::LogListener;
    static void setLibVlcLogListener(LibVlcLogListener listener);

    /// Hears, on a player's command thread, what each media is made of just
    /// before libVLC is given it: the address, or the name of the file held
    /// open (for tests, which may change the path meanwhile). It touches no
    /// engine object and throws nothing. Null: nobody.
    using MediaHandOverListener = std::function<void(const std::string& given)>;
    static void setMediaHandOverListener(MediaHandOverListener listener);

private:
    void applyMovieFrame();
    void layoutPicture();

    int _left = 0;
    int _top = 0;
    int _width = 0;
    int _height = 0;
    bool _keepRatioEnabled = false;
    experimental::ui::VideoPlayer* _videoPlayer = nullptr;
    int _viewTag = kPortrait;
    bool _changeView = true;
    std::shared_ptr<VideoSession> _session;
    LKOverlayView* _backing = nullptr;
    LKOverlayView* _picture = nullptr;
    Rect _movieFrame;
    bool _visible = true;
    bool _onStage = true;
    bool _hasPicture = false;
    int _pictureWide = 0;
    int _pictureHigh = 0;
    /// The shape the video shows at (its track's visible size, its pixels'
    /// own shape counted), which the picture is fitted by: libVLC may fill
    /// a picture of another shape (the decoder's rows added to fill its
    /// blocks). The picture's own until the track tells.
    bool _shapeKnown = false;
    int _shapeWide = 0;
    int _shapeHigh = 0;
    int _orientationToken = 0;
    uint64_t _framesShown = 0;
    /// Over as the controller goes: a failure told later finds nobody.
    LifeToken _life;
    std::chrono::steady_clock::time_point _lastPictureDecodedAt;
};

} // namespace lark
