#include "map/XMapView.h"

#include "map/MapViewInfo.h"
#include "map/XMapPointView.h"
#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/RetainGuard.h"

#include <new>

XMapView* XMapView::create(const std::vector<MapInfo>& markers) {
    return lark::makeRef(new (std::nothrow) XMapView(), [&](XMapView* view) { return view->init(markers); });
}

bool XMapView::init(const std::vector<MapInfo>& markers) {
    if (!XLayer::init()) {
        return false;
    }
    if (&markers != &_markers) {
        _markers = markers;
    }
    return true;
}

XMapView::~XMapView() {
    // The listener names the map: it does not outlive it, whatever became of
    // its exit.
    if (_selectListener) {
        getEventDispatcher()->removeEventListener(_selectListener);
    }
}

void XMapView::onEnter() {
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    // A native map stands for a map on the stage alone; an exit overtaken by
    // this entry kept its own.
    if (!entryStands(entry) || _shown) {
        return;
    }
    _shown = true;
    _registryId = addNativeMapView(getMapViewInfoList(), _markers);

    _selectListener =
        lark::EventListenerCustom::create(XMapPointView::kSelectEvent, [this](lark::EventCustom* event) {
            if (!_selectCallback || !event->getUserData()) {
                return;
            }
            // The callback may take the map away or set another callback:
            // the map is held and a copy runs.
            const lark::RetainGuard hold(this);
            const std::function<void(int)> callback = _selectCallback;
            callback(*static_cast<const int*>(event->getUserData()));
        });
    if (_selectListener) {
        lark::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(_selectListener, 1);
    }
}

void XMapView::onExit() {
    XLayer::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (isRunning() || !_shown) {
        return;
    }
    _shown = false;
    removeNativeMapView(getMapViewInfoList(), _registryId);
    if (_selectListener) {
        lark::Director::getInstance()->getEventDispatcher()->removeEventListener(_selectListener);
        _selectListener = nullptr;
    }
}

void XMapView::draw(lark::Renderer* renderer, const lark::Mat4& transform, uint32_t flags) {
    const lark::Size& size = getContentSize();
    const lark::Vec2 bottomLeft = convertToWorldSpace(lark::Vec2(0, 0));
    const lark::Vec2 topRight = convertToWorldSpace(lark::Vec2(size.width, size.height));
    setNativeMapViewFrame(getMapViewInfoList(), _registryId, bottomLeft, topRight);
    // The native map lies above the engine's picture: a dialog over this
    // screen dims it and keeps its touches itself.
    setNativeMapViewCovered(getMapViewInfoList(), _registryId, XScreens::isCovered(this));
}
