#pragma once

#include "toolkit/XLayer.h"

#include "core/LifeToken.h"

#include <functional>

namespace lark {
class EventListenerTouchOneByOne;
} // namespace lark

/// The base of the modal dialogs: covers the window, dims what lies below,
/// swallows every touch and ignores the back key. XPushDialog::create puts
/// it on the running scene at local z 1024 at the scheduler's next update;
/// from the asking on, XScreens counts the screen below as covered (what
/// acts for it does nothing, and the native map there is dimmed and takes no
/// touch), and the dialog's coming and going are changes of what the user
/// sees.
///
/// The close callback runs once, when the dialog goes for good: as it
/// leaves the stage with its cleanup (taken off, its scene torn down), when
/// the scheduler's next update finds it with no running scene to go on, or
/// when the update after its initialiser finds it neither queued by create
/// nor on a parent (made and let go of unshown; it is held until then).
/// It runs while the dialog is whole and held, and a throw from it goes on
/// to whoever made the dialog go; the destructor calls out to nobody. A
/// dialog taken off without cleanup is kept by whoever took it: it closes
/// when it leaves for good.
class XPushDialog : public XLayer {
public:
    static constexpr int kDialogZOrder = 1024;

    /// Queues the insertion of the (autoreleased) dialog into the running
    /// scene and answers it at once; null is refused.
    static XPushDialog* create(XPushDialog* dialog);

    ~XPushDialog() override;

    /// Window-sized, with the back key listened for (and ignored).
    virtual bool initWithCloseCallback(std::function<void()> onClose);

    void onEnter() override;
    void onExit() override;
    /// Leaving for good: the close callback runs.
    void cleanup() override;
    /// Claims every touch that reaches the dialog.
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;
    /// The back key does not close a dialog.
    void onKeyBack() override;

    /// Whether a dialog on stage lies over the node: one that is neither the
    /// node nor one of its ancestors. Widgets that listen for touches ahead of
    /// the scene graph ask this, so that nothing below a dialog reacts.
    static bool coversNode(const lark::Node* node);

protected:
    /// Calls the close callback once and forgets it, the dialog held across
    /// the call.
    void runCloseCallback();

private:
    /// Closes the dialog unless it is on a parent or on its way to the stage.
    void closeIfLetGo();

    std::function<void()> _onClose;
    bool _queuedToShow = false;
    /// Watched by the look after the initialiser: a dialog whose subclass's
    /// initialiser failed later is deleted, and the look finds nobody.
    lark::LifeToken _life;
    lark::EventListenerTouchOneByOne* _swallower = nullptr;
    bool _dimmed = false;
};
