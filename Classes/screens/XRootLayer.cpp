/*
 * Runs the main screen. Its first standing entry draws the page and the title bar, requests the
 * camera list, and one frame later asks the quality question. The reply reaches onHttpMsg or
 * onHttpFailure, and both end by posting kCameraListReadEvent. A parsed reply goes to setData,
 * which builds the map, the region selector, the search box and the scrolling PlaceInfoView. Three
 * lists are kept: _cameras as read, _regionCameras for the chosen region, and the rows shown,
 * which searchByName narrows from _regionCameras. _dialogShowing keeps the back key from stacking
 * a second question over one that stands.
 */
#include "screens/XRootLayer.h"

#include "map/MapInfo.h"
#include "map/XMapView.h"
#include "net/Iconv.h"
#include "net/XHttp.h"
#include "net/XReadJson.h"
#include "screens/CameraOpener.h"
#include "screens/PlaceInfoView.h"
#include "screens/SelectPlaceInfoView.h"
#include "state/ProcessExit.h"
#include "state/XMain.h"
#include "toolkit/XEditBox.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"
#include "toolkit/XPushDialog.h"
#include "toolkit/XScreens.h"
#include "toolkit/XScrollView.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_set>

namespace {

constexpr float kTitleBarHeight = 72;

std::string text(const char* literal) {
    // Every text this screen shows is passed through the Iconv singleton's convert.
    return Iconv::getInstance()->convert(literal);
}

// A decimal integer after optional blanks and sign; 0 without digits,
// clamped to 32 bits.
int readInt(const std::string& value) {
    // strtol skips leading blanks and stops at the first non-digit, so "12ab" gives 12 and "ab"
    // gives 0. Where long is 64 bits, "3000000000" fits in a long and clamps to INT_MAX.
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return int(number);
}

// A camera id: a text read as readInt reads it; a number sent as a number
// gives its value, truncated toward zero and clamped alike (7 as "7" does,
// -7.9 as -7); anything else gives 0.
int readId(const rapidjson::Value& id) {
    if (id.IsString()) {
        return readInt(id.GetString());
    }
    if (id.IsInt64()) {
        // Int64 is tested before Uint64, so only a number above the signed 64-bit range reaches
        // the next case. For example, 5000000000 clamps to INT_MAX.
        return int(std::clamp<int64_t>(id.GetInt64(), INT_MIN, INT_MAX));
    }
    if (id.IsUint64()) {
        return INT_MAX; // beyond every signed 64-bit number
    }
    if (id.IsDouble()) {
        // The value is truncated and clamped before the cast, so the cast never sees a value
        // outside int: 1e12 gives INT_MAX and 3.99 gives 3.
        return int(std::clamp(std::trunc(id.GetDouble()), double(INT_MIN), double(INT_MAX)));
    }
    return 0;
}

// A decimal number after optional blanks; 0 when none can be read, and for
// "nan", "inf" or a number out of range, which no place on a map has.
float readFloat(const std::string& value) {
    char* end = nullptr;
    const float number = std::strtof(value.c_str(), &end);
    // When end is still at the start, nothing was read, as with "abc". An overflow such as "1e50"
    // gives inf, which the isfinite test also turns into 0.
    return end == value.c_str() || !std::isfinite(number) ? 0.0f : number;
}

} // namespace

XRootLayer* XRootLayer::create() {
    return lark::makeRef<XRootLayer>();
}

lark::Scene* XRootLayer::createScene() {
    lark::Scene* scene = lark::Scene::create();
    // The scene is returned even when the layer cannot be made; it is then empty.
    if (XRootLayer* layer = XRootLayer::create()) {
        scene->addChild(layer);
    }
    return scene;
}

bool XRootLayer::parseCameraList(const std::string& reply, std::vector<FileInfo>& cameras) {
    std::string why;
    // The reason is computed and dropped.
    return parseCameraList(reply, cameras, why);
}

bool XRootLayer::parseCameraList(const std::string& reply, std::vector<FileInfo>& cameras, std::string& why) {
    // Both outputs are reset first, so a failed parse leaves an empty list and a reason, and never
    // cameras from an earlier call.
    cameras.clear();
    why.clear();
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document document;
    // Only unparsable text returns false. Each problem with the shape of the reply after this
    // point returns true with a reason in why, and onHttpMsg logs that reason and still shows what
    // was read.
    if (!json->parseJson(reply.c_str(), document)) {
        why = "the reply is " + json->whyNotTaken(document);
        return false;
    }
    if (!json->hasMember(document, "rel")) {
        why = "the reply has no \"rel\" list";
        return true;
    }
    const rapidjson::Value& list = document["rel"];
    if (!list.IsArray()) {
        why = std::string("the reply's \"rel\" is ") + XReadJson::kindOf(list) + ", not a list";
        return true;
    }
    // At most kMostCameras entries are read, and the excess is reported below. The min is taken in
    // size_t before the narrowing to SizeType.
    const rapidjson::SizeType taken = rapidjson::SizeType(std::min<size_t>(list.Size(), kMostCameras));
    cameras.reserve(taken);
    rapidjson::SizeType notObjects = 0;
    for (rapidjson::SizeType i = 0; i < taken; ++i) {
        const rapidjson::Value& item = list[i];
        // notObjects++ == 0 holds only for the first entry that is not an object, so why names
        // that entry by its 1-based position. The count is put in front of why after the loop. The
        // entry still adds a camera with whatever the reads below give.
        if (!item.IsObject() && notObjects++ == 0) {
            why = " (the first is camera " + std::to_string(i + 1) + ", " + XReadJson::kindOf(item) + ")";
        }
        FileInfo camera;
        if (json->hasMember(item, "cameraid")) {
            // A missing cameraid leaves the FileInfo default. The id may come as a text or as a
            // number; readId handles both.
            camera.cameraId = readId(json->getObject(item, "cameraid"));
        }
        camera.name = json->getString(item, "name");
        camera.path = json->getString(item, "dpath");
        camera.region = json->getString(item, "region");
        if (json->hasMember(item, "latitude")) {
            // A missing coordinate keeps the default. A present one goes through readFloat, so
            // unreadable text gives 0.
            camera.latitude = readFloat(json->getString(item, "latitude"));
        }
        if (json->hasMember(item, "longitude")) {
            camera.longitude = readFloat(json->getString(item, "longitude"));
        }
        cameras.push_back(std::move(camera));
    }
    if (notObjects > 0) {
        // Example: two of five entries are not objects, and the first of them has index 1. why
        // becomes "2 of its 5 cameras are not JSON objects (the first is camera 2, …)".
        why = std::to_string(notObjects) + " of its " + std::to_string(taken) + " cameras " +
              (notObjects == 1 ? "is not a JSON object" : "are not JSON objects") + why;
    }
    if (taken < list.Size()) {
        // This is appended after any earlier reason, joined by "; ".
        why += std::string(why.empty() ? "" : "; ") + "it holds " + std::to_string(list.Size()) +
               " cameras, and only the first " + std::to_string(taken) + " are taken";
    }
    return true;
}

void XRootLayer::onEnter() {
    // This runs on every entry, before the check for the first build.
    setKeyboardOff(false);
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    // Only the first entry that still stands after XLayer::onEnter builds the screen. A later
    // entry keeps what was built.
    if (built || !entryStands(entry)) {
        return;
    }
    lark::Director* director = lark::Director::getInstance();
    const lark::Size visible = director->getVisibleSize();
    const lark::Vec2 origin = director->getVisibleOrigin();

    auto* page = lark::LayerColor::create(lark::Color4B(239, 239, 239, 255), visible.width, visible.height);
    page->setPosition(origin);
    addChild(page, 0);

    auto* bar = lark::LayerColor::create(lark::Color4B(0, 129, 198, 255), visible.width, kTitleBarHeight);
    bar->setPosition(lark::Vec2(0, visible.height - kTitleBarHeight + origin.y));
    addChild(bar, 1023);
    lark::Label* title = lark::Label::createWithSystemFont("Vallorin", "Arial", 40);
    title->setPosition(lark::Vec2(bar->getContentSize().width * 0.5f, bar->getContentSize().height * 0.5f));
    bar->addChild(title);

    const lark::Size size = getContentSize();
    // _listTop is where the map's bottom edge meets the strip's top. The map lies under the title
    // bar and is int(0.75 × width) tall. For example, a 640 × 1136 layer gives 1136 − 72 − 480 =
    // 584.
    _listTop = int(size.height - kTitleBarHeight - int(size.width * 0.75f));

    const std::string url = XHttp::getInstance()->requestCameraList("");
    // The rest of the screen waits for the reply, because setData builds it.
    addMsgCallBackListener(url, false);

    // The question is shown one frame later, once, through the "nextFrame" key.
    scheduleCallbackOnce([this](float dt) { showQualityDialog(dt); }, 0, "nextFrame");
    // The question is on its way: the back key given before it comes asks
    // nothing, or two questions would stand one over the other.
    _dialogShowing = true;
}

void XRootLayer::onExit() {
    XLayer::onExit();
}

void XRootLayer::showQualityDialog(float) {
    // The screen is switched off while the question stands; onQualityChosen switches it back on.
    setActivity(false);
    XMessageBox* box = XMessageBox::create(text("请选择清晰度"), text("高清"), text("低清"),
                                           [this, life = _life.watch()](bool high) {
                                               if (life.isAlive()) {
                                                   onQualityChosen(high);
                                               }
                                           });
    if (box) {
        XPushDialog::create(box);
    }
    // The flag stays set until the answer comes, and the back key asks nothing meanwhile.
    _dialogShowing = true;
}

void XRootLayer::onQualityChosen(bool high) {
    _dialogShowing = false;
    _qualityAnswered = true;
    if (_listView) {
        // The list does not exist yet if the reply has not come. In that case setData reads
        // _qualityAnswered instead.
        _listView->setContentActivity(true);
    }
    setActivity(true);
    XMain::getInstance()->setQuality(high);
}

void XRootLayer::onKeyBack() {
    // While any question stands, the back key does nothing. Only a quality answer or a declined
    // exit clears the flag.
    if (_dialogShowing) {
        return;
    }
    XMessageBox* box = XMessageBox::create(text("您是否确认退出？"), text("确定"), text("取消"),
                                           [this, life = _life.watch()](bool confirmed) {
                                               if (life.isAlive()) {
                                                   onExitAnswer(confirmed);
                                               }
                                           });
    if (box) {
        XPushDialog::create(box);
    }
    _dialogShowing = true;
}

void XRootLayer::onExitAnswer(bool confirmed) {
    if (!confirmed) {
        _dialogShowing = false;
        return;
    }
    // A confirmed exit leaves _dialogShowing set, and the process leaves with code 0.
    ProcessExit::leave(0);
}

void XRootLayer::onHttpMsg(const std::string& reply, const std::string& tag) {
    std::vector<FileInfo> cameras;
    std::string why;
    if (!parseCameraList(reply, cameras, why)) {
        // Only unparsable text counts as a failure here.
        onHttpFailure(why, tag);
        return;
    }
    if (!why.empty()) {
        // An object of another shape: a list with no camera in it, or cameras
        // that are no objects, listed without a name or a place.
        lark::log("XRootLayer: the camera list %s %s: %s",
                  cameras.empty() ? "could not be read from" : "was read in part from",
                  lark::shownInLog(XHttp::getInstance()->getCameraListAddress()).c_str(), why.c_str());
    }
    setData(cameras);
    postCameraListRead();
}

void XRootLayer::onHttpFailure(const std::string& why, const std::string&) {
    lark::log("XRootLayer: the camera list could not be read from %s: %s",
              lark::shownInLog(XHttp::getInstance()->getCameraListAddress()).c_str(),
              lark::shownInLog(why).c_str());
    // A failed read builds neither map nor list, but it still posts the event.
    postCameraListRead();
}

void XRootLayer::postCameraListRead() {
    // The last thing the screen does with the reply: a listener may take the
    // screen away.
    lark::EventCustom event(kCameraListReadEvent);
    lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void XRootLayer::setData(const std::vector<FileInfo>& cameras) {
    _cameras = cameras;
    // _regionCameras starts as the whole list, to match the all-regions entry the label shows
    // first.
    _regionCameras = cameras;
    _regions.clear();
    // Entry 0 is always the all-regions text, and onRegionChosen treats index 0 as no filter.
    // Because the set is seeded with that text, a camera whose region equals it adds no second
    // entry.
    _regions.push_back(text(kAllRegions));
    // The regions in the order they first appear, found in one pass: a reply
    // may hold as many regions as cameras.
    std::unordered_set<std::string> known(_regions.begin(), _regions.end());
    for (const FileInfo& camera : cameras) {
        // insert reports true only the first time a region is seen, so cameras with regions A, B,
        // A give [all, A, B].
        if (known.insert(camera.region).second) {
            _regions.push_back(camera.region);
        }
    }

    const lark::Size size = getContentSize();
    const float statusBar = XMain::getInstance()->getStatusBarHeight();

    std::vector<MapInfo> markers;
    markers.reserve(cameras.size());
    for (const FileInfo& camera : cameras) {
        MapInfo marker;
        marker.name = camera.name;
        marker.position = lark::Vec2(camera.latitude, camera.longitude);
        marker.cameraId = camera.cameraId;
        markers.push_back(marker);
    }
    if (XMapView* map = XMapView::create(markers)) {
        // A pin clicked in the frame in which another press left the screen opens nothing.
        map->setSelectCallback([this](int marker) {
            if (XScreens::isShowing(this)) {
                onMarkerSelected(marker);
            }
        });
        // The map is the full width wide and int(0.75 × width) tall. It sits at _listTop and
        // reaches up to the title bar.
        map->setContentSize(lark::Size(size.width, float(int(size.width * 0.75f))));
        map->setPosition(lark::Vec2(0, float(_listTop)));
        addChild(map, 1024);
    }

    float stripHeight = 0;
    if (lark::Sprite* strip = lark::Sprite::create("back.png")) {
        const float width = strip->getContentSize().width;
        if (width > 0) {
            // The strip is scaled uniformly to the layer's width, so its height grows with it;
            // that height is measured below.
            strip->setScale(size.width / width);
        }
        strip->setAnchorPoint(lark::Vec2(0.5f, 1));
        strip->setPosition(lark::Vec2(size.width * 0.5f, float(_listTop)));
        addChild(strip);
        // The height stays 0 when the picture is missing, so the list then reaches up to _listTop.
        stripHeight = strip->getContentSize().height * strip->getScaleY();
    } else {
        lark::log("XRootLayer: missing picture back.png");
    }

    _listView = XScrollView::create();
    // The list fills from the status bar up to the strip's lower edge. For example, a _listTop of
    // 584, a strip 60 tall and a status bar of 40 give 584 − 60 − 40 = 484.
    _listView->setContentSize(lark::Size(size.width, _listTop - stripHeight - statusBar));
    _listView->setPosition(lark::Vec2(0, statusBar));
    addChild(_listView);
    _placeView = PlaceInfoView::create();
    _placeView->setData(cameras);
    _listView->setContainer(_placeView);
    if (!_qualityAnswered) {
        // If the reply comes before the quality answer, the rows cannot be pressed yet.
        _listView->setContentActivity(false);
    }

    // The selector and the search box are both centered on the strip's middle height.
    const float stripMiddle = _listTop - stripHeight * 0.5f;
    _regionSelector = XMenuSprite::create(
        "qu.png", "qu.png", "qu.png", [this](XMenuNode* item, XTouchType type) { onRegionItem(item, type); });
    _regionSelector->setAnchorPoint(lark::Vec2(0, 0.5f));
    _regionSelector->setPosition(lark::Vec2(10, stripMiddle));
    getMenu()->addChild(_regionSelector);

    _searchBox = XEditBox::create(text("输入路段名称"), "search.png", "", "Arial",
                                  lark::Color4B(159, 160, 160, 255), 28);
    _searchBox->setDisplayMode(XEditBox::kDisplayText);
    _searchBox->setInputMode(XEditBox::kInputAny);
    _searchBox->setAnchorPoint(lark::Vec2(1, 0.5f));
    _searchBox->setPosition(lark::Vec2(size.width - 20, stripMiddle));
    _searchBox->setDelegate(this);
    addChild(_searchBox);

    XMenuSprite* icon = XMenuSprite::create("11sousuo.png", "", "", [](XMenuNode*, XTouchType) {});
    icon->setAnchorPoint(lark::Vec2(1, 0.5f));
    icon->setPosition(lark::Vec2(_searchBox->getPositionX() - 10, stripMiddle));
    getMenu()->addChild(icon);
    // The text keeps off the box's rounded left end and stops before the icon.
    const float iconLeft = icon->getPositionX() - icon->getContentSize().width * icon->getScaleX();
    _searchBox->setTextInsets(kSearchTextInset, _searchBox->getPositionX() - iconLeft);

    _regionLabel = lark::Label::createWithSystemFont(_regions.front(), "Arial", 35);
    _regionLabel->setColor(lark::Color3B(89, 87, 87));
    _regionLabel->setAnchorPoint(lark::Vec2(0, 0.5f));
    // The label sits inside the selector, 10 points from its left edge and at half its height.
    _regionLabel->setPosition(lark::Vec2(10, _regionSelector->getContentSize().height * 0.5f));
    _regionSelector->addChild(_regionLabel);
}

void XRootLayer::onRegionItem(XMenuNode* item, XTouchType type) {
    if (type != XTouchType::ReleasedInside || !_listView || !XScreens::isShowing(this)) {
        return;
    }
    // The list is switched off while the picker stands. Each way out switches it back on: this
    // creation failing, a row chosen, or the picker closing.
    _listView->setContentActivity(false);
    SelectPlaceInfoView* picker = SelectPlaceInfoView::create();
    if (!picker) {
        _listView->setContentActivity(true);
        return;
    }
    picker->selectCallback = [this](int tag) { onRegionChosen(tag); };
    picker->closeCallback = [this] { onRegionPickerClosed(); };
    const lark::Vec2 at = _regionSelector->getPosition();
    const float height = _regionSelector->getContentSize().height;
    const float scaleY = _regionSelector->getScaleY();
    const float statusBar = XMain::getInstance()->getStatusBarHeight();
    // From the selector's lower edge down to the bottom of the visible screen.
    const float top = at.y - height * scaleY * 0.5f;
    picker->setIgnoreAnchorPointForPosition(false);
    // The picker reaches from its top down to the status bar, truncated to whole points. For
    // example, a top of 554.5 and a status bar of 40 give 514.
    picker->setContentSize(lark::Size(SelectPlaceInfoView::kWidth, float(int(top - statusBar))));
    picker->setAnchorPoint(lark::Vec2(0, 1));
    picker->setPosition(lark::Vec2(at.x, top));
    addChild(picker, 10);
    // The data is set after the picker is added and sized, so its scroll view takes the size given
    // above.
    picker->setData(_regions);
}

void XRootLayer::onRegionPickerClosed() {
    if (_listView) {
        _listView->setContentActivity(true);
    }
}

void XRootLayer::onRegionChosen(int rowTag) {
    if (_listView) {
        _listView->setContentActivity(true);
    }
    const int count = int(_regions.size());
    if (rowTag < 0 || rowTag > count - 1) {
        return;
    }
    // The picker tags its rows from the bottom, with 0 for the last region, so the tag is
    // reversed. With 4 regions, tag 3 becomes index 0 (all regions) and tag 0 becomes index 3.
    const int index = count - 1 - rowTag;
    const std::string& region = _regions[index];
    if (_regionLabel) {
        _regionLabel->setString(region);
    }
    _regionCameras.clear();
    for (const FileInfo& camera : _cameras) {
        // Index 0 keeps every camera.
        if (index == 0 || camera.region == region) {
            _regionCameras.push_back(camera);
        }
    }
    // The whole region is shown, and searchByName narrows from this list on the next change of
    // text.
    showList(_regionCameras);
}

void XRootLayer::onTextChanged(XEditBox* box) {
    searchByName(box->getText());
}

void XRootLayer::searchByName(const std::string& name) {
    std::vector<FileInfo> found;
    for (const FileInfo& camera : _regionCameras) {
        // An empty name matches every camera. The test is a byte substring search, so it is
        // case-sensitive.
        if (camera.name.find(name) != std::string::npos) {
            found.push_back(camera);
        }
    }
    showList(found);
}

void XRootLayer::showList(const std::vector<FileInfo>& cameras) {
    if (!_placeView) {
        return;
    }
    _placeView->setData(cameras);
    // A new list opens on its top row, wherever the last one was scrolled to.
    if (_listView) {
        _listView->scrollToTop();
    }
}

void XRootLayer::onMarkerSelected(int marker) {
    // The map was made with one marker per camera, in the list's order.
    if (marker < 1 || size_t(marker) > _cameras.size()) {
        return;
    }
    // The camera is looked up in the full list, not in the region or search result, because the
    // map holds a marker for every camera.
    const FileInfo camera = _cameras[size_t(marker) - 1];
    CameraOpener::open(camera);
}
