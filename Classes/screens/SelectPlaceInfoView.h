#pragma once

#include "toolkit/XLayer.h"
#include "toolkit/XTouchType.h"

#include <functional>
#include <string>
#include <vector>

class XMenuNode;
class XScrollView;

namespace lark {
class EventListenerTouchOneByOne;
}

/// The pop-up list of regions under the main screen's region selector: one
/// 254 × 60 row per region, the first region on top, in a scroll view of the
/// picker's size. Releasing a row reports its tag (the rows are tagged from
/// the bottom, 0 for the last region) and closes the picker, unless the
/// report already closed or moved it; a touch outside
/// it closes it too and goes no further.
class SelectPlaceInfoView : public XLayer {
public:
    static constexpr float kWidth = 254;

    static SelectPlaceInfoView* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;

    /// Replaces the rows; always true.
    bool setData(const std::vector<std::string>& regions);

    /// Set by the creator before the picker is added: the chosen row's tag,
    /// and the picker leaving the scene graph (whatever the reason).
    std::function<void(int)> selectCallback;
    std::function<void()> closeCallback;

    XScrollView* getScrollView() const { return _scrollView; }

private:
    void onRow(XMenuNode* item, XTouchType type);

    lark::Vec2 _nextRow;
    XScrollView* _scrollView = nullptr; // a child
    lark::EventListenerTouchOneByOne* _touchListener = nullptr;
};
