#pragma once

#include "core/ChangeCount.h"
#include "scene/Layer.h"

class XMenu;

namespace lark {
class EventListenerKeyboard;
class LayerColor;
} // namespace lark

/// The base of the application's screens, panels and dialogs: a layer with
/// its own XMenu, the back key (when switched on), a build-once marker, a
/// switch for all menus of the subtree and an optional background colour.
///
/// Subclass contract: onEnter reads isUIBuilt() and exitMark() first, runs
/// XLayer::onEnter, then builds its children only when the value it read was
/// false and the entry still stands (entryStands). A child's entry may take
/// the layer off the stage inside XLayer::onEnter, and maybe put it back (an
/// entry of its own, which builds and sets up in full): the overtaken entry
/// sets up nothing. Likewise onExit tears down nothing once the layer is
/// running again after XLayer::onExit (a child's exit put it back).
class XLayer : public lark::Layer {
public:
    /// The custom event posted when a layer shown by a scroll view changes size.
    static constexpr const char* kSizeChangeEvent = "ScrollViewSizeChange";

    static XLayer* create();

    ~XLayer() override;

    /// The window's size, and the own menu at (0, 0), local z 1024.
    bool init() override;
    void onEnter() override;
    void onExit() override;
    /// Resizes the menu and the background too; posts the size event when a
    /// view size was given. An equal size changes nothing.
    void setContentSize(const lark::Size& size) override;
    /// With a view size, that size replaces the content size.
    lark::Rect getBoundingBox() const override;
    /// Keys are ignored on the way down.
    void onKeyPressed(lark::EventKeyboard::KeyCode keyCode, lark::Event* event) override;
    /// The back key (code 6) calls onKeyBack while the key is switched on and
    /// the layer's screen may go back (XScreens::mayGoBack), unchanged since
    /// the key went down (XScreens::backKeyStands).
    void onKeyReleased(lark::EventKeyboard::KeyCode keyCode, lark::Event* event) override;

    /// Enables or disables the own menu and those of every nested XLayer.
    virtual void setActivity(bool enabled);
    /// Default: pops the running scene (XScreens::pop).
    virtual void onKeyBack();

    XMenu* getMenu() const { return _menu; }
    bool isUIBuilt() const { return _uiBuilt; }
    /// Cancels the press of the own menu and of every nested XLayer's menu.
    void cancelMenuPress();
    /// One full-size background layer at local z -1024, recoloured when set again.
    void setBackgroundColor(const lark::Color3B& colour);
    lark::LayerColor* getBackground() const { return _background; }
    /// Given by the scroll view showing this layer: the bounding box takes
    /// it, and size changes are posted from then on.
    void setViewSize(const lark::Size& size);
    const lark::Size& getViewSize() const { return _viewSize; }
    /// While off (the default) no keyboard listener is made and the back key
    /// is ignored. Change it before the layer enters.
    void setKeyboardOff(bool off) { _keyboardOff = off; }
    bool isKeyboardOff() const { return _keyboardOff; }

protected:
    /// Whether the own menu is still a child (a call out may take it away).
    bool ownsMenu() const;
    /// The layer's exits so far: a mark taken before a call out tells after
    /// it whether the layer left the stage meanwhile (and maybe came back).
    lark::ChangeCount::Mark exitMark() const { return _exits.mark(); }
    bool leftSince(lark::ChangeCount::Mark mark) const { return _exits.changedSince(mark); }
    /// For an onEnter that took `mark` before its base's: whether the entry
    /// still stands, the layer running and not left since.
    bool entryStands(lark::ChangeCount::Mark mark) const { return isRunning() && !leftSince(mark); }

    /// Held: a call out may take it out of the layer, which then passes it over.
    XMenu* _menu = nullptr;
    bool _uiBuilt = false;
    lark::EventListenerKeyboard* _backKeyListener = nullptr;
    bool _keyboardOff = true;
    lark::LayerColor* _background = nullptr; // a child
    lark::Size _viewSize = lark::Size(-1, -1);
    bool _notifySizeChange = false;
    /// Counts the layer's exits (onExit calls).
    lark::ChangeCount _exits;
};
