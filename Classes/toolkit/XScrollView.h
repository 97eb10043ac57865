#pragma once

#include "toolkit/XLayer.h"

#include "widgets/ScrollViewDelegate.h"

namespace lark {
class EventCustom;
class EventListenerCustom;
namespace extension {
class ScrollView;
} // namespace extension
} // namespace lark

/// A vertical window of fixed size (this layer's content size) onto a tall
/// XLayer, its container. The container's top edge stays aligned with the
/// view's top; when the container grows or shrinks ("ScrollViewSizeChange")
/// the rows the user sees stay in place; it can be dragged only when it is
/// taller than the view; every scroll but the view's own (a new container, a
/// change of its size) ends a menu press inside it, pressed look included.
///
/// The creator sets the content size, then setContainer, and adds the view
/// to a running parent.
class XScrollView : public XLayer, public lark::extension::ScrollViewDelegate {
public:
    static XScrollView* create();
    ~XScrollView() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// Gives the container this view's size as its view size; before the
    /// first entry it is held until then.
    void setContainer(XLayer* container);
    /// Shows the top of the container at the top of the view (where a new
    /// list opens), cancelling no press.
    void scrollToTop();
    /// Switches the menus inside the container on or off.
    void setContentActivity(bool enabled);

    virtual void scrollViewDidScroll(lark::extension::ScrollView* view) override;
    virtual void scrollViewDidZoom(lark::extension::ScrollView* view) override;

    lark::extension::ScrollView* getScrollView() const { return _scrollView; }
    /// The container shown, or the one waiting for the first entry.
    XLayer* getContainer() const;
    int getLastHeight() const { return _lastHeight; }

private:
    XScrollView() = default;
    void onContainerSizeChanged(lark::EventCustom* event);
    /// Keeps the top edge where it was after a change of height.
    void keepTopEdge(XLayer* container);
    /// Puts the content back into the view's range.
    void alignContent(XLayer* container);
    void updateTouch(XLayer* container);
    /// Moves the content for the view's own reasons (a new container, a
    /// change of its size), cancelling no press.
    void setOwnOffset(const lark::Vec2& offset);

    lark::extension::ScrollView* _scrollView = nullptr; // a child
    int _direction = 1;
    XLayer* _pendingContainer = nullptr; // retained until handed over
    int _lastHeight = 0;
    bool _movingContent = false;
};
