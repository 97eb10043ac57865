#pragma once

#include "toolkit/XPushDialog.h"
#include "toolkit/XTouchType.h"

#include <functional>
#include <string>

class XMenuNode;

/// A question with two text buttons on the "kuangkuang.png" panel. The
/// answer (true for the first button) is reported at most once; a box that
/// goes unanswered reports false as it goes (XPushDialog's close).
class XMessageBox : public XPushDialog {
public:
    /// The panel's size when its picture is missing.
    static constexpr float kFallbackPanelWidth = 560;
    static constexpr float kFallbackPanelHeight = 240;

    /// Null when the initialiser fails; pass the result to XPushDialog::create.
    static XMessageBox* create(const std::string& message, const std::string& confirmText,
                               const std::string& cancelText, std::function<void(bool)> onResult);

    virtual bool initWithMessage(const std::string& message, const std::string& confirmText,
                                 const std::string& cancelText, std::function<void(bool)> onResult);

    void onConfirm(XMenuNode* item, XTouchType type);
    void onCancel(XMenuNode* item, XTouchType type);
    /// The close callback: a box that goes unanswered answers false.
    void onClose();

    XLayer* getPanel() const { return _panel; }
    XMenuNode* getConfirmItem() const { return _confirmItem; }
    XMenuNode* getCancelItem() const { return _cancelItem; }

private:
    XMenuNode* makeButton(const std::string& text, const lark::Size& size,
                          void (XMessageBox::*action)(XMenuNode*, XTouchType));
    /// Reports the answer once, then takes the box off the scene, unless the
    /// answer's callback already took it off, moved it or showed it again;
    /// also when the callback throws.
    void answer(bool value);
    /// Takes the answered box off the parent it had before the answer,
    /// unless it left the stage since `shown` (shown again there).
    void closeAfterAnswer(lark::Node* parent, lark::ChangeCount::Mark shown);

    std::function<void(bool)> _onResult;
    XLayer* _panel = nullptr;          // a child
    XMenuNode* _confirmItem = nullptr; // in the panel's menu
    XMenuNode* _cancelItem = nullptr;  // in the panel's menu
};
