#pragma once

#include "core/ChangeCount.h"
#include "core/Map.h"
#include "core/Size.h"
#include "core/TouchPress.h"
#include "core/Vec2.h"
#include "scene/ProtectedNode.h"
#include "widgets/LayoutParameter.h"
#include "widgets/LayoutParameterProtocol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lark {
class Event;
class EventListenerTouchOneByOne;
class Touch;
} // namespace lark

namespace lark::ui {

class LayoutComponent;

/// The base of the user-interface widgets: an enabled state, a highlighted
/// press state with hooks, its own single-touch listener (hit test, ancestor
/// and clipping tests, phases passed to the parent widget), touch and click
/// callbacks, flipping through the sign of the scale, sizes and positions
/// kept absolute or as fractions of the parent's size, layout parameters per
/// layout type, focus state, and cloning of widget trees.
class Widget : public ProtectedNode, public LayoutParameterProtocol {
public:
    enum class FocusDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;
    using ccWidgetEventCallback = std::function<void(Ref*, int)>;
    using SEL_TouchEvent = void (Ref::*)(Ref*, TouchEventType);
    using FocusChangedCallback = std::function<void(Widget*, Widget*)>;
    using NextFocusCallback = std::function<Widget*(FocusDirection)>;

    /// A new autoreleased widget, or null.
    static Widget* create();

    Widget() = default;
    ~Widget() override;

    std::string description() const override { return "Widget"; }

    // Scale: the sign stored in the node follows the flip flags; the getters
    // answer the unflipped scale.
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override { return getScaleX(); }
    void setScale(float scaleX, float scaleY) override;
    using Node::setPosition;
    /// Also keeps the position as a fraction of the parent widget's size.
    void setPosition(const Vec2& position) override;
    /// Also keeps the size as a fraction of the parent's size.
    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual void setTouchEnabled(bool enabled);
    virtual void setEventCallback(const ccWidgetEventCallback& callback) { _eventCallback = callback; }
    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const { return _flippedY; }
    virtual void setSize(const Size& size) { setContentSize(size); }
    virtual void setSizePercent(const Vec2& percent);
    virtual Size getLayoutSize() { return _contentSize; }
    /// Whether a world point lies in the widget's rectangle, edges included.
    virtual bool hitTest(const Vec2& worldPoint) const;
    /// A widget that clips its children (a layout with clipping on) clips
    /// them to its rectangle, its hit test.
    bool clipsChildrenAt(const Vec2& worldPoint, bool& inside) const override;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    LayoutParameter* getLayoutParameter() const override;
    virtual void setIgnoreSize(bool ignore);
    virtual Node* getRendererNode() { return this; }
    virtual const Size& getRendererSize() const { return _contentSize; }
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    /// How a child widget reports a touch phase (0 began, 1 moved, 2 ended):
    /// passed on to this widget's own parent widget.
    virtual void passTouchEventToParent(int phase, Widget* sender, Touch* touch);
    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onPressStateNormal() {}
    virtual void onPressStatePressed() {}
    virtual void onPressStateDisabled() {}
    /// The touch callback with ENDED, then the click callback, whatever the
    /// first did to the widget unless it took the widget away.
    virtual void fireReleaseEvent();
    virtual void fireCancelEvent();
    virtual void updateRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    /// A new autoreleased copy of this widget and of its widget children.
    Widget* clone();
    void copyProperties(Widget* model);

    bool isEnabled() const { return _enabled; }
    bool isTouchEnabled() const { return _touchEnabled; }
    bool isBright() const { return _bright; }
    void setBright(bool bright);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    bool isHighlighted() const { return _highlight; }
    void setHighlighted(bool highlighted);
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    /// Whether the point lies inside the clip of every clipping ancestor:
    /// layouts with clipping on, and any other node that clips its children
    /// (a scroll view around the widget). Marks this widget, and each
    /// clipping widget the point passes, affected by clipping when a clip
    /// stands above it.
    bool isInsideClippingAncestors(const Vec2& point);
    bool isAffectedByClipping() const { return _affectByClipping; }
    bool isTouchHit() const { return _hitted; }
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventListener = callback; }
    /// The legacy form of the touch callback: a member function of a target.
    void addTouchEventListener(Ref* target, SEL_TouchEvent selector);

    void setSizeType(SizeType type) { _sizeType = type; }
    SizeType getSizeType() const { return _sizeType; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return _positionPercent; }
    const Vec2& getSizePercent() const { return _sizePercent; }
    const Size& getCustomSize() const { return _customSize; }
    void setActionTag(int32_t tag) { _actionTag = tag; }
    int32_t getActionTag() const { return _actionTag; }

    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;

    /// Stores the parameter under its layout type (the old one released) and
    /// makes that type the current one; null is ignored.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter(int32_t type) const;

    /// The direct parent when it is a widget, else null.
    Widget* getParentWidget() const;
    /// The nearest ancestor that is a widget, or null.
    Widget* findAncestorWidget(Node* node) const;
    /// Fits size and position to a parent of the given size, by size and position mode.
    void refitToParentSize(const Size& parentSize);
    /// The node's layout component, made and attached on first use.
    LayoutComponent* obtainLayoutComponent();
    void setLayoutComponentEnabled(bool enabled) { _usingLayoutComponent = enabled; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }

    // Focus.
    bool isFocused() const { return _focused; }
    void setFocused(bool focused);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enabled) { _focusEnabled = enabled; }
    void setFocusChangedCallback(const FocusChangedCallback& callback) { _onFocusChanged = callback; }
    void setNextFocusCallback(const NextFocusCallback& callback) { _onNextFocusedWidget = callback; }
    /// Moves the focus from `losing` (the focused widget when `losing` is not
    /// focused) to `gaining`, runs both widgets' callbacks and posts a focus event.
    void dispatchFocusEvent(Widget* losing, Widget* gaining);
    /// The default focus-changed callback.
    void applyFocusChange(Widget* losing, Widget* gaining);
    static Widget* getFocusedWidget();

    void firePushDownEvent();
    void fireMoveEvent();

protected:
    /// Whether the widget takes touches now: visible and enabled, under
    /// visible ancestors and enabled ancestor widgets.
    bool takesTouches() const;
    /// Layouts answer whether they clip their children (clipsChildrenAt).
    virtual bool clipsChildren() const { return false; }
    /// Layouts answer true (focus navigation steps into them).
    virtual bool isLayoutContainer() const { return false; }
    /// A focus search's step: moves the focus (dispatchFocusEvent) and answers
    /// `gaining`, held until the frame ends, since the focus callbacks may
    /// take it away and the search hands it to its caller.
    Widget* moveFocus(Widget* losing, Widget* gaining);
    /// The reference size for percentages: the parent widget's content size,
    /// else the parent's; zero without a parent.
    Size referenceSize() const;

    FocusChangedCallback _onFocusChanged;
    NextFocusCallback _onNextFocusedWidget;
    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _affectByClipping = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int32_t _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hitted = false;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    Map<int, LayoutParameter*> _layoutParameterDictionary;
    int32_t _layoutParameterType = 0;
    bool _focused = false;
    bool _focusEnabled = true;
    Ref* _touchEventListener = nullptr;
    SEL_TouchEvent _touchEventSelector = nullptr;
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventListener;
    ccWidgetEventCallback _eventCallback;

    static Widget* s_focusedWidget;

private:
    /// The touch callback and the legacy selector with one event, each on a
    /// copy. False when a call took the widget away (from its parent or off
    /// the stage) or, during a press, ended it, stopped the widget's touches,
    /// disabled or hid it: the rest is not called.
    bool notifyTouchEvent(TouchEventType type);
    /// After a call out: whether the press `press` goes on. A widget taken
    /// from `parent` ends it quietly; one disabled, hidden or whose touches
    /// were stopped ends it as a cancel.
    bool pressGoesOn(TouchPress::Token press, Node* parent);
    /// Forgets the press and its highlight, calling out to nobody but the
    /// press-state hooks.
    void endPress();
    /// Ends the press when it is the touch's (a handler left by an exception).
    void endPressOf(Touch* touch);
    /// endPress from a scope guard, as an exception leaves a handler: an
    /// exception of the press-state hook then stops there.
    void endPressUnwinding();
    /// Ends the press and fires the cancel event.
    void cancelPress();

    TouchPress _press;
    static ChangeCount s_focusChanges;
};

} // namespace lark::ui
