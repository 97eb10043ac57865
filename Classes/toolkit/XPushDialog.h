#pragma once

#include "toolkit/XLayer.h"

#include <functional>

namespace lark {
class EventListenerTouchOneByOne;
} // namespace lark

/// The base of the modal dialogs: covers the window, dims what lies below,
/// swallows every touch and ignores the back key. XPushDialog::create puts
/// it on the running scene at local z 1024 at the scheduler's next update.
class XPushDialog : public XLayer {
public:
    static constexpr int kDialogZOrder = 1024;

    /// Queues the insertion of the (autoreleased) dialog into the running
    /// scene and answers it at once; null is refused.
    static XPushDialog* create(XPushDialog* dialog);

    /// Calls the close callback when one is still set.
    ~XPushDialog() override;

    /// Window-sized, with the back key listened for (and ignored).
    virtual bool initWithCloseCallback(std::function<void()> onClose);

    void onEnter() override;
    void onExit() override;
    /// Claims every touch that reaches the dialog.
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;
    /// The back key does not close a dialog.
    void onKeyBack() override;

    /// Whether a dialog on stage lies over the node: one that is neither the
    /// node nor one of its ancestors. Widgets that listen for touches ahead of
    /// the scene graph ask this, so that nothing below a dialog reacts.
    static bool coversNode(const lark::Node* node);

protected:
    /// Calls the close callback once and forgets it. A subclass whose close
    /// callback reads its own members calls this from its own destructor.
    void runCloseCallback();

private:
    std::function<void()> _onClose;
    lark::EventListenerTouchOneByOne* _swallower = nullptr;
    bool _dimmed = false;
};
