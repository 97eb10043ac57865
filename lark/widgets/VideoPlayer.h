#pragma once

#include "widgets/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace lark {
class UIVideoViewWrapperIos;
}

namespace lark::experimental::ui {

/// A widget that plays a video file or a network stream. The node draws
/// nothing itself: the picture shows in the movie view of its platform
/// controller, over the GL view, kept on the node's rectangle on screen.
/// Entering a running scene resumes the player, leaving it pauses it.
class VideoPlayer : public lark::ui::Widget {
public:
    /// ERROR: the video cannot be played (no player could be made, the
    /// address was refused, or the player failed on the stream).
    enum class EventType : int32_t { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3, ERROR = 4 };
    using ccVideoPlayerCallback = std::function<void(Ref*, EventType)>;
    using OrientationCallback = std::function<void(int landscape)>;

    /// A new autoreleased video widget, or null.
    static VideoPlayer* create();

    VideoPlayer();
    ~VideoPlayer() override;

    /// A file name (a path in the documents folder, or a URL when it contains "://").
    virtual void setFileName(const std::string& fileName);
    virtual const std::string& getFileName() const { return _videoURL; }
    /// A stream address (http, https or rtsp); playback starts at once.
    virtual void setURL(const std::string& url);
    virtual const std::string& getURL() const { return _videoURL; }
    virtual void play();
    virtual void stop();
    virtual void seekTo(float seconds);
    virtual bool isPlaying() const { return _isPlaying; }
    virtual void setKeepRatioEnabled(bool enabled);
    virtual bool isKeepRatioEnabled() const { return _keepAspectRatioEnabled; }
    virtual void setFullScreenEnabled(bool enabled);
    virtual bool isFullScreenEnabled() const;
    virtual void addEventListener(const ccVideoPlayerCallback& callback) { _eventCallback = callback; }
    /// Playing flag = (event is PLAYING); then the event callback.
    virtual void onPlayEvent(int event);

    void setVisible(bool visible) override;
    /// The picture shows while the widget is on the stage: it leaves with
    /// its screen, also when something holds the widget a while longer.
    void onEnter() override;
    void onExit() override;
    /// Brings the movie view to the node's rectangle when the controller asks
    /// for it, and hands it the newest picture.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    /// Only the player: the node's timers, actions and listeners are untouched.
    void resume() override;
    void pause() override;

    /// Called with 1 when the device turns to landscape, 0 back to portrait.
    void setOrientationCallback(const OrientationCallback& callback) { _orientationCallback = callback; }
    const OrientationCallback& getOrientationCallback() const { return _orientationCallback; }

    /// The platform controller (owned by the widget).
    UIVideoViewWrapperIos* getController() const { return _videoView.get(); }

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    bool hasSource() const { return !_videoURL.empty(); }

    bool _isPlaying = false;
    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    int _videoSource = 0;
    ccVideoPlayerCallback _eventCallback;
    std::unique_ptr<UIVideoViewWrapperIos> _videoView;
    OrientationCallback _orientationCallback;
};

} // namespace lark::experimental::ui
