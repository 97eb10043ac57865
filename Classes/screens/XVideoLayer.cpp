#include "screens/XVideoLayer.h"

#include "device/AppSettings.h"
#include "device/OMGToast.h"
#include "device/SystemCallLinux.h"
#include "net/Iconv.h"
#include "net/XHttp.h"
#include "net/XReadJson.h"
#include "screens/AdvertisingOpener.h"
#include "share/ShareMenu.h"
#include "share/ShareNetworks.h"
#include "state/XMain.h"
#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XScreens.h"
#include "toolkit/XScrollView.h"

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/__Dictionary.h"
#include "core/__String.h"
#include "platform/LKDevice.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "rendering/CustomCommand.h"
#include "rendering/Image.h"
#include "rendering/Renderer.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

using lark::experimental::ui::VideoPlayer;

namespace {

const lark::Color4B kTextColour(89, 87, 87, 255);
const char* const kFont = "Arial";
constexpr float kFontSize = 30;
// Everything else in the frame has a smaller global z.
constexpr float kCaptureZOrder = 3.4028235e38f;

bool capturePending = false;

lark::CustomCommand& captureCommand() {
    static lark::CustomCommand command;
    return command;
}

// Every interface text passes through the application's text conversion.
std::string text(const char* literal) {
    return Iconv::getInstance()->convert(literal);
}

lark::Label* makeLabel(const std::string& text) {
    lark::Label* label = lark::Label::createWithSystemFont(
        text, kFont, kFontSize, lark::Size::ZERO, lark::TextHAlignment::LEFT, lark::TextVAlignment::TOP);
    if (label) {
        label->setTextColor(kTextColour);
    }
    return label;
}

} // namespace

XVideoLayer* XVideoLayer::create(const FileInfo& camera) {
    return lark::makeRef<XVideoLayer>([&](XVideoLayer* layer) { return layer->initWithFileInfo(camera); });
}

lark::Scene* XVideoLayer::createScene(const FileInfo& camera) {
    lark::Scene* scene = lark::Scene::create();
    XVideoLayer* layer = create(camera);
    if (!scene || !layer) {
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

XVideoLayer::~XVideoLayer() {
    if (_shareMenu) {
        _shareMenu->release();
    }
}

bool XVideoLayer::initWithFileInfo(const FileInfo& camera) {
    if (!XLayer::init()) {
        return false;
    }
    _cameraName = camera.name;
    _streamUrl = camera.path +
                 (XMain::getInstance()->getQuality() == XMain::kQualityHigh ? "&subtype=0" : "&subtype=1");
    setKeyboardOff(false);
    return true;
}

void XVideoLayer::onEnter() {
    XMain::getInstance()->setInVideo(true);
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    if (!entryStands(entry)) {
        return;
    }
    if (built) {
        // Toasts turn with the screen on stage again.
        OMGToast::setScreenQuarterTurns(_landscape ? 1 : 0);
        return;
    }
    buildHeader();
    buildBars();
    buildAdvertising();

    XHttp* http = XHttp::getInstance();
    addMsgCallBackListener(http->requestLinkList(""), false);
    addMsgCallBackListener(http->requestWeather(kWeatherTag), false);

    initVideoPlayer();
    XMain::getInstance()->addNetworkValue(0);
}

void XVideoLayer::onExit() {
    // A share menu does not outlive its screen on stage (the menu keeps the
    // back key, but the screen can be left by other means): it counts as
    // cancelled.
    if (_shareMenu && ShareMenu::getShownMenu() == _shareMenu) {
        _shareMenu->cancel();
    }
    XLayer::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (isRunning()) {
        return;
    }
    // The screens under it stand upright, and so do their toasts.
    OMGToast::setScreenQuarterTurns(0);
    XMain::getInstance()->setInVideo(false);
}

void XVideoLayer::buildHeader() {
    const lark::Size& size = getContentSize();
    _header = XBaseLayer::create();
    _header->setContentSize(size);
    _header->setTitle(_cameraName);
    addChild(_header);

    // The share item at the right end of the title bar.
    XMenuSprite* share = XMenuSprite::create(
        "17souchang.png", "", "", [this](XMenuNode* item, XTouchType type) { onShareItem(item, type); });
    if (share) {
        share->setAnchorPoint(lark::Vec2(1, 0.5f));
        share->setPosition(lark::Vec2(size.width, size.height - kTitleBarHeight / 2));
        _header->getMenu()->addChild(share);
    }
}

void XVideoLayer::buildBars() {
    const lark::Size& size = getContentSize();
    const lark::Size visible = lark::Director::getInstance()->getVisibleSize();

    _playingBar = lark::LayerColor::create(lark::Color4B(0, 179, 219, 255), visible.width, kBarHeight);
    _playingBar->setPosition(lark::Vec2(0, size.height - kTitleBarHeight - kVideoHeight - kBarHeight));
    _header->addChild(_playingBar, 10);
    _playingLabel = makeLabel(text(kPlayingText));
    if (_playingLabel) {
        _playingLabel->setAnchorPoint(lark::Vec2(0, 0.5f));
        _playingLabel->setPosition(lark::Vec2(25, 25));
        _playingBar->addChild(_playingLabel);
    }

    _weatherBar = lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), visible.width, kBarHeight);
    _weatherBar->setPosition(lark::Vec2(0, _playingBar->getPositionY() - kBarHeight));
    _header->addChild(_weatherBar, 10);

    const lark::Size& bar = _playingBar->getContentSize();
    _temperatureLabel = makeLabel(text("6℃~10℃"));
    _weatherLabel = makeLabel(text("多云"));
    _todayLabel = makeLabel(text("今天"));
    if (!_temperatureLabel || !_weatherLabel || !_todayLabel) {
        lark::log("XVideoLayer: the weather labels cannot be made");
        _temperatureLabel = _weatherLabel = _todayLabel = nullptr;
        return;
    }
    _temperatureLabel->setAnchorPoint(lark::Vec2(1, 0.5f));
    _temperatureLabel->setPosition(lark::Vec2(bar.width - 25, bar.height / 2));
    _weatherBar->addChild(_temperatureLabel);
    _weatherLabel->setAnchorPoint(lark::Vec2(1, 0.5f));
    _weatherLabel->setPositionY(bar.height / 2);
    _weatherBar->addChild(_weatherLabel);
    _todayLabel->setAnchorPoint(lark::Vec2(1, 0.5f));
    _todayLabel->setPositionY(bar.height / 2);
    _weatherBar->addChild(_todayLabel);
    layoutWeatherLabels();
}

void XVideoLayer::layoutWeatherLabels() {
    // Right to left from the temperature, each text kWeatherLabelGap clear of the next.
    const float temperature = _temperatureLabel->getPositionX();
    _weatherLabel->setPositionX(temperature - _temperatureLabel->getContentSize().width - kWeatherLabelGap);
    _todayLabel->setPositionX(_weatherLabel->getPositionX() - _weatherLabel->getContentSize().width -
                              kWeatherLabelGap);
}

void XVideoLayer::buildAdvertising() {
    const lark::Size& size = getContentSize();
    const float statusBar = XMain::getInstance()->getStatusBarHeight();

    // The three pictures in a container layer of their own, below the bars.
    _adContainer = XLayer::create();
    std::vector<XMenuLayer*> items;
    for (int index = 0; index < 3; ++index) {
        XMenuLayer* item =
            XMenuLayer::create(createAdPicture(index), nullptr, nullptr,
                               [this](XMenuNode* node, XTouchType type) { onAdItem(node, type); });
        item->setTouchEffect(XMenuNode::kEffectOverlay);
        item->setTag(index + 1);
        items.push_back(item);
        _adContainer->getMenu()->addChild(item);
    }
    const lark::Size s1 = items[0]->getContentSize();
    const lark::Size s2 = items[1]->getContentSize();
    const lark::Size s3 = items[2]->getContentSize();
    items[0]->setAnchorPoint(lark::Vec2(0, 0));
    items[0]->setPosition(lark::Vec2(0, 0));
    items[1]->setPosition(lark::Vec2(s2.width * 0.5f, s2.height * 0.5f + s1.height + 10));
    items[2]->setPosition(
        lark::Vec2(static_cast<int>(size.width * 0.5f) + s3.width * 0.5f, items[1]->getPositionY()));
    _adContainer->setContentSize(lark::Size(size.width, items[2]->getPositionY() + s3.height * 0.5f + 10));

    // The area between the status bar and the weather bar; the container is
    // handed over on this entry, before the frame's pool is drained.
    XScrollView* area = XScrollView::create();
    area->setContentSize(lark::Size(size.width, _weatherBar->getPositionY() - statusBar));
    area->setPosition(lark::Vec2(0, statusBar));
    area->setContainer(_adContainer);
    _header->addChild(area);
}

lark::Node* XVideoLayer::createAdPicture(int index) {
    const char* file = index == 0 ? "21guanggao.png" : "20gauanggao.png";
    XDrawNode* picture = XDrawNode::create(file, false);
    XLayer* holder = XLayer::create();
    if (picture) {
        if (index >= 0 && index < 3) {
            _adPictures[index] = picture;
        }
        holder->setContentSize(picture->getContentSize());
        picture->setPosition(
            lark::Vec2(holder->getContentSize().width / 2, holder->getContentSize().height / 2));
        holder->addChild(picture);
    }
    return holder;
}

XDrawNode* XVideoLayer::getAdPicture(int number) const {
    return number >= 1 && number <= 3 ? _adPictures[number - 1] : nullptr;
}

void XVideoLayer::initVideoPlayer() {
    const lark::Size& size = getContentSize();
    _videoTop = static_cast<int>(size.height - kTitleBarHeight - kVideoHeight);
    _videoPlayer = VideoPlayer::create();
    if (!_videoPlayer) {
        lark::log("XVideoLayer: the video widget cannot be made");
        return;
    }
    _videoPlayer->setContentSize(lark::Size(size.width, kVideoHeight));
    _videoPlayer->setAnchorPoint(lark::Vec2(0, 0));
    _videoPlayer->setPosition(lark::Vec2(0, static_cast<float>(_videoTop)));
    _videoPlayer->setFullScreenEnabled(false);
    addChild(_videoPlayer);
    _videoPlayer->setOrientationCallback([this](int landscape) { onOrientationChanged(landscape); });
    // Told on the main thread, from the player's own threads too; the screen
    // may have gone by then.
    _videoPlayer->addEventListener([this, life = _life.watch()](lark::Ref*, VideoPlayer::EventType event) {
        if (life.isAlive()) {
            onVideoEvent(event);
        }
    });
    // A device turned before the screen opened: the video opens turned, as it
    // turns when the device turns while it shows.
    const int orientation = lark::LKDevice::currentDevice()->getOrientation();
    if (orientation == lark::LKDevice::OrientationLandscapeLeft ||
        orientation == lark::LKDevice::OrientationLandscapeRight) {
        _videoPlayer->getController()->orientChange(orientation);
    }
    _videoPlayer->setURL(_streamUrl);
}

void XVideoLayer::onVideoEvent(VideoPlayer::EventType event) {
    // A video that cannot be played does not claim to play.
    if (event == VideoPlayer::EventType::ERROR && _playingLabel) {
        _playingLabel->setString(text(kFailedText));
    }
}

void XVideoLayer::onOrientationChanged(int landscape) {
    if (!_videoPlayer || !_header) {
        return;
    }
    if (landscape == 0 || landscape == 1) {
        _landscape = landscape == 1;
        // The toasts shown over it turn with it, while it is on stage.
        if (isRunning()) {
            OMGToast::setScreenQuarterTurns(_landscape ? 1 : 0);
        }
        // A share menu on screen turns with it.
        if (_shareMenu && ShareMenu::getShownMenu() == _shareMenu) {
            _shareMenu->setLandscape(_landscape);
        }
    }
    const lark::Size visible = lark::Director::getInstance()->getVisibleSize();
    if (landscape == 1) {
        _header->setVisible(false);
        _videoPlayer->setContentSize(lark::Size(visible.height, visible.width));
        _videoPlayer->setPosition(lark::Vec2(0, 0));
        _videoPlayer->setAnchorPoint(lark::Vec2(0, 0));
    } else if (landscape == 0) {
        _header->setVisible(true);
        setContentSize(visible);
        _videoPlayer->setPosition(lark::Vec2(0, static_cast<float>(_videoTop)));
        _videoPlayer->setContentSize(lark::Size(visible.width, kVideoHeight));
        _videoPlayer->setAnchorPoint(lark::Vec2(0, 0));
    }
}

void XVideoLayer::onHttpMsg(const std::string& text, const std::string& tag) {
    // A reply for a screen that has been left (held a little longer by a
    // capture or a share menu) has nothing to show there.
    if (!XScreens::isShowing(this)) {
        return;
    }
    rapidjson::Document doc;
    XReadJson* json = XReadJson::getInstance();
    if (!json->parseJson(text.c_str(), doc)) {
        // An empty text is a request that failed: said where it failed.
        if (!text.empty()) {
            sayUnread(tag, "the reply is " + json->whyNotTaken(doc));
        }
        return;
    }
    if (tag != kWeatherTag) {
        onLinkReply(doc);
    } else {
        onWeatherReply(doc);
    }
}

void XVideoLayer::onHttpFailure(const std::string& why, const std::string& tag) {
    if (XScreens::isShowing(this)) {
        sayUnread(tag, why);
    }
}

void XVideoLayer::sayUnread(const std::string& tag, const std::string& why) {
    XHttp* http = XHttp::getInstance();
    const bool weather = tag == kWeatherTag;
    lark::log("XVideoLayer: the %s could not be read from %s: %s", weather ? "weather" : "advertising links",
              lark::shownInLog(weather ? http->getWeatherAddress() : http->getLinkListAddress()).c_str(),
              lark::shownInLog(why).c_str());
}

void XVideoLayer::onLinkReply(const rapidjson::Value& root) {
    XReadJson* json = XReadJson::getInstance();
    if (!json->hasMember(root, "rel")) {
        sayUnread("", "the reply has no \"rel\" list");
        return;
    }
    const rapidjson::Value& rel = root["rel"];
    if (!rel.IsArray()) {
        sayUnread("", std::string("the reply's \"rel\" is ") + XReadJson::kindOf(rel) + ", not a list");
        return;
    }
    rapidjson::SizeType notObjects = 0;
    std::string first;
    for (rapidjson::SizeType i = 0; i < rel.Size(); ++i) {
        const rapidjson::Value& element = rel[i];
        if (!element.IsObject() && notObjects++ == 0) {
            first = "link " + std::to_string(i + 1) + ", " + XReadJson::kindOf(element);
        }
        AdInfo info;
        info.name = json->getString(element, "fld_name");
        info.url = json->getString(element, "fld_url");
        info.index = static_cast<int>(_advertisements.size()) + 1;
        if (i < 3 && json->hasMember(element, "fld_image") && _adPictures[i]) {
            const lark::Size box = _adPictures[i]->getContentSize();
            _adPictures[i]->changImg(json->getString(element, "fld_image"));
            _adPictures[i]->setShowSize(box);
        }
        _advertisements.push_back(info);
    }
    if (notObjects > 0) {
        lark::log("XVideoLayer: the advertising links were read in part from %s: %u of its %u links %s (the "
                  "first is %s)",
                  lark::shownInLog(XHttp::getInstance()->getLinkListAddress()).c_str(), notObjects,
                  rel.Size(), notObjects == 1 ? "is not a JSON object" : "are not JSON objects",
                  first.c_str());
    }
}

void XVideoLayer::onWeatherReply(const rapidjson::Value& root) {
    XReadJson* json = XReadJson::getInstance();
    if (!json->hasMember(root, "retData")) {
        if (json->getInt(root, "errNum", 0) != 0) {
            sayWeatherRefused(root);
        } else {
            sayUnread(kWeatherTag, "the reply has no \"retData\"");
        }
    } else if (!root["retData"].IsObject()) {
        sayUnread(kWeatherTag, std::string("the reply's \"retData\" is ") +
                                   XReadJson::kindOf(root["retData"]) + ", not an object");
    }
    const rapidjson::Value& data = json->getObject(root, "retData");
    if (data.IsNull() || !_temperatureLabel) {
        return;
    }
    const std::string high = json->getString(data, "h_tmp");
    const std::string low = json->getString(data, "l_tmp");
    const std::string weather = json->getString(data, "weather");
    _temperatureLabel->setString(low + text("℃~") + high + text("℃"));
    _weatherLabel->setString(weather);
    layoutWeatherLabels();
}

void XVideoLayer::sayWeatherRefused(const rapidjson::Value& root) {
    // The key and the city are the program's settings: every screen would
    // be refused alike, so the refusal is said once.
    static bool said = false;
    XReadJson* json = XReadJson::getInstance();
    const int code = json->getInt(root, "errNum", 0);
    if (said || code == 0) {
        return;
    }
    said = true;
    // The service's words, never with the key in them: the key is hidden in
    // the whole text before the line cuts it short (between characters), so
    // that no cut leaves a piece of the key.
    std::string words = json->getString(root, "errMsg");
    // The service names its key when the key is what it refused; any other
    // refusal is of the one thing the request asks about, the city.
    std::string lower = words;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool aboutKey = lower.find("key") != std::string::npos;
    // The search goes on after each replacement, which may hold the key's
    // own letters (a key "e" is in "(the key)").
    const std::string& key = AppSettings::get().weatherKey();
    const std::string hidden = "(the key)";
    for (size_t at = key.empty() ? std::string::npos : words.find(key); at != std::string::npos;
         at = words.find(key, at + hidden.size())) {
        words.replace(at, key.size(), hidden);
    }
    if (aboutKey) {
        lark::log("XVideoLayer: the weather service refused the request (errNum %d: %s), check "
                  "VALLORIN_WEATHER_KEY; the weather bar stays empty",
                  code, lark::shownInLog(words).c_str());
        return;
    }
    lark::log(
        "XVideoLayer: the weather service refused the request for the city \"%s\" (errNum %d: %s)%s; the "
        "weather bar stays empty",
        lark::shownInLog(AppSettings::get().city()).c_str(), code, lark::shownInLog(words).c_str(),
        lower.find("city") != std::string::npos ? ", check VALLORIN_CITY" : "");
}

void XVideoLayer::onAdItem(XMenuNode* item, XTouchType type) {
    // Only a release on the picture opens its page: a finger that slid off it
    // (a scroll of the advertising area, too) opens nothing, and so does a
    // release in the frame in which another press left the screen, and one
    // on a picture whose link has not come yet.
    if (type != XTouchType::ReleasedInside || !XScreens::isShowing(this)) {
        return;
    }
    AdInfo chosen;
    for (const AdInfo& info : _advertisements) {
        if (info.index == item->getTag()) {
            chosen = info;
        }
    }
    // A picture whose link has not come (or came empty) has no page to open.
    if (chosen.url.empty()) {
        return;
    }
    AdvertisingOpener::open(chosen);
}

void XVideoLayer::onShareItem(XMenuNode*, XTouchType type) {
    if (type == XTouchType::ReleasedInside && XScreens::isShowing(this)) {
        shareScreen();
    }
}

void XVideoLayer::shareScreen() {
    const lark::RefHold<XVideoLayer> held(this);
    captureScreen(
        [held](bool saved, const std::string& fileName) { held->shareCapturedImage(saved, fileName); },
        kCaptureFile);
}

bool XVideoLayer::isCapturePending() {
    return capturePending;
}

void XVideoLayer::captureScreen(const CaptureCompletion& completion, const std::string& fileName) {
    if (capturePending) {
        lark::log("XVideoLayer: a capture is waiting already");
        return;
    }
    capturePending = true;
    lark::CustomCommand& command = captureCommand();
    command.init(kCaptureZOrder);
    // The screen stays alive until its capture has run.
    const lark::RefHold<XVideoLayer> held(this);
    command.func = [held, completion, fileName] { held->onCaptureScreen(completion, fileName); };
    lark::Director::getInstance()->getRenderer()->addCommand(&command);
}

void XVideoLayer::onCaptureScreen(const CaptureCompletion& completion, const std::string& fileName) {
    // Both live in the capture command's function, which a completion that
    // captures again replaces, and which holds the screen: copies are used,
    // and the screen is held until this capture is over.
    const lark::RetainGuard self(this);
    const CaptureCompletion done = completion;
    const std::string name = fileName;
    capturePending = false;
    // The command keeps its function until the next capture replaces it: let
    // go of what it holds once the frame is over.
    lark::CustomCommand& command = captureCommand();
    lark::Director::getInstance()->getScheduler()->queueForMainThread([&command] {
        if (!capturePending) {
            command.func = nullptr;
        }
    });

    bool saved = false;
    lark::GLView* view = lark::Director::getInstance()->getGLView();
    // The whole drawn frame, in pixels.
    const lark::Size frame = view ? view->getFrameSize() : lark::Size::ZERO;
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    if (width > 0 && height > 0) {
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        std::vector<uint8_t> pixels(rowBytes * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL rows run bottom-up, an image's top-down.
        std::vector<uint8_t> flipped(pixels.size());
        for (int row = 0; row < height; ++row) {
            std::memcpy(&flipped[static_cast<size_t>(height - 1 - row) * rowBytes],
                        &pixels[static_cast<size_t>(row) * rowBytes], rowBytes);
        }
        auto* image = new (std::nothrow) lark::Image();
        if (image) {
            if (image->initFromRawRGBA(flipped.data(), static_cast<int64_t>(flipped.size()), width, height, 8,
                                       false)) {
                saved = image->writeToFile(lark::FileUtils::getInstance()->getWritablePath() + name, false);
            }
            image->release();
        }
    } else {
        lark::log("XVideoLayer: no frame to capture");
    }
    if (!saved) {
        lark::log("XVideoLayer: the frame cannot be saved as %s", lark::shownInLog(name).c_str());
    }
    if (done) {
        done(saved, name);
    }
}

void XVideoLayer::shareCapturedImage(bool saved, const std::string& fileName) {
    // The capture completes in the next frame's drawing: a back arrow or a
    // back key handled with the share item has left the screen by then, and
    // neither the menu nor a failure belongs over the screen below.
    if (!XScreens::isShowing(this)) {
        return;
    }
    if (!saved) {
        // Nothing to share: the share counts as failed.
        onShareResult(ShareMenu::kFailure, 0);
        return;
    }
    const std::string path = lark::FileUtils::getInstance()->getWritablePath() + fileName;
    lark::__Dictionary* content = lark::__Dictionary::create();
    content->setObjectForStringKey(lark::__String::create(std::string(kDisplayName) + _cameraName),
                                   "content");
    content->setObjectForStringKey(lark::__String::create(path), "image");
    content->setObjectForStringKey(lark::__String::create(kDisplayName), "title");
    content->setObjectForStringKey(lark::__String::create(kDisplayName), "description");
    content->setObjectForStringKey(lark::__String::create(kShareUrl), "url");
    content->setObjectForStringKey(lark::__String::createWithFormat("%d", 2), "type");
    content->setObjectForStringKey(lark::__String::create(kShareUrl), "siteUrl");
    content->setObjectForStringKey(lark::__String::create(kDisplayName), "site");

    const lark::RefHold<XVideoLayer> held(this);
    ShareMenu* menu =
        ShareMenu::show(content, ShareNetworks::connected(), lark::Vec2(100, 100), 4,
                        [held](int state, int platform) { held->onShareResult(state, platform); });
    if (_shareMenu) {
        _shareMenu->release();
    }
    _shareMenu = menu;
    if (_shareMenu) {
        _shareMenu->retain();
        _shareMenu->setLandscape(_landscape);
    }
}

void XVideoLayer::onShareResult(int state, int platform) {
    // The share's outcome is said over the screen: the second click of the
    // double click that shared was meant for the share, and shares nothing
    // again (the toast itself comes unseen and fades in).
    XScreens::changed();
    switch (state) {
    case ShareMenu::kSuccess:
        showToast(text("分享成功"));
        break;
    case ShareMenu::kFailure:
        showToast(text("分享失败"));
        break;
    case ShareMenu::kCancelled:
        showToast(text("取消"));
        break;
    default:
        break;
    }
}
