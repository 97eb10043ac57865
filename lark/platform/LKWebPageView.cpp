/*
 * Shows a web page in an overlay on a platform GL view. It either fetches an http or https page
 * itself, following redirects one hop at a time, or shows HTML or data it is given. It reads the
 * result into an HtmlPage, lays it out with WebPagePainter and paints it at the scroll offset. A
 * navigation goes through begin(), where the delegate may decline it, then fetch(), onResponse(),
 * handleResponse() and commit(), which updates the history and tells the delegate. _generation
 * ties each answer to the load that asked for it, and stopLoading() advances it so stale answers
 * are dropped. _navigations lets begin() see a navigation started while the delegate was being
 * asked. RetainGuard keeps the view alive across delegate calls.
 */
#include "platform/LKWebPageView.h"

#include "core/Director.h"
#include "core/DropNotice.h"
#include "core/HttpClient.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "core/SeenChanges.h"
#include "platform/HtmlPageReader.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <strings.h>

namespace lark {

namespace {

// The value of a header field in the response's header text, empty when absent.
std::string headerField(const std::vector<char>& headerText, const char* name) {
    // The header text is split into lines on '\n'; a trailing '\r' is trimmed from the value
    // further down.
    const std::string text(headerText.begin(), headerText.end());
    size_t start = 0;
    const size_t nameLength = std::char_traits<char>::length(name);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        // The name must be followed at once by ':' and is compared without case: "location: /a"
        // matches "Location", but in "Locations: /a" the ninth character is 's', so that line does
        // not.
        if (line.size() > nameLength && line[nameLength] == ':' &&
            strncasecmp(line.c_str(), name, nameLength) == 0) {
            // Leading blanks are skipped and trailing blanks and '\r' are cut: "Location:
            // /next\r" gives "/next". A value that is all blanks gives an empty string.
            const size_t value = line.find_first_not_of(" \t", nameLength + 1);
            if (value == std::string::npos) {
                return std::string();
            }
            const size_t valueEnd = line.find_last_not_of(" \t\r");
            return line.substr(value, valueEnd + 1 - value);
        }
        // The first matching line wins; later lines with the same name are not read.
        start = end + 1;
    }
    return std::string();
}

enum class ContentKind { Html, PlainText, Other };

ContentKind kindOf(const std::string& mimeType) {
    std::string type;
    // Parameters after ';' are dropped, blanks are removed and the rest is lowercased: "Text/HTML;
    // charset=utf-8" becomes "text/html".
    for (char c : mimeType) {
        if (c == ';') {
            break;
        }
        if (c != ' ' && c != '\t') {
            type.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // A response with no type at all is read as HTML.
    if (type.empty() || type == "text/html" || type == "application/xhtml+xml") {
        return ContentKind::Html;
    }
    // Any other text type, such as "text/plain" or "text/css", is shown as plain text.
    if (type.compare(0, 5, "text/") == 0) {
        return ContentKind::PlainText;
    }
    return ContentKind::Other;
}

HtmlPage readContent(const char* data, size_t size, const std::string& mimeType, const std::string& url) {
    switch (kindOf(mimeType)) {
    case ContentKind::Html:
        return HtmlPageReader::read(data, size);
    case ContentKind::PlainText:
        return HtmlPageReader::readPlainText(data, size);
    case ContentKind::Other:
        break;
    }
    log("WebView: %s is %s, which the page view does not show", shownInLog(url).c_str(),
        shownInLog(mimeType).c_str());
    // An empty page is still returned, and the callers commit it as the page shown.
    return HtmlPage();
}

} // namespace

LKWebPageView* LKWebPageView::create() {
    return makeRef(new (std::nothrow) LKWebPageView(), [](LKWebPageView*) { return true; });
}

LKWebPageView::LKWebPageView() {
    // The overlay is retained for the view's whole life and released in the destructor.
    _overlay = LKOverlayView::create();
    _overlay->retain();
    // The handlers capture the view as a raw pointer; the destructor clears all three before it
    // releases the overlay, so the overlay cannot call back into a destroyed view.
    _overlay->setTouchHandler([this](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2& location) {
        return onTouch(static_cast<int>(phase), location);
    });
    _overlay->setWheelHandler([this](LKOverlayView*, const Vec2&, const Vec2& notches) {
        // Turned away from the user, the wheel brings the page's top back.
        setScrollOffset(_scrollOffset - notches.y * kWheelStep);
        return true;
    });
    // The overlay's picture is the page at the scroll offset, painted in the
    // frame where it is needed.
    _overlay->setPaintHandler(
        [this](LKOverlayView*, const LKOverlayView::PaintArea& area, uint8_t* pixels, size_t stride) {
            // The painter also fills _lines, the cache whose byte limit repaint() sets.
            WebPagePainter::paintArea(_layout, _scrollOffset, area.x, area.y, area.width, area.height, pixels,
                                      stride, &_lines);
        });
}

LKWebPageView::~LKWebPageView() {
    // Ended first, so any response callback or drop notice still on its way sees the view as dead
    // and does nothing.
    _life.end();
    removeFromSuperview();
    _overlay->setTouchHandler(nullptr);
    _overlay->setWheelHandler(nullptr);
    _overlay->setPaintHandler(nullptr);
    _overlay->release();
}

void LKWebPageView::addToView(LKEAGLView* view) {
    // Adding to a null view, or to the view it is already on, changes nothing.
    if (!view || view == superview()) {
        return;
    }
    removeFromSuperview();
    view->addOverlay(_overlay);
    _superview = view;
    // The window ID is kept so that superview() can check that the platform view still exists.
    _superviewWindow = view->getWindowID();
}

LKEAGLView* LKWebPageView::superview() const {
    // The platform view may have gone away without telling its overlays.
    if (_superview && LKEAGLView::viewForWindowID(_superviewWindow) == _superview) {
        return _superview;
    }
    return nullptr;
}

void LKWebPageView::removeFromSuperview() {
    if (LKEAGLView* view = superview()) {
        view->removeOverlay(_overlay);
    }
    _superview = nullptr;
    _superviewWindow = 0;
}

void LKWebPageView::setFrame(const Rect& frame) {
    // Only a change of size lays the page out again; a move only moves the overlay.
    const bool resized = !frame.size.equals(_frame.size);
    _frame = frame;
    _overlay->setFrame(frame);
    if (resized) {
        repaint();
    }
}

void LKWebPageView::setHidden(bool hidden) {
    _overlay->setHidden(hidden);
}

bool LKWebPageView::isHidden() const {
    return _overlay->isHidden();
}

void LKWebPageView::setScalesPageToFit(bool scales) {
    if (scales != _scalesPageToFit) {
        _scalesPageToFit = scales;
        repaint();
    }
}

bool LKWebPageView::begin(const std::string& url, NavigationType type) {
    // The delegate and the navigation count are taken before asking, so a change made during
    // shouldStartLoad can be seen afterwards. With no delegate, every load is allowed.
    Delegate* const delegate = _delegate;
    if (!delegate) {
        return true;
    }
    const ChangeCount::Mark navigations = _navigations.mark();
    if (!delegate->shouldStartLoad(this, url, type)) {
        log("WebView: the load of %s was declined", shownInLog(url).c_str());
        return false;
    }
    // Asked, the delegate may have started another navigation, or let go of
    // the view (its owner clears the delegate as it goes) or handed it to
    // another delegate: this navigation then goes no further.
    if (_navigations.changedSince(navigations) || _delegate != delegate) {
        log("WebView: the load of %s was given up while it was asked for", shownInLog(url).c_str());
        return false;
    }
    return true;
}

void LKWebPageView::loadRequest(const std::string& url) {
    // Only the form of the address is checked here; whether it is http or https is checked after
    // the delegate has been asked, so the delegate sees every well-formed address.
    if (!WebAddress::isWellFormed(url)) {
        log("WebView: \"%s\" is not an address; nothing is loaded", shownInLog(url).c_str());
        return;
    }
    navigate(url, NavigationType::Other, HistoryMode::Push, 0);
}

void LKWebPageView::navigate(const std::string& url, NavigationType type, HistoryMode mode, int targetIndex) {
    // The delegate may let go of the view while it is asked.
    const RetainGuard hold(this);
    // The guard is taken here so that it spans the whole of startNavigation, including the
    // delegate calls in begin() and fail().
    startNavigation(url, type, mode, targetIndex);
}

void LKWebPageView::startNavigation(const std::string& url, NavigationType type, HistoryMode mode,
                                    int targetIndex) {
    if (!begin(url, type)) {
        return;
    }
    // Counted right after the delegate agrees, so that a begin() still waiting further up the
    // stack sees a newer navigation.
    _navigations.note();
    // The page the user sees is on its way out: a click given before now
    // (another of a double click's) was meant for it.
    SeenChanges::note();
    if (!WebAddress::isLoadable(url)) {
        log("WebView: %s refused: only http and https pages are loaded", shownInLog(url).c_str());
        fail(url, "unsupported URL");
        return;
    }
    // Advances the generation, so the previous fetch's answer or drop notice is ignored.
    stopLoading();
    _loading = true;
    // These are per navigation: one retry after a dropped request, and redirects counted from
    // zero. commit() reads _pendingMode and _pendingIndex when the page finally arrives.
    _retriedDrop = false;
    _pendingMode = mode;
    _pendingIndex = targetIndex;
    _redirects = 0;
    fetch(url);
}

void LKWebPageView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    HistoryEntry entry;
    entry.url = baseURL;
    // The entry keeps its content, so reload() and going back or forward show it again without
    // fetching.
    entry.hasContent = true;
    entry.content = html;
    entry.mimeType = "text/html";
    showContent(entry, NavigationType::Other, HistoryMode::Push, 0);
}

void LKWebPageView::loadData(const std::string& data, const std::string& mimeType,
                             const std::string& encoding, const std::string& baseURL) {
    HistoryEntry entry;
    entry.url = baseURL;
    entry.hasContent = true;
    entry.content = data;
    entry.mimeType = mimeType;
    // Any encoding other than UTF-8 is only logged; the bytes are still read as UTF-8.
    if (!encoding.empty() && strcasecmp(encoding.c_str(), "utf-8") != 0 &&
        strcasecmp(encoding.c_str(), "utf8") != 0) {
        log("WebView: text encoding %s is read as UTF-8", shownInLog(encoding).c_str());
    }
    showContent(entry, NavigationType::Other, HistoryMode::Push, 0);
}

void LKWebPageView::showContent(const HistoryEntry& entry, NavigationType type, HistoryMode mode,
                                int targetIndex) {
    // The delegate may let go of the view while it is asked.
    const RetainGuard hold(this);
    if (!begin(entry.url, type)) {
        return;
    }
    _navigations.note();
    // Cancels a fetch in progress; given content is committed at once, without waiting.
    stopLoading();
    _pendingIndex = targetIndex;
    // The entry is passed on so that the history entry commit() makes keeps the content.
    commit(entry.url, readContent(entry.content.data(), entry.content.size(), entry.mimeType, entry.url),
           mode, &entry);
}

void LKWebPageView::stopLoading() {
    if (_loading) {
        // The generation advances only when a load is running, so stopping twice is harmless.
        _generation.note();
        _loading = false;
    }
}

void LKWebPageView::reload() {
    if (_historyIndex < 0) {
        return;
    }
    // Copied, because showContent() and navigate() may change _history before they are done with
    // the entry.
    const HistoryEntry entry = _history[_historyIndex];
    if (entry.hasContent) {
        // Stay with the current index: commit() keeps the history as it is and updates that
        // entry's address.
        showContent(entry, NavigationType::Reload, HistoryMode::Stay, _historyIndex);
    } else {
        navigate(entry.url, NavigationType::Reload, HistoryMode::Stay, _historyIndex);
    }
}

void LKWebPageView::goBack() {
    if (!canGoBack()) {
        return;
    }
    // Move to the previous index: commit() sets the history index to it only once the page has
    // arrived.
    const HistoryEntry entry = _history[_historyIndex - 1];
    if (entry.hasContent) {
        showContent(entry, NavigationType::BackForward, HistoryMode::Move, _historyIndex - 1);
    } else {
        navigate(entry.url, NavigationType::BackForward, HistoryMode::Move, _historyIndex - 1);
    }
}

void LKWebPageView::goForward() {
    if (!canGoForward()) {
        return;
    }
    const HistoryEntry entry = _history[_historyIndex + 1];
    if (entry.hasContent) {
        showContent(entry, NavigationType::BackForward, HistoryMode::Move, _historyIndex + 1);
    } else {
        navigate(entry.url, NavigationType::BackForward, HistoryMode::Move, _historyIndex + 1);
    }
}

std::string LKWebPageView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    // Always returns an empty string.
    log("WebView: scripts do not run; %zu bytes of script ignored", script.size());
    return std::string();
}

void LKWebPageView::fetch(const std::string& url) {
    // Kept as the address for a retry after a drop, and as the base that redirects resolve
    // against.
    _fetchURL = url;
    auto* request = new (std::nothrow) network::HttpRequest();
    if (!request) {
        _loading = false;
        fail(url, "out of memory");
        return;
    }
    request->setRequestType(network::HttpRequest::Type::Get);
    request->setUrl(url);
    // Redirects are handled in handleResponse(), so the delegate is asked about each hop and each
    // hop is counted.
    request->setFollowRedirects(false);
    const LifeToken::Watch life = _life.watch();
    // Taken before the request is sent; both callbacks compare it with the current generation.
    const ChangeCount::Mark generation = _generation.mark();
    // The request may go without an answer: its client was destroyed first.
    // The view hears of it on the main thread, where it may tell its delegate.
    auto notice = DropNotice::make([this, life, generation] {
        // Life is checked both before queueing and again when the queued call runs, because the
        // view may be destroyed in between.
        if (!life.isAlive()) {
            return;
        }
        if (Director* director = Director::getInstance()) {
            director->getScheduler()->queueForMainThread([this, life, generation] {
                if (life.isAlive()) {
                    onDropped(generation);
                }
            });
        }
    });
    request->setResponseCallback(
        [this, life, generation, notice](network::HttpClient*, network::HttpResponse* response) {
            notice->answered();
            if (life.isAlive()) {
                onResponse(response, generation);
            }
        });
    network::HttpClient::getInstance()->send(request);
    request->release();
}

void LKWebPageView::onDropped(ChangeCount::Mark generation) {
    // Stale: a newer load has started, or loading has stopped.
    if (_generation.changedSince(generation) || !_loading) {
        return;
    }
    // One retry per navigation; redirects do not reset the flag, so a second drop anywhere in a
    // redirect chain fails the load.
    if (!_retriedDrop) {
        _retriedDrop = true;
        log("WebView: the load of %s went unanswered; asking again", shownInLog(_fetchURL).c_str());
        fetch(_fetchURL);
        return;
    }
    log("WebView: %s failed: the load went unanswered twice", shownInLog(_fetchURL).c_str());
    _loading = false;
    // fail() tells the delegate, which may let go of the view.
    const RetainGuard hold(this);
    fail(_fetchURL, "no answer");
}

void LKWebPageView::onResponse(network::HttpResponse* response, ChangeCount::Mark generation) {
    // A null response is ignored and the load stays pending.
    if (_generation.changedSince(generation) || !_loading || !response) {
        return;
    }
    // The delegate may let go of the view while it is told.
    const RetainGuard hold(this);
    handleResponse(response);
}

void LKWebPageView::handleResponse(network::HttpResponse* response) {
    const std::string url = _fetchURL;
    // A request that fails reports the client's error text as the reason.
    if (!response->isSucceed()) {
        const std::string reason = response->getErrorBuffer();
        log("WebView: %s failed: %s", shownInLog(url).c_str(), shownInLog(reason).c_str());
        _loading = false;
        fail(url, reason);
        return;
    }
    const int64_t code = response->getResponseCode();
    const std::string location = headerField(*response->getResponseHeader(), "Location");
    // A 3xx answer without a Location header is treated as the final page, and its body is shown.
    if (code >= 300 && code < 400 && !location.empty()) {
        const std::string next = WebAddress::resolve(url, location);
        // The counter is incremented before the check, so the hop numbered kMaxRedirects + 1
        // fails.
        if (++_redirects > kMaxRedirects) {
            log("WebView: %s failed: more than %d redirects", shownInLog(url).c_str(), kMaxRedirects);
            _loading = false;
            fail(url, "too many redirects");
            return;
        }
        // resolve() gives an empty string for a location that does not parse against the current
        // address.
        if (next.empty()) {
            log("WebView: %s redirects to an address that does not parse", shownInLog(url).c_str());
            _loading = false;
            fail(url, "bad redirect");
            return;
        }
        // A redirect is a new question for the delegate but not a new navigation: begin() does not
        // count it, and _pendingMode and _pendingIndex carry over to the final page.
        const ChangeCount::Mark generation = _generation.mark();
        // A question that throws ends the load, as one that declines it:
        // nothing else would.
        bool answered = false;
        // If begin() throws, answered stays false and the load ends here, unless a newer load has
        // already taken over the generation.
        const ScopeExit unanswered([this, generation, &answered] {
            if (!answered && !_generation.changedSince(generation)) {
                _loading = false;
            }
        });
        const bool allowed = begin(next, NavigationType::Other);
        answered = true;
        // A navigation started from the delegate calls stopLoading(), which advances the
        // generation; this check lets that navigation keep going undisturbed.
        if (_generation.changedSince(generation) || !_loading) {
            // Stopped, or replaced by another navigation, while it was asked.
            return;
        }
        if (!allowed) {
            _loading = false;
            return;
        }
        // As in startNavigation, loadability is checked only after the delegate has agreed.
        if (!WebAddress::isLoadable(next)) {
            log("WebView: %s refused: only http and https pages are loaded", shownInLog(next).c_str());
            _loading = false;
            fail(next, "unsupported URL");
            return;
        }
        fetch(next);
        return;
    }
    _loading = false;
    const std::vector<char>& body = *response->getResponseData();
    HtmlPage page = readContent(body.data(), body.size(),
                                headerField(*response->getResponseHeader(), "Content-Type"), url);
    if (page.truncated) {
        log("WebView: %s is longer than the page view shows; the rest is dropped", shownInLog(url).c_str());
    }
    commit(url, std::move(page), _pendingMode, nullptr);
}

void LKWebPageView::commit(const std::string& url, HtmlPage page, HistoryMode mode,
                           const HistoryEntry* content) {
    HistoryEntry entry;
    // Only showContent() passes content; fetched pages are stored without it and are fetched again
    // on reload, back or forward.
    if (content) {
        entry = *content;
    }
    entry.url = url;
    switch (mode) {
    case HistoryMode::Push:
        // Push drops every entry after the current one and appends the new page: with [A, B, C] at
        // index 0, pushing D gives [A, D] at index 1. Starting from index -1 clears the history.
        // Beyond kMaxHistory the oldest entry goes and the index stays on the last one.
        _history.resize(static_cast<size_t>(_historyIndex + 1));
        _history.push_back(std::move(entry));
        if (_history.size() > kMaxHistory) {
            _history.erase(_history.begin());
        }
        _historyIndex = static_cast<int>(_history.size()) - 1;
        break;
    case HistoryMode::Stay:
    case HistoryMode::Move:
        // An index that is out of range leaves the history and its index as they are, but the page
        // is still shown.
        if (_pendingIndex >= 0 && _pendingIndex < static_cast<int>(_history.size())) {
            _historyIndex = _pendingIndex;
            // A redirect may have moved the page.
            _history[_historyIndex].url = url;
        }
        break;
    }
    _currentURL = url;
    _page = std::move(page);
    _hasPage = true;
    // Every committed page starts at its top.
    _scrollOffset = 0;
    // Another page lies under the pointer: a press begun on the last one
    // follows none of this one's links.
    SeenChanges::note();
    repaint();
    // Told after the repaint, so the delegate finds the new layout in place.
    if (_delegate) {
        _delegate->didFinishLoad(this);
    }
}

void LKWebPageView::fail(const std::string& url, const std::string& reason) {
    if (_delegate) {
        _delegate->didFailLoad(this, url, reason);
    }
}

void LKWebPageView::repaint() {
    if (!_hasPage) {
        return;
    }
    LKEAGLView* view = superview();
    // Laid out at the superview's content scale, or at 1 when the view is on none.
    const float scale = view ? view->getContentScaleFactor() : 1.0f;
    _layout = WebPagePainter::layOut(_page, _frame.size, scale, _scalesPageToFit);
    // Clamped again because a new layout or frame may have shortened the page.
    _scrollOffset = std::clamp(_scrollOffset, 0.0f, maxScrollOffset());
    _windowTop = WebPagePainter::windowTop(_layout, _scrollOffset);
    _lines.clear();
    // The lines of two screenfuls may be kept: those in view, and those a
    // scroll back would bring again.
    _lines.setByteLimit(size_t(_layout.width) * size_t(_layout.height) * 4 * 2);
    // The overlay is asked to redraw only when it takes the new picture size.
    if (_layout.width > 0 && _layout.height > 0 && _overlay->setPictureSize(_layout.width, _layout.height)) {
        _overlay->setNeedsDisplay();
    }
    updateLinks();
}

void LKWebPageView::updateLinks() {
    // Links are kept in frame coordinates at the current scroll offset, so every scroll updates
    // them.
    _links = WebPagePainter::links(_layout, _scrollOffset);
}

float LKWebPageView::contentHeight() const {
    return _hasPage ? _layout.contentHeight() : 0.0f;
}

float LKWebPageView::maxScrollOffset() const {
    // Example: content 1000 high in a frame 568 high can scroll 432; a page shorter than the frame
    // cannot scroll at all.
    return std::max(0.0f, contentHeight() - _frame.size.height);
}

void LKWebPageView::setScrollOffset(float offset) {
    // NaN is rejected here because std::clamp would pass it through.
    if (!_hasPage || std::isnan(offset)) {
        return;
    }
    const float held = std::clamp(offset, 0.0f, maxScrollOffset());
    // An offset that clamps to the current one leaves the picture and the links as they are.
    if (held == _scrollOffset) {
        return;
    }
    _scrollOffset = held;
    // What the overlay shows moves with the page; what comes into view is
    // painted in the next frame.
    const int top = WebPagePainter::windowTop(_layout, _scrollOffset);
    // Scrolls small enough to keep the same window top shift nothing on the overlay.
    if (top != _windowTop) {
        _overlay->scrollContent(0, _windowTop - top);
        _windowTop = top;
    }
    updateLinks();
}

bool LKWebPageView::clickAt(const Vec2& screenPoint) {
    return clickAt(screenPoint, SeenChanges::inputMark());
}

bool LKWebPageView::clickAt(const Vec2& screenPoint, uint32_t given) {
    // Made relative to the frame, the coordinates the link areas use.
    const Vec2 local(screenPoint.x - _frame.origin.x, screenPoint.y - _frame.origin.y);
    for (const WebPagePainter::LinkArea& link : _links) {
        if (link.area.containsPoint(local)) {
            // A click meant for what the user saw when it began: once a
            // navigation has begun or a page has come since (a click of the
            // same double click began it), or a screen or an overlay came or
            // went, the link under it is not the one the user aimed at.
            if (!SeenChanges::unchangedSince(given)) {
                // The click is still consumed even though nothing is followed.
                return true;
            }
            const std::string target = WebAddress::resolve(_currentURL, link.href);
            if (target.empty()) {
                log("WebView: the link \"%s\" does not lead anywhere", shownInLog(link.href).c_str());
                return true;
            }
            // The delegate asked by navigate() may let go of the view.
            const RetainGuard hold(this);
            navigate(target, NavigationType::LinkClicked, HistoryMode::Push, 0);
            return true;
        }
    }
    return false;
}

bool LKWebPageView::onTouch(int phase, const Vec2& location) {
    const RetainGuard hold(this);
    return handleTouch(phase, location);
}

bool LKWebPageView::handleTouch(int phase, const Vec2& location) {
    switch (static_cast<LKOverlayView::TouchPhase>(phase)) {
    case LKOverlayView::TouchPhase::Began:
        _touchDown = true;
        _dragging = false;
        // The mark is taken at the press, so a tap that ends after a new page has come follows no
        // link.
        _touchGiven = SeenChanges::inputMark();
        _touchStart = location;
        _scrollAtTouch = _scrollOffset;
        return true;
    case LKOverlayView::TouchPhase::Moved:
    case LKOverlayView::TouchPhase::Ended:
        if (_touchDown) {
            // Once a touch has moved more than kClickSlop from where it began, it stays a drag
            // until it ends.
            _dragging = _dragging || (location - _touchStart).length() > kClickSlop;
            if (_dragging) {
                // The page follows the finger.
                setScrollOffset(_scrollAtTouch - (location.y - _touchStart.y));
            }
        }
        if (static_cast<LKOverlayView::TouchPhase>(phase) == LKOverlayView::TouchPhase::Ended) {
            const bool tapped = _touchDown && !_dragging;
            _touchDown = false;
            _dragging = false;
            if (tapped) {
                // The tap is judged with the mark taken when the touch began, not with the mark
                // current at its end.
                clickAt(location, _touchGiven);
            }
        }
        return true;
    case LKOverlayView::TouchPhase::Cancelled:
        // A cancelled touch ends without a click, and the page stays where the drag left it.
        _touchDown = false;
        _dragging = false;
        return true;
    }
    // A phase this switch does not name is still reported as handled.
    return true;
}

} // namespace lark
