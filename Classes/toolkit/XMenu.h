#pragma once

#include "toolkit/XMenuPressState.h"

#include "core/TouchPress.h"
#include "scene/Layer.h"

#include <cstdint>

class XMenuNode;

namespace lark {
class EventListenerTouchOneByOne;
} // namespace lark

/// Routes each single touch to the topmost enabled, visible XMenuNode child
/// under it. The menu covers its parent's rectangle; its listener does not
/// swallow, so a claimed touch still reaches the listeners behind it.
///
/// One press at a time, followed through the touch that began it: a touch
/// that begins on another item takes the menu over, and the press it held
/// ends as left or cancelled. A press whose item one of its own reports
/// disables, hides or takes out of the menu ends there as a cancel: its
/// pressed look ends and it clicks nothing. The release keeps its phase 2
/// whatever changed since the last report (another listener of the touch
/// may hear its end first and disable or hide the item), unless the item
/// was taken out of the menu or the press cancelled. A press during which
/// what the user sees changed (XScreens), or one given before it showed,
/// ends at its release as one that left its item: it clicks nothing.
class XMenu : public lark::Layer, public XMenuPressState {
public:
    /// The priority is kept but not used for dispatch (scene-graph order is).
    static XMenu* create(int priority = -1024);

    ~XMenu() override;

    virtual bool initWithPriority(int priority);

    void onEnter() override;
    void onExit() override;

    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;
    void onTouchMoved(lark::Touch* touch, lark::Event* event) override;
    void onTouchEnded(lark::Touch* touch, lark::Event* event) override;
    void onTouchCancelled(lark::Touch* touch, lark::Event* event) override;

    /// Disabling also clears the selected flag of every item and ends a
    /// press in progress as cancelPress does.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    /// When the input that began the current (or last) press was given
    /// (XScreens::inputMark): an item's handler that knows of changes of its
    /// own part of the screen asks them since then.
    uint32_t getPressGiven() const { return _pressGiven; }

    /// Ends the current press (a touch still down on an item) as the drag
    /// of a list does: the item's pressed look ends at once, later moves of
    /// the touch press no item, and its release or cancel reports nothing.
    /// No press, nothing.
    void cancelPress();
    /// Answers the cancelled mark and clears it.
    bool takeCancelled() override;

    /// The topmost enabled, visible item child under the touch; null when
    /// none, and where a scroll view around the menu clips it away.
    XMenuNode* itemForTouch(lark::Touch* touch);
    /// The item of the current press, when it is still a child.
    XMenuNode* getSelectedItem() const;
    int getPriority() const { return _priority; }

private:
    /// Whether the item may go on being pressed: a visible, enabled child of
    /// this running, enabled menu, under visible ancestors.
    bool canPress(XMenuNode* item) const;
    /// Whether the press `press` is still going on, uncancelled, after a
    /// report: the callback may have closed, disabled or cancelled the menu,
    /// or a nested touch may have begun another press.
    bool pressGoesOn(lark::TouchPress::Token press) const;
    /// After a report on the pressed item: when the report took the item out
    /// of reach (removed, disabled, hidden), the press ends there.
    void checkPressedItem(lark::TouchPress::Token press);
    /// Ends the press: the item's pressed look ends. With `report`, an item
    /// still in this running menu reports it as left or cancelled (unless a
    /// scroll cancelled the press); an item taken out of the menu reports
    /// nothing.
    void endPress(bool report);
    void setSelectedItem(XMenuNode* item);
    /// Runs a touch handler's body for `touch`. A body left by an exception
    /// ends its touch's press quietly (the pressed look ends, nothing is
    /// reported) and the exception goes on; the end calls the item's look
    /// hook, so it runs in a catch, never from the scope guard.
    template <class Body> auto handle(lark::Touch* touch, Body body);
    bool beginPress(lark::Touch* touch, XMenuNode* item);
    void movePress(lark::Touch* touch);

    XMenuNode* _selectedItem = nullptr; // retained while set (the current press)
    lark::EventListenerTouchOneByOne* _menuListener = nullptr;
    lark::TouchPress _press; // a touch claimed on an item is down
    int _priority = 0;
    bool _enabled = true;
    bool _cancelled = false;
    bool _listenerMade = false;
    /// When the input that began the current press was given (XScreens::inputMark).
    uint32_t _pressGiven = 0;
};
