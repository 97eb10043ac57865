#pragma once

#include "data/AdInfo.h"
#include "data/FileInfo.h"
#include "net/XHttpMsgDelegate.h"
#include "toolkit/XLayer.h"
#include "toolkit/XTouchType.h"

#include "core/LifeToken.h"
#include "widgets/VideoPlayer.h"

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

class ShareMenu;
class XBaseLayer;
class XDrawNode;
class XMenuNode;

namespace lark {
class Label;
class LayerColor;
class Scene;
} // namespace lark

/// The screen of one camera: its live stream under a title bar with the
/// camera's name, a playing bar, the day's weather and up to three
/// advertising pictures. The share item captures the frame and shares it.
/// In landscape the video alone fills the window, and a share menu on
/// screen turns with it; a screen opened while the device is turned opens
/// turned. A video that cannot be played says so in the playing bar. The pictures and the share item act, and
/// the replies and the capture show what they bring, only while the screen is showing (XScreens::isShowing).
class XVideoLayer : public XLayer, public XHttpMsgDelegate {
public:
    using CaptureCompletion = std::function<void(bool saved, const std::string& fileName)>;

    /// The tag of the weather request.
    static constexpr const char* kWeatherTag = "wearther";
    /// The captured frame, in the writable folder.
    static constexpr const char* kCaptureFile = "uplode.jpg";
    static constexpr const char* kDisplayName = "Vallorin";
    /// The page a share points at.
    static constexpr const char* kShareUrl = "https://www.vallorin.example/";
    static constexpr float kTitleBarHeight = 72;
    static constexpr float kVideoHeight = 420;
    static constexpr float kBarHeight = 50;
    /// The space between the weather bar's texts ("今天", the weather, the temperature).
    static constexpr float kWeatherLabelGap = 10;
    /// The playing bar's text, and what it says once the video cannot be played.
    static constexpr const char* kPlayingText = "播放中......";
    static constexpr const char* kFailedText = "播放失败";

    static XVideoLayer* create(const FileInfo& camera);
    /// A new autoreleased scene holding the screen, or null.
    static lark::Scene* createScene(const FileInfo& camera);

    ~XVideoLayer() override;

    void onEnter() override;
    void onExit() override;
    void onHttpMsg(const std::string& text, const std::string& tag) override;
    /// The links or the weather could not be fetched: said with the address
    /// and why, while the screen is showing.
    void onHttpFailure(const std::string& why, const std::string& tag) override;

    virtual bool initWithFileInfo(const FileInfo& camera);

    void onOrientationChanged(int landscape);
    /// The video widget's events: ERROR (the video cannot be played) shows
    /// kFailedText in the playing bar.
    void onVideoEvent(lark::experimental::ui::VideoPlayer::EventType event);
    void onAdItem(XMenuNode* item, XTouchType type);
    void onShareItem(XMenuNode* item, XTouchType type);

    /// Captures the frame into kCaptureFile and shares it.
    void shareScreen();
    /// Queues the capture for the next render pass, after everything else
    /// drawn in that frame. A capture still waiting makes this one a no-op.
    void captureScreen(const CaptureCompletion& completion, const std::string& fileName);
    /// Inside the render pass: reads the whole frame, saves it, then the completion.
    void onCaptureScreen(const CaptureCompletion& completion, const std::string& fileName);
    /// Opens the share menu with the picture; a picture that was not saved
    /// reports a failed share instead. Nothing once the screen has been left.
    void shareCapturedImage(bool saved, const std::string& fileName);
    /// 1 success, 2 failure, 3 cancelled: the matching toast; others nothing.
    void onShareResult(int state, int platform);

    const std::string& getStreamUrl() const { return _streamUrl; }
    const std::string& getCameraName() const { return _cameraName; }
    XBaseLayer* getHeader() const { return _header; }
    lark::experimental::ui::VideoPlayer* getVideoPlayer() const { return _videoPlayer; }
    const std::vector<AdInfo>& getAdvertisements() const { return _advertisements; }
    /// Picture 1, 2 or 3; null for other numbers or before the first entry.
    XDrawNode* getAdPicture(int number) const;
    lark::Label* getTemperatureLabel() const { return _temperatureLabel; }
    lark::Label* getTodayLabel() const { return _todayLabel; }
    lark::Label* getWeatherLabel() const { return _weatherLabel; }
    lark::LayerColor* getPlayingBar() const { return _playingBar; }
    lark::LayerColor* getWeatherBar() const { return _weatherBar; }
    /// The layer that holds the three advertising items.
    XLayer* getAdContainer() const { return _adContainer; }
    /// Whether a capture is queued and has not run yet.
    static bool isCapturePending();

protected:
    lark::Node* createAdPicture(int index);
    void initVideoPlayer();

private:
    void buildHeader();
    void buildBars();
    void buildAdvertising();
    void onLinkReply(const rapidjson::Value& root);
    /// Says that the reply of the request with the tag (the links or the
    /// weather) could not be read from its address, and why.
    static void sayUnread(const std::string& tag, const std::string& why);
    /// A weather reply without its data, with the service's error number: said
    /// once in the program's life (the key and the city are the same for
    /// every screen), without the key; a refusal that is not about the key
    /// names the city.
    static void sayWeatherRefused(const rapidjson::Value& root);
    void onWeatherReply(const rapidjson::Value& root);
    void layoutWeatherLabels();

    std::string _streamUrl;
    int _videoTop = 0;
    std::string _cameraName;
    XBaseLayer* _header = nullptr;                               // a child
    lark::experimental::ui::VideoPlayer* _videoPlayer = nullptr; // a child
    std::vector<AdInfo> _advertisements;
    XDrawNode* _adPictures[3] = {nullptr, nullptr, nullptr}; // inside the advertising items
    lark::Label* _temperatureLabel = nullptr;
    lark::Label* _todayLabel = nullptr;
    lark::Label* _weatherLabel = nullptr;
    lark::LayerColor* _playingBar = nullptr;
    lark::Label* _playingLabel = nullptr; // on the playing bar
    lark::LayerColor* _weatherBar = nullptr;
    XLayer* _adContainer = nullptr;
    ShareMenu* _shareMenu = nullptr; // the last menu opened here, retained
    bool _landscape = false;         // the video turned to landscape
    /// Over as the screen goes: the video widget's events then find nobody.
    lark::LifeToken _life;
};
