#pragma once

#include "toolkit/XMenuPressState.h"

#include "scene/Layer.h"

class XMenuNode;

namespace lark {
class EventListenerTouchOneByOne;
} // namespace lark

/// Routes each single touch to the topmost enabled, visible XMenuNode child
/// under it. The menu covers its parent's rectangle; its listener does not
/// swallow, so a claimed touch still reaches the listeners behind it.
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

    /// Disabling also clears the selected flag of every item.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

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
    /// The item of the current (or last) press, when it is still a child.
    XMenuNode* getSelectedItem() const;
    int getPriority() const { return _priority; }

private:
    XMenuNode* _selectedItem = nullptr; // a child, not retained
    lark::EventListenerTouchOneByOne* _menuListener = nullptr;
    int _priority = 0;
    bool _enabled = true;
    bool _cancelled = false;
    bool _pressing = false; // a touch claimed on an item is down
    bool _listenerMade = false;
};
