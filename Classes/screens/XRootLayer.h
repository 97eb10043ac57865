#pragma once

#include "data/FileInfo.h"
#include "net/XHttpMsgDelegate.h"
#include "toolkit/XEditBoxDelegate.h"
#include "toolkit/XLayer.h"
#include "toolkit/XTouchType.h"

#include "core/LifeToken.h"

#include <string>
#include <vector>

class PlaceInfoView;
class XMenuNode;
class XScrollView;

namespace lark {
class Label;
class Scene;
} // namespace lark

/// The main screen: the title bar, the map of the cameras, a strip with the
/// region selector and the search box, and the scrolling camera list. It asks
/// for the camera list on its first entry and builds everything below the
/// title bar from the reply; it asks once for the video quality and, on the
/// back key, whether to quit.
class XRootLayer : public XLayer, public XEditBoxDelegate, public XHttpMsgDelegate {
public:
    static constexpr const char* kAllRegions = "全部";
    /// The search text's distance from the search box's left edge, clear of its rounded end.
    static constexpr float kSearchTextInset = 24;
    /// Posted (a custom event, no data) once the camera list's reply has been
    /// read: after the screen was built from it, or after the line that says
    /// why it could not be read.
    static constexpr const char* kCameraListReadEvent = "XRootLayer.cameraListRead";
    /// The most cameras the screen takes from a list: each costs a row, a pin
    /// and copies of its record (some kilobytes), and a list longer than any
    /// city's would take the program's memory. The rest are left out, said
    /// in a line.
    static constexpr size_t kMostCameras = 20000;

    static XRootLayer* create();
    static lark::Scene* createScene();

    /// The camera records of a camera-list reply ("rel", in order); false
    /// (and no records) when the text is not a JSON object. Members of the
    /// wrong kind read as missing.
    static bool parseCameraList(const std::string& text, std::vector<FileInfo>& cameras);
    /// The same, with why the text is not a camera list when it is not, in
    /// the JSON reader's words ("the reply is not JSON: Invalid value (at
    /// byte 0)"). An object of another shape is taken, with what is wrong
    /// with it in `why`: no "rel" list (no records), or items of "rel" that
    /// are not objects (read as records of defaults); `why` is empty for a
    /// camera list.
    static bool parseCameraList(const std::string& text, std::vector<FileInfo>& cameras, std::string& why);

    void onEnter() override;
    void onExit() override;
    void onKeyBack() override;
    void onHttpMsg(const std::string& text, const std::string& tag) override;
    /// The camera list could not be fetched: said with its address and why.
    void onHttpFailure(const std::string& why, const std::string& tag) override;
    /// Posts kCameraListReadEvent.
    static void postCameraListRead();
    void onTextChanged(XEditBox* box) override;

    /// Builds the map, the strip, the list, the selector and the search box.
    void setData(const std::vector<FileInfo>& cameras);
    void onRegionItem(XMenuNode* item, XTouchType type);
    void onRegionChosen(int rowTag);
    void onRegionPickerClosed();
    void searchByName(const std::string& text);
    /// Opens the video screen of the camera of the map's marker `marker` (1
    /// for the first camera of the list); nothing for a number no marker has.
    /// A pin of the map calls it only while this screen is showing
    /// (XScreens::isShowing).
    void onMarkerSelected(int marker);
    void showQualityDialog(float);
    void onQualityChosen(bool high);
    void onExitAnswer(bool confirmed);

    const std::vector<FileInfo>& getCameras() const { return _cameras; }
    const std::vector<FileInfo>& getRegionCameras() const { return _regionCameras; }
    const std::vector<std::string>& getRegions() const { return _regions; }
    XScrollView* getListView() const { return _listView; }
    PlaceInfoView* getPlaceView() const { return _placeView; }
    lark::Label* getRegionLabel() const { return _regionLabel; }
    XEditBox* getSearchBox() const { return _searchBox; }
    XMenuNode* getRegionSelector() const { return _regionSelector; }
    int getListTop() const { return _listTop; }
    bool isDialogShowing() const { return _dialogShowing; }
    bool isQualityAnswered() const { return _qualityAnswered; }

private:
    /// Fills the list with the cameras and shows its top row.
    void showList(const std::vector<FileInfo>& cameras);

    std::vector<FileInfo> _cameras;
    std::vector<FileInfo> _regionCameras;
    XScrollView* _listView = nullptr;
    PlaceInfoView* _placeView = nullptr;
    lark::Label* _regionLabel = nullptr;
    int _listTop = 0;
    std::vector<std::string> _regions;
    bool _dialogShowing = false;
    bool _qualityAnswered = false;
    /// A dialog can outlive the screen (both leave with the scene, the screen
    /// first); its answer then finds this life over and calls nothing.
    lark::LifeToken _life;
    // Children, kept for the handlers.
    XMenuNode* _regionSelector = nullptr;
    XEditBox* _searchBox = nullptr;
};
