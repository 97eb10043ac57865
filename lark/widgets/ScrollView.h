#pragma once

#include "core/Rect.h"
#include "core/Size.h"
#include "core/Vec2.h"
#include "rendering/CustomCommand.h"
#include "scene/ActionTweenDelegate.h"
#include "scene/Layer.h"
#include "widgets/ScrollViewDelegate.h"

#include <string>
#include <vector>

namespace lark {
class Action;
class EventListenerTouchOneByOne;
} // namespace lark

namespace lark::extension {

/// A window (the view) onto a larger node (the container). One finger drags
/// the container, with a rubber band past the ends, a glide after release
/// and a snap back into range; two fingers pinch its scale within the zoom
/// range. Drawing is clipped to the view with the scissor test, intersected
/// with any scissor already in force.
///
/// Container positions run from the minimum offset (view size − container
/// size × scale) to (0, 0).
class ScrollView : public Layer, public ActionTweenDelegate {
public:
    enum Direction : int32_t { HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

    /// A drag starts once the finger has moved this far, in inches.
    static constexpr float kMoveInch = 0.04375f;
    /// Finger steps past either end of the range move the container this much.
    static constexpr float kBounceDamping = 0.35f;
    /// The glide keeps this part of its speed from one frame to the next.
    static constexpr float kDeceleration = 0.95f;
    /// Past the range, the glide may run this part of the view's size.
    static constexpr float kBounceLimit = 0.2f;
    /// The duration of an animated offset change, in seconds.
    static constexpr float kAnimationDuration = 0.15f;
    static constexpr size_t kTouchRoom = 15;

    /// Without a container the view makes an empty layer for one.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    /// A view of 200 × 200 with an empty container.
    static ScrollView* create();

    ScrollView() = default;
    ~ScrollView() override;

    bool initWithSize(const Size& viewSize, Node* container = nullptr);
    bool init() override;

    /// The view's own touch listener (not the layer's touch switch). Off
    /// forgets the drag and the touches held.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _scrollTouchListener != nullptr; }

    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isBounceable() const { return _bounceable; }
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
    bool isClippingToBounds() const { return _clippingToBounds; }
    int32_t getDirection() const { return _direction; }
    bool isDragging() const { return _dragging; }
    bool isTouchMoved() const { return _touchMoved; }

    Node* getContainer() const { return _container; }
    /// Replaces every child by the node; null does nothing.
    void setContainer(Node* container);
    void setViewSize(const Size& size);
    const Size& getViewSize() const { return _viewSize; }

    Vec2 getContentOffset() const;
    void setContentOffset(Vec2 offset, bool animated = false);
    /// Moves the container there over `duration` seconds.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    /// Ends the glide after a drag and any animated move: the container
    /// stays where it is now.
    void stopMoving();
    Vec2 getMinOffset() const;
    Vec2 getMaxOffset() const { return Vec2(0, 0); }

    void setZoom(float scale);
    float getZoom() const;
    void setMinZoom(float zoom) { _minZoom = zoom; }
    void setMaxZoom(float zoom) { _maxZoom = zoom; }
    float getMinZoom() const { return _minZoom; }
    float getMaxZoom() const { return _maxZoom; }

    /// The view's rectangle in world space (scales of all ancestors applied).
    Rect getViewRectInWorld() const;
    /// Whether a world point lies where the node can be seen through the
    /// nodes that hold it: inside the clip of every clipping ancestor, scroll
    /// views and clipping layouts alike (ClippingAncestors). What a clip cuts
    /// away takes no touch there.
    static bool isShownThroughViews(Node* node, const Vec2& worldPoint);
    /// While clipping to its bounds, the view clips its children to its view
    /// rectangle in the world.
    bool clipsChildrenAt(const Vec2& worldPoint, bool& inside) const override;
    const Vec2& getUpperBounceLimit() const { return _maxInset; }
    const Vec2& getLowerBounceLimit() const { return _minInset; }
    const Vec2& getScrollDistance() const { return _scrollDistance; }
    size_t getTouchCount() const { return _touches.size(); }

    virtual void setDirection(int32_t direction) { _direction = direction; }
    void updateTweenValue(float value, const std::string& key) override;

    /// The container's content size; the view's own size stays the view size.
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const override;

    using Layer::addChild;
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override;
    /// Taking the container away (a callback of something inside it may)
    /// leaves the view without one: it takes no touches until it has another.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    /// Leaving the stage drops the gesture in progress: its touches no longer
    /// reach a paused listener.
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    /// Recomputes how far past the range the glide may run.
    void updateBounceLimits();
    void scrollToOffsetAnimated(const Vec2& offset, float duration);
    void onScrollAnimationStep(float dt);
    void onScrollAnimationDone(Node* node);
    void decelerationStep(float dt);
    void clampOffsetIntoBounds(bool animated);
    bool areAncestorsVisible() const;
    void beginClip();
    void endClip();
    void notifyScroll();
    void stopAnimation();

    ScrollViewDelegate* _delegate = nullptr;
    int32_t _direction = BOTH;
    bool _dragging = false;
    Node* _container = nullptr;
    bool _touchMoved = false;
    Vec2 _maxInset;
    Vec2 _minInset;
    bool _bounceable = false;
    bool _clippingToBounds = false;
    Vec2 _scrollDistance;
    Vec2 _touchPoint;
    float _touchLength = 0.0f;
    std::vector<Touch*> _touches;
    Size _viewSize;
    float _minZoom = 0.0f;
    float _maxZoom = 0.0f;
    Rect _parentScissorRect;
    bool _scissorRestored = false;
    // Held by the event dispatcher.
    EventListenerTouchOneByOne* _scrollTouchListener = nullptr;
    Action* _animation = nullptr; // retained while the container runs it
    CustomCommand _beforeDrawCommand;
    CustomCommand _afterDrawCommand;
};

} // namespace lark::extension
