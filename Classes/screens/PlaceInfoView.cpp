#include "screens/PlaceInfoView.h"

#include "screens/CameraOpener.h"
#include "screens/PlaceInfoLayer.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/Mat4.h"
#include "core/Vec3.h"

#include <algorithm>
#include <cmath>
#include <new>

PlaceInfoView* PlaceInfoView::create() {
    return lark::makeRef<PlaceInfoView>();
}

bool PlaceInfoView::init() {
    return XLayer::init();
}

void PlaceInfoView::onEnter() {
    XLayer::onEnter();
}

void PlaceInfoView::onExit() {
    XLayer::onExit();
}

bool PlaceInfoView::setData(const std::vector<FileInfo>& cameras) {
    // Other rows come under the pointer: a press begun on the old ones opens
    // nothing (the rest of the screen takes its presses as before).
    _rowsBuilt.note();
    XMenu* menu = getMenu();
    menu->removeAllChildren();
    _rows.clear();
    _cameras.clear();
    _nextRow = lark::Vec2(0, 0);
    _firstShown = 0;
    _lastShown = -1;

    const lark::Size size(getContentSize().width, float(kPitch * cameras.size()));
    setContentSize(size);
    menu->setContentSize(size);

    _rows.reserve(cameras.size());
    _cameras.reserve(cameras.size());
    for (const FileInfo& camera : cameras) {
        PlaceInfoLayer* row = PlaceInfoLayer::create(camera);
        if (!row) {
            continue;
        }
        XMenuLayer* item = XMenuLayer::create(
            row, nullptr, nullptr, [this](XMenuNode* node, XTouchType type) { onRow(node, type); });
        item->setPosition(lark::Vec2(item->getContentSize().width * 0.5f, _nextRow.y + 30));
        item->setTag(camera.cameraId);
        item->setVisible(false);
        menu->addChild(item);
        _rows.push_back(item);
        _nextRow.y += kPitch;
        _cameras.push_back(camera);
    }

    lark::EventCustom event("ScrollViewSizeChange");
    event.setUserData(this);
    lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    return true;
}

void PlaceInfoView::onRow(XMenuNode* item, XTouchType type) {
    // A row released in the frame in which another press left the screen
    // (a double click, a pin) opens nothing, and neither does one pressed
    // before the list was built again (a region chosen, a key typed).
    if (type != XTouchType::ReleasedInside || !XScreens::isShowing(this) ||
        !_rowsBuilt.unchangedSince(getMenu()->getPressGiven())) {
        return;
    }
    // The row's own camera: ids need not be unique, so the row is found
    // among the rows, not its tag among the ids.
    const auto row = std::find(_rows.begin(), _rows.end(), item);
    if (row != _rows.end()) {
        const FileInfo camera = _cameras[size_t(row - _rows.begin())];
        CameraOpener::open(camera);
    }
}

void PlaceInfoView::showVisibleRows(const lark::Mat4& parentTransform) {
    const int count = int(_rows.size());
    // The band of the view's own y that the screen shows: the window, and
    // within it the scroll view's window onto this container when it has one.
    // The transform is this visit's, so a row that scrolls in is drawn at once.
    const lark::Size win = lark::Director::getInstance()->getWinSize();
    const lark::Mat4 toNode = (parentTransform * getNodeToParentTransform()).getInversed();
    lark::Vec3 a;
    lark::Vec3 b;
    toNode.transformVector(0, 0, 0, 1, &a);
    toNode.transformVector(win.width, win.height, 0, 1, &b);
    float low = std::min(a.y, b.y);
    float high = std::max(a.y, b.y);
    const lark::Size view = getViewSize();
    if (view.height >= 0) {
        low = std::max(low, -getPositionY());
        high = std::min(high, -getPositionY() + view.height);
    }
    int first = std::max(0, int(std::floor((low - kRowHeight) / kPitch)) + 1);
    int last = std::min(count - 1, int(std::floor(high / kPitch)));
    if (!std::isfinite(low) || !std::isfinite(high) || high < low) {
        first = 0;
        last = -1;
    }
    if (first == _firstShown && last == _lastShown) {
        return;
    }
    for (int i = _firstShown; i <= _lastShown && i < count; ++i) {
        if (i < first || i > last) {
            _rows[i]->setVisible(false);
        }
    }
    for (int i = first; i <= last; ++i) {
        if (i < _firstShown || i > _lastShown) {
            _rows[i]->setVisible(true);
        }
    }
    _firstShown = first;
    _lastShown = last;
}

void PlaceInfoView::visit(lark::Renderer* renderer, const lark::Mat4& parentTransform, uint32_t parentFlags) {
    if (isVisible()) {
        showVisibleRows(parentTransform);
    }
    XLayer::visit(renderer, parentTransform, parentFlags);
}
