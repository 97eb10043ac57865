#include "platform/UIVideoViewWrapperIos.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/HeldRegularFile.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "platform/LKDevice.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKScreen.h"
#include "platform/VLCInstance.h"
#include "platform/libraries/VLCLibrary.h"
#include "widgets/VideoPlayer.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lark {

namespace {

// The largest picture side asked of libVLC; larger videos are scaled down.
constexpr unsigned kMaxPictureSide = 4096;
// The largest side a video track may claim and be believed.
constexpr unsigned kMaxSourceSide = 65536;

// Who hears what each media is made of, on the command thread (tests).
std::mutex s_handOverMutex;
UIVideoViewWrapperIos::MediaHandOverListener s_handOverListener;

void tellHandOver(const std::string& given) {
    UIVideoViewWrapperIos::MediaHandOverListener listener;
    {
        std::lock_guard<std::mutex> lock(s_handOverMutex);
        listener = s_handOverListener;
    }
    if (listener) {
        listener(given);
    }
}

// The opaque surfaces of libVLC's hardware decoders (VA-API and VDPAU).
// Whatever the hardware option says, libVLC's decoder first asks the video
// output for each of them and only then tries to load the hardware decoder;
// a memory output that wants another format cannot convert a surface, and
// each such probe ends in libVLC's "video output creation failed" error
// before the decoder falls back to software. Answered as they come, the
// probe reaches the hardware decoder, which libVLC switches off for a player
// that draws through memory callbacks, and ends quietly; no picture of these
// formats would be shown.
bool isHardwareSurface(const char* chroma) {
    static const char* const kSurfaces[] = {"VAOP", "VAO0", "VDV0", "VDV2", "VDV4"};
    for (const char* surface : kSurfaces) {
        if (std::memcmp(chroma, surface, 4) == 0) {
            return true;
        }
    }
    return false;
}

// While a video plays, libVLC's decoder keeps its pool of pictures full:
// the pictures wait in the video output for their display time, and the
// decoder waits for a free one. Stopping cancels that wait, and a decoder
// that renders straight into the pool (the default) then sees a failed
// allocation in the middle of a picture, which the decoding library logs as
// "get_buffer() failed (-12)". Decoding into the library's own frames moves
// the wait to libVLC's decoder thread, where a cancelled wait drops the
// picture quietly; the price is one copy of each decoded picture, small
// beside the conversion to RGBA that follows.
void addDecoderOptions(libvlc_media_t* media) {
    libvlc_media_add_option(media, ":no-avcodec-dr");
}

const char* stateName(int eventType) {
    switch (eventType) {
    case libvlc_MediaPlayerOpening:
        return "opening";
    case libvlc_MediaPlayerPlaying:
        return "playing";
    case libvlc_MediaPlayerPaused:
        return "paused";
    case libvlc_MediaPlayerStopped:
        return "stopped";
    case libvlc_MediaPlayerEndReached:
        return "ended";
    case libvlc_MediaPlayerEncounteredError:
        return "error";
    default:
        return "unknown";
    }
}

const int kLoggedEvents[] = {libvlc_MediaPlayerOpening,    libvlc_MediaPlayerPlaying,
                             libvlc_MediaPlayerPaused,     libvlc_MediaPlayerStopped,
                             libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError};

// A URL as the controller accepts one: a scheme, "://", and no blanks or
// control characters.
bool parseScheme(const std::string& text, std::string* scheme) {
    const size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0 || separator + 3 >= text.size()) {
        return false;
    }
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 0; i < separator; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    scheme->clear();
    for (size_t i = 0; i < separator; ++i) {
        scheme->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    }
    return true;
}

bool isAllowedScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "rtsp";
}

LKEAGLView* platformView() {
    Director* director = Director::getInstance();
    GLView* glView = director ? director->getGLView() : nullptr;
    return glView ? dynamic_cast<LKEAGLView*>(glView->getEAGLView()) : nullptr;
}

} // namespace

/// What a controller shares with libVLC's threads and with its player's
/// command thread. It outlives the controller until the command thread has
/// stopped and released the player.
class VideoSession {
public:
    VideoSession() = default;
    ~VideoSession() {
        if (_thread.joinable()) {
            _thread.join();
        }
        if (_media) {
            libvlc_media_release(_media);
        }
    }

    /// Starts the command thread, which waits for libVLC's instance
    /// (VLCInstance: loaded on a thread of its own, started now unless it was
    /// already), then makes the player: none of it happens on the main
    /// thread. Commands posted meanwhile wait for the player.
    void start() {
        _thread = std::thread([this] { run(); });
    }

    /// Queues a player call for the command thread; dropped once quitting.
    void post(std::function<void(libvlc_media_player_t*)> command) {
        std::lock_guard<std::mutex> lock(_commandMutex);
        if (!_quitting) {
            _commands.push_back(std::move(command));
            _commandReady.notify_one();
        }
    }

    /// Asks the command thread to stop and release the player and end;
    /// pending commands are dropped.
    void quit() {
        {
            std::lock_guard<std::mutex> lock(_commandMutex);
            _quitting = true;
            _commands.clear();
            _commandReady.notify_one();
        }
        // A thread still waiting for libVLC's instance gives up.
        _quitAsked.store(true);
        VLCInstance::wake();
    }
    bool isDone() const { return _done.load(); }
    bool hasThread() const { return _thread.joinable(); }
    void join() {
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    void detach() {
        if (_thread.joinable()) {
            _thread.detach();
        }
    }

    /// Where state changes are logged (on the main thread); null stops it.
    void setScheduler(Scheduler* scheduler) {
        std::lock_guard<std::mutex> lock(_postMutex);
        _scheduler = scheduler;
    }
    /// Called on the main thread, through the scheduler, when the video
    /// cannot be played (set before the command thread starts).
    void setFailureHandler(std::function<void()> handler) {
        std::lock_guard<std::mutex> lock(_postMutex);
        _onFailure = std::move(handler);
    }

    /// Command thread: a new media for the player (the player keeps its own
    /// reference), with the file it reads, if any, which stays open for as
    /// long as the media is the player's: libVLC opens it by its name again
    /// whenever the media plays. The old media's file is closed once the
    /// player has let go of that media (setting a media stops the old input).
    void replaceMedia(libvlc_media_t* media, std::shared_ptr<HeldRegularFile> file = nullptr) {
        libvlc_media_player_set_media(player, media);
        std::shared_ptr<HeldRegularFile> old;
        std::lock_guard<std::mutex> lock(_mediaMutex);
        if (_media) {
            libvlc_media_release(_media);
        }
        _media = media;
        if (_media) {
            libvlc_media_retain(_media);
        }
        old = std::move(_mediaFile);
        _mediaFile = std::move(file);
    }

    /// The size the current media's video shows at, in square pixels: its
    /// visible width and height as its track gives them, the width made
    /// wider or narrower by the pixels' own shape. False while unknown.
    bool shownSize(unsigned* width, unsigned* height) {
        std::lock_guard<std::mutex> lock(_mediaMutex);
        if (!_media) {
            return false;
        }
        libvlc_media_track_t** tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(_media, &tracks);
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            const libvlc_media_track_t* track = tracks[i];
            if (track->i_type != libvlc_track_video || !track->video || track->video->i_width == 0 ||
                track->video->i_height == 0) {
                continue;
            }
            uint64_t wide = track->video->i_width;
            const unsigned num = track->video->i_sar_num;
            const unsigned den = track->video->i_sar_den;
            if (num > 0 && den > 0) {
                wide = wide * num / den;
            }
            if (wide > 0 && wide <= kMaxSourceSide) {
                *width = static_cast<unsigned>(wide);
                *height = track->video->i_height;
                found = *height <= kMaxSourceSide;
            }
        }
        if (tracks) {
            libvlc_media_tracks_release(tracks, count);
        }
        return found;
    }

    /// The statistics of the current media; false without one.
    bool mediaStats(libvlc_media_stats_t* stats) {
        std::lock_guard<std::mutex> lock(_mediaMutex);
        return _media && libvlc_media_get_stats(_media, stats);
    }

    /// Main thread: the newest picture, when one arrived since the last call.
    /// `use` runs under the picture lock with its bytes.
    template <class Use> bool takeNewestPicture(Use&& use) {
        std::lock_guard<std::mutex> lock(_frameMutex);
        if (!_fresh) {
            return false;
        }
        _fresh = false;
        std::swap(_ready, _front);
        const std::vector<uint8_t>& bytes = _buffers[_front];
        use(bytes.data(), bytes.size(), static_cast<int>(_width), static_cast<int>(_height), _readyAt);
        return true;
    }

    libvlc_instance_t* instance() const { return _instance; }

    // Made and released on the command thread.
    libvlc_media_player_t* player = nullptr;
    std::atomic<uint64_t> picturesDecoded{0};
    std::atomic<uint64_t> pausesReported{0};
    std::atomic<uint64_t> picturesOffered{0};

private:
    // Every player that cannot be made says so in a line of its own; why
    // libVLC cannot be opened or started is said once, as it loads. A player
    // left before libVLC was ready says nothing.
    bool makePlayer() {
        _instance = VLCInstance::wait([this] { return _quitAsked.load(); });
        if (!_instance) {
            if (_quitAsked.load()) {
                return false;
            }
            postLog(std::string("VideoPlayer: the video cannot be played: libVLC ") +
                    (VLCLibrary::shared().failure().empty() ? "could not start" : "cannot be opened"));
            postFailure();
            return false;
        }
        player = libvlc_media_player_new(_instance);
        if (!player) {
            const char* reason = libvlc_errmsg();
            postLog(std::string("VideoPlayer: the video cannot be played: libVLC made no player (") +
                    (reason ? reason : "no reason given") + ")");
            postFailure();
            return false;
        }
        libvlc_video_set_callbacks(player, &VideoSession::lockPicture, &VideoSession::unlockPicture,
                                   &VideoSession::displayPicture, this);
        libvlc_video_set_format_callbacks(player, &VideoSession::setupFormat, &VideoSession::cleanupFormat);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
        for (int type : kLoggedEvents) {
            libvlc_event_attach(events, type, &VideoSession::onPlayerEvent, this);
        }
        return true;
    }

    void run() {
        const bool made = makePlayer();
        for (;;) {
            std::function<void(libvlc_media_player_t*)> command;
            {
                std::unique_lock<std::mutex> lock(_commandMutex);
                _commandReady.wait(lock, [this] { return _quitting || !_commands.empty(); });
                if (_quitting) {
                    break;
                }
                command = std::move(_commands.front());
                _commands.pop_front();
            }
            if (made) {
                command(player);
            }
        }
        if (!made) {
            _done.store(true);
            notifyStopped();
            return;
        }
        // Stopping waits for libVLC's input thread, which may be inside a
        // network read: this is why it happens here.
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
        for (int type : kLoggedEvents) {
            libvlc_event_detach(events, type, &VideoSession::onPlayerEvent, this);
        }
        libvlc_media_player_stop(player);
        replaceMedia(nullptr);
        libvlc_media_player_release(player);
        player = nullptr;
        _done.store(true);
        notifyStopped();
    }

public:
    void postLog(const std::string& line) {
        std::lock_guard<std::mutex> lock(_postMutex);
        if (_scheduler) {
            _scheduler->queueForMainThread([line] { log("%s", line.c_str()); });
        }
    }

    /// The video cannot be played: the failure handler, on the main thread.
    void postFailure() {
        std::lock_guard<std::mutex> lock(_postMutex);
        if (_scheduler && _onFailure) {
            _scheduler->queueForMainThread(_onFailure);
        }
    }

private:
    static void onPlayerEvent(const libvlc_event_t* event, void* opaque) {
        auto* session = static_cast<VideoSession*>(opaque);
        session->postLog(std::string("VideoPlayer: state ") + stateName(event->type));
        if (event->type == libvlc_MediaPlayerPaused) {
            session->pausesReported.fetch_add(1);
        } else if (event->type == libvlc_MediaPlayerEncounteredError) {
            session->postFailure();
        }
    }

    // libVLC's video output thread.
    static unsigned setupFormat(void** opaque, char* chroma, unsigned* width, unsigned* height,
                                unsigned* pitches, unsigned* lines) {
        auto* session = static_cast<VideoSession*>(*opaque);
        unsigned w = *width;
        unsigned h = *height;
        if (w == 0 || h == 0) {
            return 0;
        }
        const bool surface = isHardwareSurface(chroma);
        // The decoder's buffer may be larger than the picture it shows (rows
        // and columns added to fill its blocks: 180 rows become 192), and its
        // pixels need not be square: the picture is asked for at the size it
        // shows at, which libVLC scales to, so that it keeps its shape.
        unsigned shownWide = 0;
        unsigned shownHigh = 0;
        if (!surface && session->shownSize(&shownWide, &shownHigh)) {
            w = shownWide;
            h = shownHigh;
        }
        const unsigned longest = std::max(w, h);
        if (longest > kMaxPictureSide) {
            w = std::max(1u, static_cast<unsigned>(static_cast<uint64_t>(w) * kMaxPictureSide / longest));
            h = std::max(1u, static_cast<unsigned>(static_cast<uint64_t>(h) * kMaxPictureSide / longest));
        }
        if (!surface) {
            std::memcpy(chroma, "RGBA", 4);
        }
        *width = w;
        *height = h;
        pitches[0] = w * 4;
        lines[0] = h;
        std::lock_guard<std::mutex> lock(session->_frameMutex);
        for (std::vector<uint8_t>& buffer : session->_buffers) {
            buffer.assign(static_cast<size_t>(w) * h * 4, 0);
        }
        session->_width = w;
        session->_height = h;
        session->_fresh = false;
        session->_surfaces = surface;
        return 1;
    }
    static void cleanupFormat(void* opaque) {}
    static void* lockPicture(void* opaque, void** planes) {
        auto* session = static_cast<VideoSession*>(opaque);
        std::lock_guard<std::mutex> lock(session->_frameMutex);
        planes[0] = session->_buffers[session->_back].data();
        return nullptr;
    }
    static void unlockPicture(void* opaque, void* picture, void* const* planes) {}
    static void displayPicture(void* opaque, void* picture) {
        auto* session = static_cast<VideoSession*>(opaque);
        session->picturesOffered.fetch_add(1);
        std::lock_guard<std::mutex> lock(session->_frameMutex);
        if (session->_surfaces) {
            return;
        }
        // A paused player shows its last picture again now and then: the
        // same bytes are not handed over again.
        const int latest = session->_fresh ? session->_ready : session->_front;
        if (session->_buffers[session->_back] == session->_buffers[latest]) {
            return;
        }
        std::swap(session->_back, session->_ready);
        session->_fresh = true;
        session->_readyAt = std::chrono::steady_clock::now();
        session->picturesDecoded.fetch_add(1);
    }

    static void notifyStopped();

    libvlc_instance_t* _instance = nullptr;
    std::atomic<bool> _quitAsked{false};
    std::thread _thread;
    std::atomic<bool> _done{false};

    std::mutex _commandMutex;
    std::condition_variable _commandReady;
    std::deque<std::function<void(libvlc_media_player_t*)>> _commands;
    bool _quitting = false;

    std::mutex _postMutex;
    Scheduler* _scheduler = nullptr;
    std::function<void()> _onFailure;

    std::mutex _mediaMutex;
    libvlc_media_t* _media = nullptr;
    /// The file the media reads, held open while the media is the player's.
    std::shared_ptr<HeldRegularFile> _mediaFile;

    // Three pictures: libVLC writes the back one; display makes it the ready
    // one; the main thread takes the ready one as its front one.
    std::mutex _frameMutex;
    std::vector<uint8_t> _buffers[3];
    int _back = 0;
    int _ready = 1;
    int _front = 2;
    unsigned _width = 0;
    unsigned _height = 0;
    bool _fresh = false;
    /// The output was set up for hardware surfaces: nothing to show.
    bool _surfaces = false;
    std::chrono::steady_clock::time_point _readyAt;
};

namespace {

// The sessions of destroyed controllers until their command threads end.
class StoppingSessions {
public:
    ~StoppingSessions() {
        // At exit: give the players a moment, then let libVLC go.
        const bool allStopped = waitAll(std::chrono::seconds(5));
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& session : _sessions) {
            session->detach();
        }
        if (allStopped) {
            // libVLC's instance stays for the end of the process: releasing it
            // unloads its modules, and the process is ending anyway.
            _sessions.clear();
        } else {
            // A thread still inside libVLC keeps its session and the instance:
            // they are left to the end of the process.
            new std::vector<std::shared_ptr<VideoSession>>(std::move(_sessions));
        }
    }

    void add(std::shared_ptr<VideoSession> session) {
        std::lock_guard<std::mutex> lock(_mutex);
        _sessions.push_back(std::move(session));
    }
    void notify() {
        std::lock_guard<std::mutex> lock(_mutex);
        _changed.notify_all();
    }
    /// Joins the sessions whose threads have ended.
    void reap() {
        std::vector<std::shared_ptr<VideoSession>> finished;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (auto it = _sessions.begin(); it != _sessions.end();) {
                if ((*it)->isDone()) {
                    finished.push_back(std::move(*it));
                    it = _sessions.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& session : finished) {
            session->join();
        }
    }
    bool waitAll(std::chrono::milliseconds timeout) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _changed.wait_for(lock, timeout, [this] {
                return std::all_of(_sessions.begin(), _sessions.end(),
                                   [](const auto& s) { return s->isDone(); });
            });
        }
        reap();
        std::lock_guard<std::mutex> lock(_mutex);
        return _sessions.empty();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::shared_ptr<VideoSession>> _sessions;
};

StoppingSessions& stoppingSessions() {
    static StoppingSessions sessions;
    return sessions;
}

} // namespace

void VideoSession::notifyStopped() {
    stoppingSessions().notify();
}

// The controller.

UIVideoViewWrapperIos::UIVideoViewWrapperIos(experimental::ui::VideoPlayer* owner) : _videoPlayer(owner) {
    stoppingSessions().reap();
    _changeView = true;
    _viewTag = kPortrait;

    // The movie view: a black backing for the bars and the picture over it,
    // both hidden until the first picture.
    static const uint8_t kBlack[4] = {0, 0, 0, 255};
    _backing = LKOverlayView::create();
    _backing->retain();
    _backing->setPixels(kBlack, sizeof(kBlack), 1, 1);
    _backing->setHidden(true);
    _picture = LKOverlayView::create();
    _picture->retain();
    _picture->setHidden(true);
    if (LKEAGLView* view = platformView()) {
        view->addOverlay(_backing);
        view->addOverlay(_picture);
    }

    _session = std::make_shared<VideoSession>();
    _session->setScheduler(Director::getInstance()->getScheduler());
    // Run on the main thread; a failure told after the controller went finds
    // it gone.
    _session->setFailureHandler([this, life = _life.watch()] {
        if (life.isAlive()) {
            playbackFailed();
        }
    });
    _session->start();

    _orientationToken = LKDevice::currentDevice()->addOrientationObserver(
        [this](int orientation) { orientChange(orientation); });
}

UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    LKDevice::currentDevice()->removeOrientationObserver(_orientationToken);
    _session->setScheduler(nullptr);
    if (_session->hasThread()) {
        _session->quit();
        stoppingSessions().add(_session);
    }
    _session.reset();
    if (LKEAGLView* view = platformView()) {
        view->removeOverlay(_picture);
        view->removeOverlay(_backing);
    }
    _picture->release();
    _backing->release();
    stoppingSessions().reap();
}

bool UIVideoViewWrapperIos::waitForStoppedPlayers(std::chrono::milliseconds timeout) {
    return stoppingSessions().waitAll(timeout);
}

void UIVideoViewWrapperIos::setLibVlcLogListener(LibVlcLogListener listener) {
    VLCInstance::setLogListener(std::move(listener));
}

uint64_t UIVideoViewWrapperIos::pausesReported() const {
    return _session ? _session->pausesReported.load() : 0;
}

uint64_t UIVideoViewWrapperIos::picturesOffered() const {
    return _session ? _session->picturesOffered.load() : 0;
}

bool UIVideoViewWrapperIos::hasPlayer() const {
    return _session && _session->hasThread();
}

void UIVideoViewWrapperIos::setURL(int type, const std::string& source) {
    std::string location;
    std::shared_ptr<HeldRegularFile> file;
    if (type == 1 || source.find("://") != std::string::npos) {
        std::string scheme;
        if (!parseScheme(source, &scheme)) {
            log("VideoPlayer: \"%s\" is not an address; no media", shownInLog(source).c_str());
            play();
            playbackFailed();
            return;
        }
        if (!isAllowedScheme(scheme)) {
            log("VideoPlayer: refused an address of scheme \"%s\"", shownInLog(scheme).c_str());
            play();
            playbackFailed();
            return;
        }
        location = source;
    } else {
        const std::string path = FileUtils::getInstance()->getWritablePath() + source;
        // libVLC opens the file on a thread of its own: a FIFO there would
        // hold that thread for good, a device without an end would play for
        // ever and a folder would play as a list. Only a regular file goes
        // to it, and the very file checked: libVLC is given the name of the
        // descriptor held open here, whatever stands at the path since.
        file = std::make_shared<HeldRegularFile>(path);
        if (!file->isOpen()) {
            log("VideoPlayer: %s cannot be played: %s", shownInLog(path).c_str(),
                file->error() == EINVAL ? "it is not a regular file" : std::strerror(file->error()));
            play();
            playbackFailed();
            return;
        }
    }
    if (hasPlayer()) {
        VideoSession* session = _session.get();
        session->post([session, location, file](libvlc_media_player_t*) {
            const std::string& given = file ? file->name() : location;
            tellHandOver(given);
            libvlc_media_t* media = file ? libvlc_media_new_path(session->instance(), given.c_str())
                                         : libvlc_media_new_location(session->instance(), given.c_str());
            if (!media) {
                session->postLog("VideoPlayer: the video cannot be played: libVLC made no media for it");
                session->postFailure();
                return;
            }
            addDecoderOptions(media);
            session->replaceMedia(media, file);
            libvlc_media_release(media);
        });
    }
    play();
}

void UIVideoViewWrapperIos::setMediaHandOverListener(MediaHandOverListener listener) {
    std::lock_guard<std::mutex> lock(s_handOverMutex);
    s_handOverListener = std::move(listener);
}

void UIVideoViewWrapperIos::play() {
    if (!hasPlayer()) {
        return;
    }
    applyMovieFrame();
    _session->post([](libvlc_media_player_t* player) { libvlc_media_player_play(player); });
}

void UIVideoViewWrapperIos::pause() {
    if (hasPlayer()) {
        _session->post([](libvlc_media_player_t* player) { libvlc_media_player_set_pause(player, 1); });
    }
}

void UIVideoViewWrapperIos::resume() {
    if (hasPlayer()) {
        _session->post([](libvlc_media_player_t* player) { libvlc_media_player_play(player); });
    }
}

void UIVideoViewWrapperIos::stop() {
    if (hasPlayer()) {
        _session->post([](libvlc_media_player_t* player) { libvlc_media_player_stop(player); });
    }
}

void UIVideoViewWrapperIos::setVisible(bool visible) {
    if (!hasPlayer()) {
        return;
    }
    _visible = visible;
    layoutPicture();
}

void UIVideoViewWrapperIos::setOnStage(bool onStage) {
    _onStage = onStage;
    layoutPicture();
}

void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height) {
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (hasPlayer()) {
        applyMovieFrame();
    }
    _changeView = false;
}

void UIVideoViewWrapperIos::applyMovieFrame() {
    int statusBarOrientation = 0;
    int turns = 0;
    bool fillsScreen = false;
    switch (_viewTag) {
    case kPortrait:
        statusBarOrientation = 1;
        break;
    case kTurnedThreeQuarters:
        statusBarOrientation = 4;
        turns = 3;
        fillsScreen = true;
        break;
    case kUpsideDown:
        statusBarOrientation = 2;
        turns = 2;
        break;
    case kTurnedQuarter:
        statusBarOrientation = 3;
        turns = 1;
        fillsScreen = true;
        break;
    default:
        return;
    }
    LKPlatformApplication::sharedApplication()->setStatusBarOrientation(statusBarOrientation);
    _backing->setQuarterTurns(turns);
    _picture->setQuarterTurns(turns);
    // A turned view fills the application frame, the picture running along its height.
    _movieFrame = fillsScreen ? LKScreen::mainScreen()->getApplicationFrame()
                              : Rect(static_cast<float>(_left), static_cast<float>(_top),
                                     static_cast<float>(_width), static_cast<float>(_height));
    layoutPicture();
}

void UIVideoViewWrapperIos::layoutPicture() {
    const bool shown =
        _visible && _onStage && _hasPicture && _movieFrame.size.width > 0 && _movieFrame.size.height > 0;
    _backing->setHidden(!shown);
    _picture->setHidden(!shown);
    _backing->setFrame(_movieFrame);
    if (_pictureWide <= 0 || _pictureHigh <= 0) {
        _picture->setFrame(Rect());
        return;
    }
    // Aspect fit, by the shape the video shows at: its width runs along the
    // screen's height when it is turned a quarter.
    const float shapeWide = static_cast<float>(_shapeKnown ? _shapeWide : _pictureWide);
    const float shapeHigh = static_cast<float>(_shapeKnown ? _shapeHigh : _pictureHigh);
    const bool turned = (_picture->getQuarterTurns() % 2) != 0;
    const float roomWide = turned ? _movieFrame.size.height : _movieFrame.size.width;
    const float roomHigh = turned ? _movieFrame.size.width : _movieFrame.size.height;
    const float scale = std::min(roomWide / shapeWide, roomHigh / shapeHigh);
    float wide = shapeWide * scale;
    float high = shapeHigh * scale;
    if (turned) {
        std::swap(wide, high);
    }
    _picture->setFrame(Rect(_movieFrame.origin.x + (_movieFrame.size.width - wide) / 2.0f,
                            _movieFrame.origin.y + (_movieFrame.size.height - high) / 2.0f, wide, high));
    // Without bars the black backing would be drawn for nothing.
    const bool bars = _movieFrame.size.width - wide > 0.5f || _movieFrame.size.height - high > 0.5f;
    _backing->setHidden(!shown || !bars);
}

void UIVideoViewWrapperIos::presentLatestFrame() {
    if (!hasPlayer()) {
        return;
    }
    int wide = 0;
    int high = 0;
    bool stored = false;
    std::chrono::steady_clock::time_point decodedAt;
    const bool taken = _session->takeNewestPicture([&](const uint8_t* bytes, size_t length, int w, int h,
                                                       std::chrono::steady_clock::time_point readyAt) {
        stored = _picture->setPixels(bytes, length, w, h);
        wide = w;
        high = h;
        decodedAt = readyAt;
    });
    if (!taken || !stored) {
        return;
    }
    ++_framesShown;
    _lastPictureDecodedAt = decodedAt;
    bool changed = !_hasPicture || wide != _pictureWide || high != _pictureHigh;
    if (changed) {
        _hasPicture = true;
        _pictureWide = wide;
        _pictureHigh = high;
        _shapeKnown = false;
    }
    // The track tells its shape once the decoder has read it, which may be
    // after the first pictures.
    unsigned shapeWide = 0;
    unsigned shapeHigh = 0;
    if (!_shapeKnown && _session->shownSize(&shapeWide, &shapeHigh)) {
        _shapeKnown = true;
        _shapeWide = static_cast<int>(shapeWide);
        _shapeHigh = static_cast<int>(shapeHigh);
        changed = true;
    }
    if (changed) {
        layoutPicture();
    }
}

void UIVideoViewWrapperIos::orientChange(int orientation) {
    if (orientation < LKDevice::OrientationPortrait || orientation > LKDevice::OrientationLandscapeRight) {
        return;
    }
    const bool landscape = orientation == LKDevice::OrientationLandscapeLeft ||
                           orientation == LKDevice::OrientationLandscapeRight;
    // The player owns this controller, and its callback may let go of it:
    // the player is held until the turn is done, and a copy is called.
    RetainGuard hold(_videoPlayer);
    // The movie view turns also when the callback throws; a callback that
    // turned the device again has had that turn applied, which stands.
    const LKDevice* device = LKDevice::currentDevice();
    const int deviceBefore = device->getOrientation();
    const ScopeExit turn([this, device, deviceBefore, landscape] {
        if (device->getOrientation() == deviceBefore) {
            changeSystemView(landscape ? kTurnedQuarter : kPortrait);
        }
    });
    if (_videoPlayer) {
        const experimental::ui::VideoPlayer::OrientationCallback callback =
            _videoPlayer->getOrientationCallback();
        if (callback) {
            callback(landscape ? 1 : 0);
        }
    }
}

void UIVideoViewWrapperIos::changeSystemView(int tag) {
    if (tag != _viewTag) {
        _changeView = true;
    }
    _viewTag = tag;
}

void UIVideoViewWrapperIos::playbackFailed() {
    if (_videoPlayer) {
        RetainGuard hold(_videoPlayer);
        _videoPlayer->onPlayEvent(static_cast<int>(experimental::ui::VideoPlayer::EventType::ERROR));
    }
}

void UIVideoViewWrapperIos::videoFinished() {
    if (_videoPlayer) {
        RetainGuard hold(_videoPlayer);
        _videoPlayer->onPlayEvent(static_cast<int>(experimental::ui::VideoPlayer::EventType::COMPLETED));
    }
}

int64_t UIVideoViewWrapperIos::getCurrSpeed() {
    if (!hasPlayer()) {
        return 0;
    }
    libvlc_media_stats_t stats{};
    if (!_session->mediaStats(&stats)) {
        return 0;
    }
    log("numberOfCorruptedDataPackets = %ld", static_cast<long>(stats.i_demux_corrupted));
    log("numberOfDiscontinuties = %ld", static_cast<long>(stats.i_demux_discontinuity));
    log("streamOutputBitrate = %f", static_cast<double>(stats.f_send_bitrate));
    return stats.i_demux_read_bytes;
}

std::string UIVideoViewWrapperIos::fullPathFromRelativePath(const std::string& name) {
    return FileUtils::getInstance()->fullPathForFilename(name);
}

} // namespace lark
