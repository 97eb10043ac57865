#pragma once

namespace lark {
class LKEAGLView;
}

/// The window's view controller: its view is the engine's GL view. The
/// interface stays in portrait; the status bar, which the desktop does not
/// have (its height is a setting), would show in light content.
class RootViewController {
public:
    /// The portrait interface-orientation mask.
    static constexpr int kPortraitMask = 2;
    /// The light-content status-bar style.
    static constexpr int kLightContent = 1;

    RootViewController() = default;
    ~RootViewController();
    RootViewController(const RootViewController&) = delete;
    RootViewController& operator=(const RootViewController&) = delete;

    /// Holds the view (retained) until another replaces it.
    void setView(lark::LKEAGLView* view);
    lark::LKEAGLView* getView() const { return _view; }
    void setWantsFullScreenLayout(bool wants) { _wantsFullScreenLayout = wants; }
    bool wantsFullScreenLayout() const { return _wantsFullScreenLayout; }

    int supportedInterfaceOrientations() const { return kPortraitMask; }
    bool shouldAutorotate() const { return false; }
    /// Only the orientation the status bar has now (1 portrait ... 4).
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    int preferredStatusBarStyle() const { return kLightContent; }
    bool prefersStatusBarHidden() const { return false; }

private:
    lark::LKEAGLView* _view = nullptr;
    bool _wantsFullScreenLayout = true;
};
