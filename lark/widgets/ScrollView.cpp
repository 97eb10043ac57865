/*
 * Scrolls and zooms a container node inside a fixed-size view. The content offset is the
 * container's position, and the valid offsets on each axis run from getMinOffset (view size minus
 * scaled content size) up to zero. One finger drags once it has moved past a threshold in inches,
 * two fingers pinch through setZoom, and lifting a dragging finger starts a per-frame glide that
 * slows until it stops or meets a bound, then snaps back inside. Animated offsets run a MoveTo on
 * the container and report each frame to the delegate. Drawing wraps the children in two render
 * commands that set and restore a scissor rectangle.
 */
#include "widgets/ScrollView.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "core/Touch.h"
#include "platform/Device.h"
#include "rendering/Renderer.h"
#include "scene/ActionManager.h"
#include "scene/CallFuncN.h"
#include "scene/ChildrenVisit.h"
#include "scene/ClippingAncestors.h"
#include "scene/MoveTo.h"
#include "scene/Sequence.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <new>

#include <xxhash.h>

namespace lark::extension {

namespace {

// Keys for the per-frame callbacks, so stopMoving and the touch handlers can cancel each one by
// name.
const char* const kAnimationStepKey = "ScrollView.animationStep";
const char* const kDecelerationKey = "ScrollView.deceleration";

// Screens whose DPI is unknown count as 160 dots per inch.
constexpr int kFallbackDpi = 160;

} // namespace

// Initialises through initWithSize; with a null container, initWithSize makes its own.
ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    return makeRef<ScrollView>([&](ScrollView* view) { return view->initWithSize(viewSize, container); });
}

ScrollView* ScrollView::create() {
    return makeRef<ScrollView>();
}

ScrollView::~ScrollView() {
    // A container kept elsewhere must not call back into a view that is gone.
    stopMoving();
    // Each held touch was retained once when onTouchBegan added it, so each is released once here.
    for (Touch* touch : _touches) {
        touch->release();
    }
    _touches.clear();
}

bool ScrollView::init() {
    return initWithSize(Size(200, 200), nullptr);
}

// Fails only when the base layer or the default container cannot be made. A container passed in
// keeps its own anchor settings, unlike one given to setContainer.
bool ScrollView::initWithSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) {
        return false;
    }
    _container = container;
    if (!_container) {
        _container = Layer::create();
        if (!_container) {
            return false;
        }
        // The container is anchored at its bottom-left corner, so its position is where its
        // content's origin sits inside the view.
        _container->setIgnoreAnchorPointForPosition(false);
        _container->setAnchorPoint(Vec2(0, 0));
    }
    _viewSize = viewSize;
    // Node's setter is called directly because this class's setContentSize resizes the container
    // instead.
    Node::setContentSize(viewSize);
    setTouchEnabled(true);
    _touches.reserve(kTouchRoom);
    _delegate = nullptr;
    _bounceable = true;
    _clippingToBounds = true;
    _direction = BOTH;
    _container->setPosition(Vec2(0, 0));
    _touchLength = 0.0f;
    // Added while _container is already set, so addChild sees the container itself and gives it to
    // the layer rather than to the container.
    addChild(_container);
    // Both limits start at 1, so setZoom keeps the scale at 1 until they are widened.
    _minZoom = 1.0f;
    _maxZoom = 1.0f;
    return true;
}

// Any old listener is removed first, so enabling twice still leaves a single listener. If creating
// the new listener fails, touch stays off.
void ScrollView::setTouchEnabled(bool enabled) {
    if (_scrollTouchListener) {
        _eventDispatcher->removeEventListener(_scrollTouchListener);
        _scrollTouchListener = nullptr;
    }
    if (enabled) {
        auto* listener = EventListenerTouchOneByOne::create();
        if (!listener) {
            return;
        }
        listener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->touchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _eventDispatcher->addListenerForNode(listener, this);
        _scrollTouchListener = listener;
    } else {
        // Disabling drops every held touch and the drag state, so a later enable starts fresh.
        _dragging = false;
        _touchMoved = false;
        for (Touch* touch : _touches) {
            touch->release();
        }
        _touches.clear();
    }
}

void ScrollView::setContainer(Node* container) {
    if (!container) {
        return;
    }
    // The node may be the current container, held only as a child; the
    // removal and the adding are members a subclass may override.
    RetainGuard hold(this);
    RetainGuard holdContainer(container);
    // Stops any scroll, clears _container and removes every child of the view, not only the old
    // container.
    removeAllChildrenWithCleanup(true);
    _container = container;
    // A container given here is always re-anchored at its bottom-left, whatever it had before.
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2(0, 0));
    addChild(_container);
    // Resets the node's content size to the unchanged view size.
    setViewSize(_viewSize);
}

void ScrollView::setViewSize(const Size& size) {
    _viewSize = size;
    Node::setContentSize(size);
}

Vec2 ScrollView::getContentOffset() const {
    return _container ? _container->getPosition() : Vec2(0, 0);
}

// Example: a view 200 wide with content 500 wide at scale 1 gives a minimum of -300, so x offsets
// run from -300 to 0. When the content is smaller than the view, the minimum is positive.
Vec2 ScrollView::getMinOffset() const {
    if (!_container) {
        return Vec2(0, 0);
    }
    const Size& size = _container->getContentSize();
    return Vec2(_viewSize.width - size.width * _container->getScaleX(),
                _viewSize.height - size.height * _container->getScaleY());
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (!_container) {
        return;
    }
    if (animated) {
        scrollToOffsetAnimated(offset, kAnimationDuration);
        return;
    }
    // Without bouncing each axis is clamped into [minOffset, 0]. When minOffset is above zero the
    // result is minOffset, e.g. minimum 100 and offset -20 give max(100, -20) = 100.
    if (!_bounceable) {
        const Vec2 minOffset = getMinOffset();
        offset.x = std::max(minOffset.x, std::min(0.0f, offset.x));
        offset.y = std::max(minOffset.y, std::min(0.0f, offset.y));
    }
    // The container's setter may be a subclass's, which takes the view away
    // or the container out of it: both are held, and the delegate hears of
    // the scroll only when the view still stands as it did.
    RetainGuard hold(this);
    // Kept to compare after the setter returns.
    Node* const parent = _parent;
    Node* const container = _container;
    {
        RetainGuard holdContainer(container);
        container->setPosition(offset);
    }
    if (_parent != parent || _container != container) {
        return;
    }
    notifyScroll();
}

// Like the animated form of setContentOffset, the target is not clamped, even with bouncing off.
void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    if (_container) {
        scrollToOffsetAnimated(offset, duration);
    }
}

// The retain in _animation is this view's own; the action is taken out of the action manager
// before that retain is released.
void ScrollView::stopAnimation() {
    if (!_animation) {
        return;
    }
    if (_actionManager) {
        _actionManager->removeAction(_animation);
    }
    _animation->release();
    _animation = nullptr;
}

// Cancels the animated move, its per-frame delegate calls and any glide.
void ScrollView::stopMoving() {
    stopAnimation();
    unscheduleByKey(kAnimationStepKey);
    unscheduleByKey(kDecelerationKey);
}

void ScrollView::scrollToOffsetAnimated(const Vec2& offset, float duration) {
    // A new move replaces one still running.
    stopAnimation();
    auto* move = MoveTo::create(duration, offset);
    auto* done = CallFuncN::create([this](Node* node) { onScrollAnimationDone(node); });
    auto* sequence = Sequence::createWithTwoActions(move, done);
    // Nothing moves when the sequence could not be made; the earlier move has already been
    // stopped.
    if (!sequence) {
        return;
    }
    // The view keeps its own retain on the sequence, given back by stopAnimation or by
    // onScrollAnimationDone when the move ends.
    sequence->retain();
    _animation = sequence;
    // The container's runAction may be a subclass's, which takes the view
    // away, takes the container out or starts another move: a move that is
    // no longer the view's own as it returns does not run, since its end
    // would call a view that may be gone.
    RetainGuard hold(this);
    RetainGuard holdSequence(sequence);
    Node* const container = _container;
    RetainGuard holdContainer(container);
    container->runAction(sequence);
    if (_animation != sequence || _container != container) {
        if (_actionManager) {
            _actionManager->removeAction(sequence);
        }
        return;
    }
    // Tells the delegate every frame while the move runs; onScrollAnimationDone unschedules it.
    scheduleCallback([this](float dt) { onScrollAnimationStep(dt); }, 0.0f, kAnimationStepKey);
}

// Once a drag begins the per-frame calls stop, but the move itself keeps running.
void ScrollView::onScrollAnimationStep(float dt) {
    if (_dragging) {
        unscheduleByKey(kAnimationStepKey);
        return;
    }
    notifyScroll();
}

// Lets go of the finished sequence, stops the per-frame calls and reports the final position.
void ScrollView::onScrollAnimationDone(Node* node) {
    if (_animation) {
        _animation->release();
        _animation = nullptr;
    }
    unscheduleByKey(kAnimationStepKey);
    notifyScroll();
}

void ScrollView::notifyScroll() {
    if (_delegate) {
        _delegate->scrollViewDidScroll(this);
    }
}

float ScrollView::getZoom() const {
    return _container ? _container->getScale() : 1.0f;
}

// The early return compares the requested scale before clamping, so a request beyond the limits
// still runs and is clamped below.
void ScrollView::setZoom(float scale) {
    if (!_container || _container->getScale() == scale) {
        return;
    }
    // The delegate may take the view away, let go of it or give it another
    // container: the view is held, and the zoom ends there when it did.
    RetainGuard hold(this);
    Node* const parent = _parent;
    Node* const container = _container;
    // The centre of the zoom stays in place: the view's middle, or the pinch's.
    const Vec2 centre = _touchLength == 0.0f
                            ? convertToWorldSpace(Vec2(_viewSize.width / 2, _viewSize.height / 2))
                            : convertToWorldSpace(_touchPoint);
    // The centre in container coordinates before scaling; after scaling it is mapped back to world
    // to see how far it drifted. Example: centre at world (100,100), container at 0, scale 1 to 2:
    // that content point lands at (200,200), so the container shifts by (-100,-100).
    const Vec2 before = _container->convertToNodeSpace(centre);
    // The container's setter may be a subclass's, which takes it away.
    {
        RetainGuard holdContainer(container);
        container->setScale(std::max(_minZoom, std::min(scale, _maxZoom)));
    }
    if (_parent != parent || _container != container) {
        return;
    }
    const Vec2 after = _container->convertToWorldSpace(before);
    if (_delegate) {
        _delegate->scrollViewDidZoom(this);
        if (_parent != parent || _container != container) {
            return;
        }
    }
    // setContentOffset clamps the shifted position when bouncing is off and tells the delegate of
    // the scroll.
    setContentOffset(_container->getPosition() + (centre - after), false);
}

// Every key zooms; the key is not read.
void ScrollView::updateTweenValue(float value, const std::string& key) {
    setZoom(value);
}

// Sizes the container, not the view, then recomputes the bounce limits.
void ScrollView::setContentSize(const Size& size) {
    if (!_container) {
        return;
    }
    // The container's setter may be a subclass's, which takes the view away
    // or the container out of it: the limits are those of the container set.
    RetainGuard hold(this);
    Node* const container = _container;
    {
        RetainGuard holdContainer(container);
        container->setContentSize(size);
    }
    if (_container != container) {
        return;
    }
    updateBounceLimits();
}

// Falls back to the node's own size, the view size, when there is no container.
const Size& ScrollView::getContentSize() const {
    return _container ? _container->getContentSize() : Node::getContentSize();
}

// _maxInset lies kBounceLimit view sizes past zero and _minInset the same distance past
// getMinOffset; decelerationStep stops gliding at these when bouncing. They are recomputed only
// when setContentSize runs.
void ScrollView::updateBounceLimits() {
    _maxInset = Vec2(_viewSize.width * kBounceLimit, _viewSize.height * kBounceLimit);
    _minInset = getMinOffset() - _maxInset;
}

// Children go into the container so they scroll with it; only the container itself, a null child,
// or any child while there is no container go to the layer.
void ScrollView::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    if (child && child != _container && _container) {
        _container->addChild(child, localZOrder, tag);
        return;
    }
    Layer::addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    if (child && child != _container && _container) {
        _container->addChild(child, localZOrder, name);
        return;
    }
    Layer::addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // Moves and the glide act on the container, so they stop before it is removed.
    if (child && child == _container) {
        stopMoving();
        _container = nullptr;
    }
    Layer::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (_container) {
        stopMoving();
        _container = nullptr;
    }
    Layer::removeAllChildrenWithCleanup(cleanup);
}

// Only ancestors are checked; callers test the view's own visibility separately.
bool ScrollView::areAncestorsVisible() const {
    for (const Node* node = getParent(); node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

// The scale is the product of the scales of this node and every ancestor; rotation and skew are
// not in it.
Rect ScrollView::getViewRectInWorld() const {
    Vec2 origin = convertToWorldSpace(Vec2(0, 0));
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    for (const Node* node = this; node; node = node->getParent()) {
        scaleX *= node->getScaleX();
        scaleY *= node->getScaleY();
    }
    // A mirrored view: its world origin is at the far edge.
    if (scaleX < 0.0f) {
        // Example: view 200 wide, combined scale -1, world origin at x 500: the rectangle starts
        // at 300 and is 200 wide.
        origin.x += _viewSize.width * scaleX;
        scaleX = -scaleX;
    }
    if (scaleY < 0.0f) {
        origin.y += _viewSize.height * scaleY;
        scaleY = -scaleY;
    }
    return Rect(origin.x, origin.y, _viewSize.width * scaleX, _viewSize.height * scaleY);
}

bool ScrollView::isShownThroughViews(Node* node, const Vec2& worldPoint) {
    return ClippingAncestors::contain(node, worldPoint);
}

// Answers whether the view clips at all; only then is inside written, true when the point lies
// within the view's world rectangle.
bool ScrollView::clipsChildrenAt(const Vec2& worldPoint, bool& inside) const {
    if (!_clippingToBounds) {
        return false;
    }
    inside = getViewRectInWorld().containsPoint(worldPoint);
    return true;
}

// A touch is taken only when the view and every ancestor are visible, no drag has moved yet, at
// most two touches are held, and it lands inside the view's world rectangle.
bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    if (!_container || !isVisible() || !areAncestorsVisible() || _touches.size() > 2 || _touchMoved ||
        !getViewRectInWorld().containsPoint(touch->getLocation())) {
        return false;
    }
    // A touch already held is not retained again.
    if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) {
        touch->retain();
        _touches.push_back(touch);
    }
    // Two touches start a pinch: the midpoint in view space becomes the zoom centre, and their
    // distance in container space is the base for the zoom ratio.
    if (_touches.size() == 2) {
        _touchPoint = (convertTouchToNodeSpace(_touches[0]) + convertTouchToNodeSpace(_touches[1])) * 0.5f;
        _touchLength = (_container->convertTouchToNodeSpace(_touches[0]) -
                        _container->convertTouchToNodeSpace(_touches[1]))
                           .length();
        _dragging = false;
    } else if (_touches.size() == 1) {
        _touchPoint = convertTouchToNodeSpace(_touches[0]);
        _touchMoved = false;
        _dragging = true;
        _scrollDistance = Vec2(0, 0);
        _touchLength = 0.0f;
    }
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    if (!_container || !isVisible() || std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) {
        return;
    }
    if (_touches.size() == 2 && !_dragging) {
        // Guards the division below.
        if (_touchLength == 0.0f) {
            return;
        }
        const float length = (_container->convertTouchToNodeSpace(_touches[0]) -
                              _container->convertTouchToNodeSpace(_touches[1]))
                                 .length();
        // Container-space distances shrink as the container grows, so multiplying by the current
        // scale gives a world distance. Example: fingers 100 apart at scale 1; later 80 apart in
        // container space at scale 1.5, which is 120 in world, gives 1.2.
        setZoom(length * _container->getScale() / _touchLength);
        return;
    }
    if (_touches.size() != 1 || !_dragging) {
        return;
    }

    const Vec2 point = convertTouchToNodeSpace(touch);
    Vec2 move = point - _touchPoint;
    const Vec2 position = _container->getPosition();
    const Vec2 minOffset = getMinOffset();
    // The container is past its limits when its position lies outside [minOffset, 0]; the finger's
    // move on that axis is then damped by kBounceDamping.
    const bool pastY = position.y < minOffset.y || position.y > 0.0f;
    const bool pastX = position.x < minOffset.x || position.x > 0.0f;
    float distance = 0.0f;
    // distance runs along the scroll axis for a single direction and is the full length for both;
    // it is used only for the threshold.
    switch (_direction) {
    case VERTICAL:
        distance = move.y;
        if (pastY) {
            move.y *= kBounceDamping;
        }
        break;
    case HORIZONTAL:
        distance = move.x;
        if (pastX) {
            move.x *= kBounceDamping;
        }
        break;
    default:
        distance = move.length();
        if (pastY) {
            move.y *= kBounceDamping;
        }
        if (pastX) {
            move.x *= kBounceDamping;
        }
        break;
    }

    if (!_touchMoved) {
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        if (GLView* glView = _director->getGLView()) {
            scaleX = glView->getScaleX();
            scaleY = glView->getScaleY();
        }
        int dpi = Device::getScreenDpi();
        if (dpi <= 0) {
            dpi = kFallbackDpi;
        }
        // View points times the mean GL view scale give screen pixels, and dividing by the DPI
        // gives inches. Example: 40 points at scale 2 on a 320-dpi screen is 0.25 inch.
        const float inches = std::fabs(distance * (scaleX + scaleY) / 2.0f / float(dpi));
        if (inches < kMoveInch) {
            // Below the threshold _touchPoint is left alone, so the distance keeps growing from
            // where the touch began.
            return;
        }
        // The first step past the threshold marks the start; it moves nothing.
        move = Vec2(0, 0);
    }
    _touchPoint = point;
    _touchMoved = true;
    if (_direction == HORIZONTAL) {
        move.y = 0.0f;
    } else if (_direction == VERTICAL) {
        move.x = 0.0f;
    }
    // The last step's move is kept as the glide's speed per frame for decelerationStep.
    _scrollDistance = move;
    setContentOffset(_container->getPosition() + move, false);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    if (!isVisible()) {
        return;
    }
    auto found = std::find(_touches.begin(), _touches.end(), touch);
    if (found != _touches.end()) {
        // Only a lone touch that had started moving begins the glide; lifting one finger of a
        // pinch does not.
        if (_touches.size() == 1 && _touchMoved) {
            scheduleCallback([this](float dt) { decelerationStep(dt); }, 0.0f, kDecelerationKey);
        }
        (*found)->release();
        _touches.erase(found);
    }
    // Drag state resets only when the last touch is gone.
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// A cancelled touch never starts a glide.
void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    if (!isVisible()) {
        return;
    }
    auto found = std::find(_touches.begin(), _touches.end(), touch);
    if (found != _touches.end()) {
        (*found)->release();
        _touches.erase(found);
    }
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

void ScrollView::decelerationStep(float dt) {
    if (_dragging || !_container) {
        unscheduleByKey(kDecelerationKey);
        return;
    }
    // The delegate hears the step and may take the view away or give it
    // another container: the view is held, and the glide ends there when it did.
    RetainGuard hold(this);
    Node* const parent = _parent;
    Node* const container = _container;
    // The container's setter may be a subclass's, which takes it away.
    {
        RetainGuard holdContainer(container);
        // The position is set directly first, so the bounds below are compared with the unclamped
        // spot; setContentOffset then clamps it when bouncing is off and tells the delegate.
        container->setPosition(container->getPosition() + _scrollDistance);
    }
    if (_parent != parent || _container != container) {
        unscheduleByKey(kDecelerationKey);
        return;
    }
    // With bouncing the glide may run out to the bounce limits past the content; without bouncing
    // it uses getMinOffset and getMaxOffset.
    const Vec2 upper = _bounceable ? _maxInset : getMaxOffset();
    const Vec2 lower = _bounceable ? _minInset : getMinOffset();
    const Vec2 position = _container->getPosition();
    _scrollDistance = _scrollDistance * kDeceleration;
    setContentOffset(position, false);
    if (_parent != parent || _container != container) {
        unscheduleByKey(kDecelerationKey);
        return;
    }
    // Stops once both axes move at most one point per frame, or the position reaches a bound on
    // either axis, then animates back into [minOffset, 0].
    if ((std::fabs(_scrollDistance.x) <= 1.0f && std::fabs(_scrollDistance.y) <= 1.0f) ||
        position.y >= upper.y || position.y <= lower.y || position.x >= upper.x || position.x <= lower.x) {
        unscheduleByKey(kDecelerationKey);
        clampOffsetIntoBounds(true);
    }
}

// Only axes the view scrolls along are clamped, and setContentOffset is called only when something
// changed.
void ScrollView::clampOffsetIntoBounds(bool animated) {
    const Vec2 offset = getContentOffset();
    const Vec2 minOffset = getMinOffset();
    Vec2 clamped = offset;
    if (_direction == HORIZONTAL || _direction == BOTH) {
        // When the content is smaller than the view the axes differ: with minOffset 100 and offset
        // -20, x becomes min(0, 100) = 0 while y becomes max(100, -20) = 100.
        clamped.x = std::min(0.0f, std::max(minOffset.x, offset.x));
    }
    if (_direction == VERTICAL || _direction == BOTH) {
        clamped.y = std::max(minOffset.y, std::min(0.0f, offset.y));
    }
    if (clamped.x != offset.x || clamped.y != offset.y) {
        setContentOffset(clamped, animated);
    }
}

// Only the glide is cancelled here; an animated move is left to run. Held touches are released.
void ScrollView::onExit() {
    unscheduleByKey(kDecelerationKey);
    Layer::onExit();
    for (Touch* touch : _touches) {
        touch->release();
    }
    _touches.clear();
    _dragging = false;
    _touchMoved = false;
}

void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || !isVisibleToVisitingCamera()) {
        return;
    }
    // The model-view matrix is pushed for the children and popped at the end.
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The clip steps set a rectangle that comes from the view's place and
    // size in the world; it is worked out when they run.
    const struct {
        const void* view;
        Mat4 toWorld;
        float width;
        float height;
        uint32_t clipping;
    } clipInput{this, getNodeToWorldTransform(), _viewSize.width, _viewSize.height,
                _clippingToBounds ? 1u : 0u};
    // Both commands declare the same signature, built from the view's address, node-to-world
    // matrix, view size and clipping flag.
    const uint64_t clipSignature = XXH3_64bits(&clipInput, sizeof(clipInput));
    // Both clip commands take this node's global z order, so they stay in step with its children.
    _beforeDrawCommand.init(_globalZOrder);
    _beforeDrawCommand.func = [this]() { beginClip(); };
    _beforeDrawCommand.declareContent(clipSignature);
    renderer->addCommand(&_beforeDrawCommand);

    // Children in their stored order: negative z first, then this node, then the rest.
    ChildrenVisit::around(_children, renderer, _modelViewTransform, flags,
                          [&] { draw(renderer, _modelViewTransform, flags); });

    _afterDrawCommand.init(_globalZOrder);
    _afterDrawCommand.func = [this]() { endClip(); };
    _afterDrawCommand.declareContent(clipSignature);
    renderer->addCommand(&_afterDrawCommand);

    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void ScrollView::beginClip() {
    if (!_clippingToBounds) {
        return;
    }
    GLView* glView = _director->getGLView();
    if (!glView) {
        return;
    }
    _scissorRestored = false;
    const Rect frame = getViewRectInWorld();
    // Inside an enclosing scissor the new rectangle is the overlap, and the outer one is saved for
    // endClip. Example: view (0,0,200,200) inside (100,50,300,300) gives (100,50,100,150). With no
    // overlap the outer scissor is left as it is.
    if (glView->isScissorEnabled()) {
        _scissorRestored = true;
        _parentScissorRect = glView->getScissorRect();
        if (frame.intersectsRect(_parentScissorRect)) {
            const float x = std::max(frame.getMinX(), _parentScissorRect.getMinX());
            const float y = std::max(frame.getMinY(), _parentScissorRect.getMinY());
            const float right = std::min(frame.getMaxX(), _parentScissorRect.getMaxX());
            const float top = std::min(frame.getMaxY(), _parentScissorRect.getMaxY());
            glView->setScissorInPoints(x, y, right - x, top - y);
        }
    } else {
        glEnable(GL_SCISSOR_TEST);
        glView->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
}

// Undoes beginClip: puts back the saved outer rectangle, or switches the scissor test off when
// beginClip switched it on.
void ScrollView::endClip() {
    if (!_clippingToBounds) {
        return;
    }
    GLView* glView = _director->getGLView();
    if (_scissorRestored) {
        if (glView) {
            glView->setScissorInPoints(_parentScissorRect.origin.x, _parentScissorRect.origin.y,
                                       _parentScissorRect.size.width, _parentScissorRect.size.height);
        }
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

} // namespace lark::extension
