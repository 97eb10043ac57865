#pragma once

#include "data/FileInfo.h"
#include "toolkit/XLayer.h"
#include "toolkit/XTouchType.h"

#include "core/SeenChanges.h"

#include <vector>

class XMenuNode;

/// The content of the scrolling camera list: one PlaceInfoLayer row per
/// camera, stacked from the bottom up with a pitch of 63 points, so the last
/// camera is the top row; each row's tag is its camera id. Releasing a row
/// opens the camera the row shows while the list's screen is showing
/// (XScreens::isShowing), whatever other rows share its id. Only the rows
/// that lie in the visible part of the list are drawn (and can be hit); the
/// others are hidden until the list scrolls them in.
class PlaceInfoView : public XLayer {
public:
    static constexpr float kPitch = 63;
    static constexpr float kRowHeight = 60;

    static PlaceInfoView* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void visit(lark::Renderer* renderer, const lark::Mat4& parentTransform, uint32_t parentFlags) override;
    using lark::Node::visit;

    /// Replaces every row; posts "ScrollViewSizeChange" with this view.
    bool setData(const std::vector<FileInfo>& cameras);

    const std::vector<FileInfo>& getCameras() const { return _cameras; }
    /// The row items, bottom row first (children of the own menu).
    const std::vector<XMenuNode*>& getRows() const { return _rows; }

private:
    void onRow(XMenuNode* item, XTouchType type);
    /// Shows the rows inside the visible band of the list, hides the rest.
    void showVisibleRows(const lark::Mat4& parentTransform);

    std::vector<FileInfo> _cameras;
    lark::Vec2 _nextRow;
    std::vector<XMenuNode*> _rows;
    /// The rows' last building.
    lark::SeenChanges::Part _rowsBuilt;
    // The rows shown: [_firstShown, _lastShown], empty when first > last.
    int _firstShown = 0;
    int _lastShown = -1;
};
