#pragma once

#include "core/ChangeCount.h"
#include "core/LifeToken.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Vec2.h"
#include "platform/HtmlPage.h"
#include "platform/WebPageLineCache.h"
#include "platform/WebPagePainter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lark {

class LKEAGLView;
class LKOverlayView;

namespace network {
class HttpResponse;
}

/// The platform's web view: a page view that lies over the GL view as an
/// overlay. It fetches pages through the engine's HTTP client (off the main
/// thread), reads them with the page reader and draws their title, text and
/// links; a click on a link follows it. Scripts are never run.
///
/// Before every navigation (a load, a followed link, a redirect, back,
/// forward, reload) the delegate is asked whether it may start. A navigation
/// goes no further when, while the delegate was asked, another one started,
/// the load was stopped, or the delegate was cleared or replaced (the owner
/// letting go of the view clears it). Only http
/// and https pages are fetched; any other address is refused with a log line
/// and reported as a failed load.
///
/// A page longer than the view scrolls vertically: a drag moves it with the
/// finger, the mouse wheel by kWheelStep a notch, always within the page
/// (from its top to where its end meets the view's bottom). A touch that
/// never moves farther than kClickSlop from where it began is a tap, which
/// follows the link under it; any other touch is a drag.
///
/// The page is laid out when it or the view's size changes, and painted by
/// the overlay's paint handler, once in a frame at most: input, a resize or
/// a new page only mark what needs paint. A scroll moves what the overlay
/// shows and paints only the band that comes into view, from lines drawn
/// once and kept while they may show again.
class LKWebPageView : public Ref {
public:
    enum class NavigationType : int {
        LinkClicked = 0,
        FormSubmitted = 1,
        BackForward = 2,
        Reload = 3,
        FormResubmitted = 4,
        Other = 5
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        /// Whether the navigation to `url` may start.
        virtual bool shouldStartLoad(LKWebPageView* view, const std::string& url, NavigationType type) = 0;
        virtual void didFinishLoad(LKWebPageView* view) = 0;
        /// `failingURL` is empty when the failure has no address.
        virtual void didFailLoad(LKWebPageView* view, const std::string& failingURL,
                                 const std::string& reason) = 0;
    };

    /// The most redirects followed for one navigation. A load whose request
    /// goes unanswered (the HTTP client was destroyed before performing it)
    /// is asked again once.
    static constexpr int kMaxRedirects = 16;
    /// The most pages kept for going back and forward; the oldest go first.
    static constexpr size_t kMaxHistory = 64;
    /// How far a touch may move and still be a click, in points.
    static constexpr float kClickSlop = 10.0f;
    /// How far one notch of the mouse wheel scrolls the page, in points.
    static constexpr float kWheelStep = 40.0f;

    /// A new autoreleased page view: zero frame, shown, no page.
    static LKWebPageView* create();
    /// Cancels what is loading and takes the view off its platform view.
    ~LKWebPageView() override;

    void setDelegate(Delegate* delegate) { _delegate = delegate; }
    Delegate* getDelegate() const { return _delegate; }

    /// Puts the page over the platform view, above the views already there.
    void addToView(LKEAGLView* view);
    /// The platform view the page is on, or null.
    LKEAGLView* superview() const;
    void removeFromSuperview();

    /// The page's place in screen points (origin top left).
    void setFrame(const Rect& frame);
    const Rect& getFrame() const { return _frame; }
    void setHidden(bool hidden);
    bool isHidden() const;
    void setScalesPageToFit(bool scales);
    bool scalesPageToFit() const { return _scalesPageToFit; }

    /// Navigations. A text that is not a URL loads nothing.
    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return _historyIndex > 0; }
    bool canGoForward() const { return _historyIndex + 1 < static_cast<int>(_history.size()); }
    bool isLoading() const { return _loading; }
    /// There is no script engine: the text is logged and nothing runs.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    /// The address of the page shown (after redirects), empty before the first.
    const std::string& currentURL() const { return _currentURL; }
    const HtmlPage& page() const { return _page; }
    /// The links that show, in points relative to the frame's top-left corner.
    const std::vector<WebPagePainter::LinkArea>& links() const { return _links; }
    LKOverlayView* overlay() const { return _overlay; }

    /// A click at a point of the screen (in points), given as the input being
    /// handled: follows the link there, unless what the user sees changed
    /// since the click was given (a navigation begun, a page come, a screen
    /// or an overlay come or gone: see SeenChanges), so that the clicks of a
    /// double click, or several handled in one frame, follow one link. False
    /// when there is no link.
    bool clickAt(const Vec2& screenPoint);

    /// How far the page is scrolled: its top lies this many points above the
    /// view's top. A new page starts at 0.
    float scrollOffset() const { return _scrollOffset; }
    /// Scrolls the page, the offset held to [0, maxScrollOffset()].
    void setScrollOffset(float offset);
    /// The page's height in points; 0 without a page.
    float contentHeight() const;
    /// The page's height less the view's; 0 for a page that fits.
    float maxScrollOffset() const;

private:
    enum class HistoryMode { Push, Stay, Move };
    struct HistoryEntry {
        std::string url;
        bool hasContent = false; ///< HTML text or data loaded with a base URL
        std::string content;
        std::string mimeType;
    };

    LKWebPageView();
    bool begin(const std::string& url, NavigationType type);
    void navigate(const std::string& url, NavigationType type, HistoryMode mode, int targetIndex);
    void startNavigation(const std::string& url, NavigationType type, HistoryMode mode, int targetIndex);
    void showContent(const HistoryEntry& entry, NavigationType type, HistoryMode mode, int targetIndex);
    void fetch(const std::string& url);
    void onResponse(network::HttpResponse* response, ChangeCount::Mark generation);
    void handleResponse(network::HttpResponse* response);
    /// A request went unanswered: asked again once, then a failure.
    void onDropped(ChangeCount::Mark generation);
    void commit(const std::string& url, HtmlPage page, HistoryMode mode, const HistoryEntry* content);
    void fail(const std::string& url, const std::string& reason);
    /// Lays the page out for the view again and marks all of it for paint.
    void repaint();
    /// The links that show at the scroll offset.
    void updateLinks();
    /// A click given with the input mark `given` (a tap's, from its beginning).
    bool clickAt(const Vec2& screenPoint, uint32_t given);
    bool onTouch(int phase, const Vec2& location);
    bool handleTouch(int phase, const Vec2& location);

    Delegate* _delegate = nullptr;
    LKOverlayView* _overlay = nullptr;
    LKEAGLView* _superview = nullptr;
    uint32_t _superviewWindow = 0;
    Rect _frame;
    bool _scalesPageToFit = false;

    /// Over as the view goes: the answer of a request still out then finds nobody.
    LifeToken _life;
    /// Counts the navigations that passed their question: one started while
    /// another is asked for ends the one asked for.
    ChangeCount _navigations;
    /// Counts the loads stopped: an answer to a request of an earlier load is
    /// not this load's.
    ChangeCount _generation;
    bool _loading = false;
    std::string _fetchURL;
    HistoryMode _pendingMode = HistoryMode::Push;
    int _pendingIndex = 0;
    int _redirects = 0;
    bool _retriedDrop = false;

    std::vector<HistoryEntry> _history;
    int _historyIndex = -1;
    std::string _currentURL;
    HtmlPage _page;
    bool _hasPage = false;
    WebPagePainter::Layout _layout;
    /// The lines of the layout drawn so far, kept while they may show again.
    WebPageLineCache _lines;
    std::vector<WebPagePainter::LinkArea> _links;
    float _scrollOffset = 0;
    /// The page's row at the top of the overlay's picture as painted.
    int _windowTop = 0;

    bool _touchDown = false;
    /// When the touch down was given (SeenChanges::inputMark).
    uint32_t _touchGiven = 0;
    /// The touch went farther than a click may.
    bool _dragging = false;
    Vec2 _touchStart;
    float _scrollAtTouch = 0;
};

} // namespace lark
