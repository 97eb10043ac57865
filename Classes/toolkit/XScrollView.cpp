/*
 * Keeps a tall XLayer container scrolled inside a fixed-size window, a child ScrollView that is
 * built on the first entry. A container set before that entry is retained as pending and handed
 * over then. Each container size event reaches onContainerSizeChanged, which keeps the top edge in
 * place, clamps the offset into range and allows dragging only while the content is taller than
 * the view. Every offset change the view makes itself goes through setOwnOffset, so
 * scrollViewDidScroll cancels a menu press only for other scrolls.
 */
#include "toolkit/XScrollView.h"

#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "widgets/ScrollView.h"

#include <new>

using lark::Vec2;
using lark::extension::ScrollView;

XScrollView* XScrollView::create() {
    return lark::makeRef(new (std::nothrow) XScrollView(),
                         [](XScrollView* object) { return object->init(); });
}

// The pending container is retained only until onEnter hands it over; one that never got there is
// released here.
XScrollView::~XScrollView() {
    if (_pendingContainer) {
        _pendingContainer->release();
    }
}

bool XScrollView::init() {
    return XLayer::init();
}

// Before the first entry there is no scroll view, so the pending container answers. After it, the
// scroll view's container answers, or null when that is not an XLayer.
XLayer* XScrollView::getContainer() const {
    if (_scrollView) {
        return dynamic_cast<XLayer*>(_scrollView->getContainer());
    }
    return _pendingContainer;
}

void XScrollView::setContainer(XLayer* container) {
    if (!container) {
        lark::log("XScrollView: no container given");
        return;
    }
    container->setViewSize(getContentSize());
    if (_scrollView) {
        _scrollView->setContainer(container);
        const float viewHeight = getContentSize().height;
        const float height = container->getContentSize().height;
        // An offset of viewHeight - height puts the container's top at the view's top: a 500-high
        // view over 1200 of content gets -700.
        setOwnOffset(Vec2(0, viewHeight - height));
        _scrollView->setTouchEnabled(viewHeight < height);
    } else if (container != _pendingContainer) {
        container->retain();
        if (_pendingContainer) {
            _pendingContainer->release();
        }
        _pendingContainer = container;
    }
    // keepTopEdge measures later changes of height from this value.
    _lastHeight = static_cast<int>(container->getContentSize().height);
}

void XScrollView::scrollToTop() {
    if (XLayer* container = _scrollView ? getContainer() : nullptr) {
        // A glide of the list shown before must not carry the new one away.
        _scrollView->stopMoving();
        const float viewHeight = getContentSize().height;
        // Unlike setContainer, this offset is truncated to whole points.
        setOwnOffset(Vec2(0, float(static_cast<int>(viewHeight - container->getContentSize().height))));
    }
}

void XScrollView::setContentActivity(bool enabled) {
    if (XLayer* container = _scrollView ? dynamic_cast<XLayer*>(_scrollView->getContainer()) : nullptr) {
        container->setActivity(enabled);
    }
}

void XScrollView::onEnter() {
    const bool built = isUIBuilt();
    const lark::ChangeCount::Mark entry = exitMark();
    XLayer::onEnter();
    if (!entryStands(entry)) {
        return;
    }
    // built was read before the base entry ran, so this branch serves re-entries. A first entry
    // builds the scroll view below.
    if (built) {
        // The container may have changed while the screen was covered.
        if (XLayer* container = getContainer(); _scrollView && container) {
            keepTopEdge(container);
            alignContent(container);
            updateTouch(container);
        }
        return;
    }

    _scrollView = ScrollView::create(getContentSize());
    if (!_scrollView) {
        lark::log("XScrollView: the scroll view cannot be made");
        return;
    }
    _scrollView->setDelegate(this);
    _scrollView->setDirection(_direction);
    _scrollView->setPosition(Vec2(0, 0));
    _scrollView->setBounceable(true);
    addChild(_scrollView);

    // The container gets the same top alignment and touch rule as in setContainer.
    if (_pendingContainer) {
        XLayer* container = _pendingContainer;
        _scrollView->setContainer(container);
        _pendingContainer = nullptr;
        container->release(); // the scroll view holds it now
        const float viewHeight = getContentSize().height;
        const float height = container->getContentSize().height;
        setOwnOffset(Vec2(0, viewHeight - height));
        _scrollView->setTouchEnabled(viewHeight < height);
    }

    auto* listener = lark::EventListenerCustom::create(
        kSizeChangeEvent, [this](lark::EventCustom* event) { onContainerSizeChanged(event); });
    lark::Director::getInstance()->getEventDispatcher()->addListenerForNode(listener, this);
    // keepTopEdge measures the first size change from this height.
    _lastHeight = static_cast<int>(_scrollView->getContentSize().height);
}

void XScrollView::onExit() {
    XLayer::onExit();
}

void XScrollView::onContainerSizeChanged(lark::EventCustom* event) {
    XLayer* container = _scrollView ? dynamic_cast<XLayer*>(_scrollView->getContainer()) : nullptr;
    // Only a size event posted by the container now shown counts. Events from other layers, or any
    // that come before the scroll view exists, are ignored.
    if (!container || event->getUserData() != static_cast<void*>(container)) {
        return;
    }
    keepTopEdge(container);
    alignContent(container);
    // The same size: the container posts nothing again.
    _scrollView->setContentSize(container->getContentSize());
    updateTouch(container);
}

void XScrollView::keepTopEdge(XLayer* container) {
    const float height = container->getContentSize().height;
    const int y = static_cast<int>(_scrollView->getContentOffset().y);
    // Example: an offset of -200 with a height of 1000 growing to 1200 gives -400. The top stays
    // at 800 (offset plus height), so the rows the user sees do not move.
    const int moved = static_cast<int>(y + (_lastHeight - height));
    _lastHeight = static_cast<int>(height);
    setOwnOffset(Vec2(0, float(moved)));
}

void XScrollView::alignContent(XLayer* container) {
    const float viewHeight = getContentSize().height;
    const float height = container->getContentSize().height;
    // A container no taller than the view sits top-aligned with a positive offset (view 500,
    // content 300: 200). A taller one has its offset clamped into [viewHeight - height, 0],
    // compared after truncation to whole points.
    if (!(height > viewHeight)) {
        setOwnOffset(Vec2(0, float(static_cast<int>(viewHeight - height))));
    } else {
        const int y = static_cast<int>(_scrollView->getContentOffset().y);
        if (y < viewHeight - height) {
            setOwnOffset(Vec2(0, viewHeight - height));
        } else if (y > 0) {
            setOwnOffset(Vec2(0, 0));
        }
    }
}

void XScrollView::setOwnOffset(const Vec2& offset) {
    // These moves are not the user's: they cancel no press. The container's
    // own hooks run inside the move, and may make one of the view's own (a
    // list that grows as it moves): the mark is put back as it was, however
    // the move ends.
    const bool outer = _movingContent;
    _movingContent = true;
    const lark::ScopeExit moved([this, outer] { _movingContent = outer; });
    _scrollView->setContentOffset(offset, false);
}

void XScrollView::updateTouch(XLayer* container) {
    // Dragging is allowed only when the content is strictly taller than the view; equal heights
    // leave it off.
    const bool scrollable = getContentSize().height < container->getContentSize().height;
    // Rebuilding the listener mid-drag would lose the drag's touch.
    if (_scrollView->isTouchEnabled() != scrollable) {
        _scrollView->setTouchEnabled(scrollable);
    }
}

void XScrollView::scrollViewDidScroll(ScrollView* view) {
    // Moves made through setOwnOffset are skipped. Any other scroll cancels the container's menu
    // press.
    if (_movingContent) {
        return;
    }
    if (XLayer* container = _scrollView ? dynamic_cast<XLayer*>(_scrollView->getContainer()) : nullptr) {
        container->cancelMenuPress();
    }
}

// Zooming needs no handling here.
void XScrollView::scrollViewDidZoom(ScrollView* view) {}
