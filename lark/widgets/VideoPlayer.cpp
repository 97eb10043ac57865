/*
 * Plays video through a platform controller the widget owns, keeping only the address, source kind
 * and flags on the node. Playback commands reach the controller only once an address is set. Each
 * draw may move the movie view onto the node's screen rectangle and always presents the newest
 * frame. Entering and leaving the stage switch the controller on and off stage, and the
 * controller's events return through onPlayEvent.
 */
#include "widgets/VideoPlayer.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "platform/PlatformView.h"
#include "platform/UIVideoViewWrapperIos.h"

#include <new>

namespace lark::experimental::ui {

namespace {
// The source kind passed to the controller's setURL together with the address.
constexpr int kSourceFile = 0;
constexpr int kSourceURL = 1;
} // namespace

VideoPlayer* VideoPlayer::create() {
    return makeRef<VideoPlayer>();
}

// The controller is given a pointer back to this widget.
VideoPlayer::VideoPlayer() : _videoView(std::make_unique<UIVideoViewWrapperIos>(this)) {}

VideoPlayer::~VideoPlayer() {
    // Destroyed in the body, so the controller goes before every other member while the address
    // and callback still exist.
    _videoView.reset();
}

void VideoPlayer::setFileName(const std::string& fileName) {
    _videoURL = fileName;
    _videoSource = kSourceFile;
    _videoView->setURL(kSourceFile, _videoURL);
}

void VideoPlayer::setURL(const std::string& url) {
    _videoURL = url;
    _videoSource = kSourceURL;
    _videoView->setURL(kSourceURL, _videoURL);
}

void VideoPlayer::play() {
    // An empty address, whether never set or set to "", keeps this and the other guarded commands
    // from reaching the controller.
    if (hasSource()) {
        _videoView->play();
    }
}

void VideoPlayer::stop() {
    if (hasSource()) {
        _videoView->stop();
    }
}

void VideoPlayer::seekTo(float seconds) {
    if (hasSource()) {
        _videoView->seekTo(seconds);
    }
}

void VideoPlayer::setKeepRatioEnabled(bool enabled) {
    // Only a real change is passed to the controller.
    if (enabled != _keepAspectRatioEnabled) {
        _keepAspectRatioEnabled = enabled;
        _videoView->setKeepRatioEnabled(enabled);
    }
}

void VideoPlayer::setFullScreenEnabled(bool enabled) {
    _videoView->setFullScreenEnabled(enabled);
}

bool VideoPlayer::isFullScreenEnabled() const {
    return _videoView->isFullScreenEnabled();
}

void VideoPlayer::onPlayEvent(int event) {
    // Any event but PLAYING clears the flag: PAUSED (1) or ERROR (4) give false.
    _isPlaying = event == static_cast<int>(EventType::PLAYING);
    if (_eventCallback) {
        // Held, and a copy called: the callback may let go of the player or
        // set another callback.
        RetainGuard hold(this);
        const ccVideoPlayerCallback callback = _eventCallback;
        callback(this, static_cast<EventType>(event));
    }
}

void VideoPlayer::setVisible(bool visible) {
    Node::setVisible(visible);
    if (hasSource()) {
        _videoView->setVisible(visible);
    }
}

void VideoPlayer::onEnter() {
    Widget::onEnter();
    // A child's entry may have taken the widget off the stage again.
    if (isRunning()) {
        _videoView->setOnStage(true);
    }
}

void VideoPlayer::onExit() {
    Widget::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (!isRunning()) {
        _videoView->setOnStage(false);
    }
}

void VideoPlayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Node::draw(renderer, transform, flags);
    GLView* glView = _director->getGLView();
    // The frame is set only when the controller asks for it.
    if (_videoView->changeView() && glView) {
        // The node's rectangle in screen points, origin top left.
        const Size frameSize = glView->getFrameSize();
        PlatformView* platformView = glView->getEAGLView();
        // Without a platform view, pixels and points are taken as equal.
        const double contentScale = platformView ? platformView->getContentScaleFactor() : 1.0;
        const Size& winSize = _director->getWinSize();
        const float scaleX = glView->getScaleX();
        const float scaleY = glView->getScaleY();
        const Vec2 bottomLeft = convertToWorldSpace(Vec2::ZERO);
        const Vec2 topRight = convertToWorldSpace(Vec2(_contentSize.width, _contentSize.height));
        // World x is centred on the window and scaled into the frame: frame width 1000, window
        // width 500, scale 2 and a left edge at 100 give 500 + 2 × (100 − 250) = 200, which is 100
        // points at a content scale of 2.
        const float left = frameSize.width / 2 + scaleX * (bottomLeft.x - winSize.width / 2);
        // Y is flipped to count down from the top: frame height 800, window height 400, scale 2
        // and a top edge at 300 give 400 − 2 × (300 − 200) = 200.
        const float top = frameSize.height / 2 - scaleY * (topRight.y - winSize.height / 2);
        const float width = (topRight.x - bottomLeft.x) * scaleX;
        const float height = (topRight.y - bottomLeft.y) * scaleY;
        _videoView->setFrame(static_cast<int>(left / contentScale), static_cast<int>(top / contentScale),
                             static_cast<int>(width / contentScale), static_cast<int>(height / contentScale));
    }
    // Runs on every draw, whether or not the frame moved.
    _videoView->presentLatestFrame();
}

void VideoPlayer::resume() {
    if (hasSource()) {
        _videoView->resume();
    }
}

void VideoPlayer::pause() {
    if (hasSource()) {
        _videoView->pause();
    }
}

lark::ui::Widget* VideoPlayer::createCloneInstance() {
    return VideoPlayer::create();
}

void VideoPlayer::copySpecialProperties(Widget* model) {
    auto* video = dynamic_cast<VideoPlayer*>(model);
    // A model of another type leaves every field as it is.
    if (!video) {
        return;
    }
    // The copy keeps its own controller.
    _isPlaying = video->_isPlaying;
    _keepAspectRatioEnabled = video->_keepAspectRatioEnabled;
    _videoURL = video->_videoURL;
    _videoSource = video->_videoSource;
    _eventCallback = video->_eventCallback;
}

} // namespace lark::experimental::ui
