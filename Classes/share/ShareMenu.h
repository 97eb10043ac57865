#pragma once

#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Vec2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lark {
class __Dictionary;
class EventListenerKeyboard;
class LKEAGLView;
class LKOverlayView;
} // namespace lark

/// The sharing component's share menu: a window-level overlay that dims the
/// screen and lists the connected networks and "取消" at the bottom, in the
/// application's font. In landscape the menu turns with the screen (a quarter
/// turn clockwise, as the video does) and its bottom is the turned screen's
/// bottom. Rows are kRowHeight high, less when the screen is too low for
/// them all. Choosing
/// a network delivers the content to the share outbox; the outcome is
/// reported once, on the main thread, as 1 success, 2 failure or 3 cancelled
/// with the network's platform type (0 for a cancel). The menu keeps every
/// touch while it is shown, and the back key too: its release closes the menu
/// as the cancel row does, and neither its press nor its release reaches
/// anything else. Main thread only.
class ShareMenu : public lark::Ref {
public:
    static constexpr int kSuccess = 1;
    static constexpr int kFailure = 2;
    static constexpr int kCancelled = 3;
    /// In points.
    static constexpr float kRowHeight = 50;
    static constexpr float kCancelGap = 8;
    static constexpr float kFontSize = 18;
    /// The dimmed band kept above the rows, at the least.
    static constexpr float kTopMargin = 20;
    static constexpr const char* kCancelText = "取消";

    struct Network {
        int platform = 0;
        std::string name;
    };
    using ResultCallback = std::function<void(int state, int platform)>;

    /// Shows a menu for the content over the key window. The anchor and the
    /// arrow direction place a pop-over on large screens; the phone sheet does
    /// not use them. Null, with the failure reported, when there is no window.
    static ShareMenu* show(lark::__Dictionary* content, const std::vector<Network>& networks,
                           const lark::Vec2& anchor, int arrowDirection, const ResultCallback& callback);
    /// The menu on screen, or null.
    static ShareMenu* getShownMenu();

    ~ShareMenu() override;

    /// Delivers to the network of the row (0 is the first network).
    void chooseNetwork(size_t row);
    void cancel();
    /// Turns the menu with the screen: landscape lays the rows out along the
    /// screen's height, read with the head turned right.
    void setLandscape(bool landscape);
    bool isLandscape() const { return _landscape; }

    const std::vector<Network>& getNetworks() const { return _networks; }
    lark::__Dictionary* getContent() const { return _content; }
    lark::LKOverlayView* getOverlay() const { return _overlay; }
    /// A network row's rectangle in screen points (origin top left); the
    /// row after the last network is the cancel row.
    lark::Rect rowFrame(size_t row) const;
    /// The same row in the menu's own picture (turned with it in landscape).
    lark::Rect sheetRowFrame(size_t row) const;
    /// The height of every row, in points.
    float rowHeight() const;
    const lark::Vec2& getAnchor() const { return _anchor; }
    int getArrowDirection() const { return _arrowDirection; }

private:
    ShareMenu() = default;
    bool present(lark::LKEAGLView* host);
    bool drawPicture();
    /// The menu's own size: the screen's, its sides swapped in landscape.
    lark::Size sheetSize() const;
    /// The row under a point: a network row, networks.size() for cancel, -1 for none.
    int rowAt(const lark::Vec2& location) const;
    /// Takes the menu off the screen and reports on the next main-thread pass.
    void finish(int state, int platform, bool deliver);
    /// Takes the back key ahead of every screen while the menu is shown.
    void listenForBackKey();
    void stopListeningForBackKey();

    lark::__Dictionary* _content = nullptr;
    std::vector<Network> _networks;
    lark::Vec2 _anchor;
    int _arrowDirection = 0;
    ResultCallback _callback;
    lark::LKOverlayView* _overlay = nullptr;
    lark::LKEAGLView* _host = nullptr;
    lark::EventListenerKeyboard* _backKeyListener = nullptr;
    lark::Rect _bounds;
    bool _landscape = false;
    int _pressedRow = -1;
    /// When the press on a row, and the back key's press, were given
    /// (lark::SeenChanges::inputMark).
    uint32_t _pressGiven = 0;
    bool _backKeyDown = false;
    uint32_t _backKeyGiven = 0;
    bool _finished = false;
};
