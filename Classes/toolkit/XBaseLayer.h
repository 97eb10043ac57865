#pragma once

#include "toolkit/XLayer.h"
#include "toolkit/XTouchType.h"

#include <string>

class XMenuNode;

/// A screen with the application's page frame: a light grey page, the blue
/// title bar with the centred title, and a back arrow that leaves the screen.
class XBaseLayer : public XLayer {
public:
    static constexpr float kTitleBarHeight = 72;
    static constexpr float kTitleFontSize = 40;

    static XBaseLayer* create();

    /// Builds the frame on the first entry, from the visible size and origin.
    void onEnter() override;

    /// The back arrow: a release on it pops the scene while the screen may go
    /// back (XScreens::mayGoBack); a slide off it or a cancelled touch only
    /// ends its pressed look.
    virtual void onBackItem(XMenuNode* item, XTouchType type);

    /// Assign before the layer enters.
    void setTitle(const std::string& title) { _title = title; }
    const std::string& getTitle() const { return _title; }

    lark::Node* getTitleBar() const { return _titleBar; }
    XMenu* getBackMenu() const { return _backMenu; }

protected:
    std::string _title;
    lark::Node* _titleBar = nullptr; // a child
    XMenu* _backMenu = nullptr;      // a child
};
