#pragma once

#include "toolkit/XTouchType.h"

#include "scene/Layer.h"

#include <functional>

class XMenuPressState;

namespace lark {
class LayerColor;
} // namespace lark

/// A button in an XMenu: reports the phases of a touch to its callback and
/// shows a pressed look. Positioned by its centre.
class XMenuNode : public lark::Layer {
public:
    using Callback = std::function<void(XMenuNode*, XTouchType)>;

    /// The pressed looks without a pressed picture or node.
    static constexpr int kEffectScale = 2;
    static constexpr int kEffectOverlay = 1;
    static constexpr float kPressedScale = 1.1f;

    ~XMenuNode() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// A touch began on the item: phase 0.
    virtual void selected();
    /// The touch ended on the item: phase 2, unless the press was cancelled
    /// or the item unselected (its menu switched off) meanwhile.
    virtual void activate();
    /// The touch left the item or was cancelled: phase 3 (enabled items only).
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    virtual void setSelected(bool selected);

    /// The touch moved and is still on the item: phase 1.
    void moved();
    /// The press became something else (the list under it is dragged): the
    /// pressed look ends at once; nothing is reported (the release or cancel
    /// that follows reports nothing either).
    virtual void pressCancelled() {}

    void setCallback(const Callback& callback) { _callback = callback; }
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selectedFlag; }
    /// 0 and 2 grow the content to 1.1 while pressed, 1 dims it.
    void setTouchEffect(int effect) { _touchEffect = effect; }
    int getTouchEffect() const { return _touchEffect; }
    /// Shows or hides the dim overlay (made on the first entry).
    void setOverlayVisible(bool visible);
    lark::LayerColor* getOverlay() const { return _overlay; }

protected:
    /// The menu this item is in, or null.
    XMenuPressState* getMenu() const;
    /// Calls the callback with the phase when one is set; the item may be
    /// destroyed by the callback, so nothing of it is touched afterwards.
    void report(XTouchType type);
    bool hasCallback() const { return static_cast<bool>(_callback); }
    bool usesOverlayLook() const { return _touchEffect == kEffectOverlay; }

    lark::LayerColor* _overlay = nullptr;
    Callback _callback;
    bool _enabled = true;
    bool _selectedFlag = true;
    int _touchEffect = kEffectScale;
};
