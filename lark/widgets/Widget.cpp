#include "widgets/Widget.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventFocus.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Touch.h"
#include "scene/ClippingAncestors.h"
#include "widgets/LayoutComponent.h"
#include "widgets/LayoutParameter.h"

#include <new>

namespace lark::ui {

Widget* Widget::s_focusedWidget = nullptr;

// Focus changes so far: a focus callback that moves the focus itself ends
// the change that called it.
ChangeCount Widget::s_focusChanges;

Widget* Widget::create() {
    return makeRef<Widget>();
}

Widget::~Widget() {
    if (_touchListener) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    if (s_focusedWidget == this) {
        s_focusedWidget = nullptr;
    }
}

bool Widget::init() {
    if (!ProtectedNode::init()) {
        return false;
    }
    initRenderer();
    _bright = true;
    _brightStyle = BrightStyle::NORMAL;
    onPressStateNormal();
    _onFocusChanged = [this](Widget* losing, Widget* gaining) { applyFocusChange(losing, gaining); };
    _onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setIgnoreSize(true);
    return true;
}

void Widget::onEnter() {
    if (!_usingLayoutComponent && _parent) {
        refitToParentSize(_parent->getContentSize());
    }
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    // A widget that leaves the stage drops its press without a word: its
    // callbacks run no more until it is back.
    if (_press.isOn()) {
        endPress();
    }
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (_visible) {
        updateRenderers();
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
    }
}

// Touch.

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        // The handlers are members a subclass may override, which may throw
        // once the base has begun the press: the press of that touch ends
        // then, since its touch may never come back (a began not answered).
        const auto guarded = [this](Touch* touch, auto handle) {
            const RetainGuard hold(this);
            try {
                return handle();
            } catch (...) {
                endPressOf(touch);
                throw;
            }
        };
        _touchListener->touchBegan = [guarded, this](Touch* touch, Event* event) {
            return guarded(touch, [&] { return onTouchBegan(touch, event); });
        };
        _touchListener->touchMoved = [guarded, this](Touch* touch, Event* event) {
            guarded(touch, [&] { onTouchMoved(touch, event); });
        };
        _touchListener->touchEnded = [guarded, this](Touch* touch, Event* event) {
            guarded(touch, [&] { onTouchEnded(touch, event); });
        };
        _touchListener->touchCancelled = [guarded, this](Touch* touch, Event* event) {
            guarded(touch, [&] { onTouchCancelled(touch, event); });
        };
        _eventDispatcher->addListenerForNode(_touchListener, this);
    } else if (_touchListener) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
        // The rest of the press will not reach the widget now: it ends as a
        // cancel, at once, or when the touch handler that called out here
        // looks at the press again.
        if (_press.stop()) {
            cancelPress();
        }
    }
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    const Vec2 local = convertToNodeSpace(worldPoint);
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= _contentSize.width &&
           local.y <= _contentSize.height;
}

Widget* Widget::getParentWidget() const {
    return dynamic_cast<Widget*>(_parent);
}

Widget* Widget::findAncestorWidget(Node* node) const {
    for (Node* ancestor = node ? node->getParent() : nullptr; ancestor; ancestor = ancestor->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(ancestor)) {
            return widget;
        }
    }
    return nullptr;
}

bool Widget::clipsChildrenAt(const Vec2& worldPoint, bool& inside) const {
    if (!clipsChildren()) {
        return false;
    }
    inside = hitTest(worldPoint);
    return true;
}

bool Widget::isInsideClippingAncestors(const Vec2& point) {
    // The widget under test: this one, then each clipping widget the point
    // passes. A clip above it marks it affected; a clip that is no widget (a
    // scroll view) leaves none under test until the next clipping widget.
    Widget* underTest = this;
    _affectByClipping = false;
    return ClippingAncestors::contain(this, point, [&underTest](Node* clipping, bool inside) {
        if (underTest) {
            underTest->_affectByClipping = true;
        }
        underTest = inside ? dynamic_cast<Widget*>(clipping) : nullptr;
        if (underTest) {
            underTest->_affectByClipping = false;
        }
    });
}

bool Widget::takesTouches() const {
    if (!isVisible() || !isEnabled()) {
        return false;
    }
    for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) {
            return false;
        }
        const auto* widget = dynamic_cast<const Widget*>(ancestor);
        if (widget && !widget->isEnabled()) {
            return false;
        }
    }
    return true;
}

// A press lasts from the began that the widget claims to the end or the
// cancel of that touch (TouchPress). Every handler calls out (the parent
// widget's hook, the callbacks), and each call may take the widget away,
// disable or hide it, stop its touches or end the press with a touch of its
// own: the handler holds the widget and looks at the press again after each
// call. The release is the exception: the widget lets go of the press to
// report it, and the click follows the touch callback whatever that did,
// unless it took the widget away. A handler that a call leaves by an
// exception ends its touch's press without a word; the exception goes on.

bool Widget::pressGoesOn(TouchPress::Token press, Node* parent) {
    if (!_press.goesOn(press)) {
        return false; // ended, or replaced by another touch's
    }
    if (_parent != parent) {
        endPress(); // taken away: no word to its callbacks
        return false;
    }
    if (_press.isStopped() || !takesTouches()) {
        cancelPress();
        return false;
    }
    return true;
}

void Widget::endPress() {
    _press.end();
    setHighlighted(false);
}

void Widget::endPressOf(Touch* touch) {
    if (_press.isPressOf(touch)) {
        endPress();
    }
}

void Widget::endPressUnwinding() {
    // A scope guard's end, while an exception leaves a handler: the look's
    // hook may throw too, and nothing can go on from a destructor. The
    // press and the look are put back before the hook runs; the first
    // exception goes on.
    try {
        endPress();
    } catch (...) {
        log("Widget: the normal look threw as a press ended by an exception; dropped");
    }
}

void Widget::cancelPress() {
    RetainGuard hold(this);
    Node* const parent = _parent;
    const bool running = _running;
    endPress();
    // The normal look is the subclass's hook: a widget it took away hears
    // nothing more of the press.
    if (_parent != parent || (running && !_running)) {
        return;
    }
    fireCancelEvent();
}

bool Widget::onTouchBegan(Touch* touch, Event* event) {
    _hitted = false;
    if (!takesTouches()) {
        return false;
    }
    _touchBeganPosition = touch->getLocation();
    if (!hitTest(_touchBeganPosition) || !isInsideClippingAncestors(_touchBeganPosition)) {
        return false;
    }
    RetainGuard hold(this);
    const TouchPress::Handling scope(_press, touch, [this] { endPressUnwinding(); });
    Node* const parent = _parent;
    const bool running = _running;
    if (_press.isOn()) {
        // One press at a time: another finger's ends as a cancel, whose
        // callback may take the widget away, disable it, begin a press of
        // its own, or take this touch from it (its listener gone or
        // replaced: the rest of the touch would never reach it).
        EventListenerTouchOneByOne* const listener = _touchListener;
        cancelPress();
        if (_press.isOn() || _parent != parent || (running && !_running) || !takesTouches() ||
            _touchListener != listener) {
            return false;
        }
    }
    _hitted = true;
    const TouchPress::Token press = _press.begin(touch);
    // The pressed look is the subclass's hook, a call out like the others.
    setHighlighted(true);
    if (!pressGoesOn(press, parent)) {
        return true;
    }
    Widget* parentWidget = getParentWidget();
    if (_propagateTouchEvents && parentWidget) {
        RetainGuard holdParent(parentWidget);
        parentWidget->passTouchEventToParent(0, this, touch);
        if (!pressGoesOn(press, parent)) {
            return true;
        }
    }
    firePushDownEvent();
    pressGoesOn(press, parent);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch)) {
        return;
    }
    RetainGuard hold(this);
    const TouchPress::Handling scope(_press, touch, [this] { endPressUnwinding(); });
    const TouchPress::Token press = _press.token();
    Node* const parent = _parent;
    // Disabled or hidden since the last phase: the press ends here.
    if (!pressGoesOn(press, parent)) {
        return;
    }
    _touchMovePosition = touch->getLocation();
    setHighlighted(hitTest(_touchMovePosition));
    if (!pressGoesOn(press, parent)) {
        return;
    }
    Widget* parentWidget = getParentWidget();
    if (_propagateTouchEvents && parentWidget) {
        RetainGuard holdParent(parentWidget);
        parentWidget->passTouchEventToParent(1, this, touch);
        if (!pressGoesOn(press, parent)) {
            return;
        }
    }
    fireMoveEvent();
    pressGoesOn(press, parent);
}

void Widget::onTouchEnded(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch)) {
        return;
    }
    RetainGuard hold(this);
    const TouchPress::Handling scope(_press, touch, [this] { endPressUnwinding(); });
    const TouchPress::Token press = _press.token();
    Node* const parent = _parent;
    const bool running = _running;
    if (!pressGoesOn(press, parent)) {
        return;
    }
    _touchEndPosition = touch->getLocation();
    Widget* parentWidget = getParentWidget();
    if (_propagateTouchEvents && parentWidget) {
        RetainGuard holdParent(parentWidget);
        parentWidget->passTouchEventToParent(2, this, touch);
        if (!pressGoesOn(press, parent)) {
            return;
        }
    }
    const bool highlighted = _highlight;
    endPress();
    // The normal look's hook may take the widget away: then the end goes
    // untold. Whatever else it changed, the press keeps its end.
    if (_parent != parent || (running && !_running)) {
        return;
    }
    if (highlighted) {
        fireReleaseEvent();
    } else {
        fireCancelEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* event) {
    if (!_press.isPressOf(touch)) {
        return;
    }
    cancelPress();
}

void Widget::passTouchEventToParent(int phase, Widget* sender, Touch* touch) {
    if (Widget* parent = getParentWidget()) {
        RetainGuard hold(parent);
        parent->passTouchEventToParent(phase, sender, touch);
    }
}

void Widget::addTouchEventListener(Ref* target, SEL_TouchEvent selector) {
    _touchEventListener = target;
    _touchEventSelector = selector;
}

bool Widget::notifyTouchEvent(TouchEventType type) {
    RetainGuard hold(this);
    Node* const parent = _parent;
    const bool running = _running;
    const bool pressing = _press.isOn();
    const TouchPress::Token press = _press.token();
    const auto goesOn = [&] {
        return _parent == parent && (!running || _running) &&
               (!pressing || (_press.goesOn(press) && !_press.isStopped() && takesTouches()));
    };
    if (_touchEventCallback) {
        // A copy: the callback may set another one, which frees this one.
        const ccWidgetTouchCallback callback = _touchEventCallback;
        callback(this, type);
        if (!goesOn()) {
            return false;
        }
    }
    if (_touchEventListener && _touchEventSelector) {
        Ref* const target = _touchEventListener;
        const SEL_TouchEvent selector = _touchEventSelector;
        RetainGuard holdTarget(target);
        (target->*selector)(this, type);
        if (!goesOn()) {
            return false;
        }
    }
    return true;
}

void Widget::firePushDownEvent() {
    notifyTouchEvent(TouchEventType::BEGAN);
}

void Widget::fireMoveEvent() {
    notifyTouchEvent(TouchEventType::MOVED);
}

void Widget::fireReleaseEvent() {
    RetainGuard hold(this);
    // The press is over: the click follows its end whatever the touch
    // callback did (disabling the widget against a second press is common),
    // unless it took the widget away.
    if (!notifyTouchEvent(TouchEventType::ENDED) || !_clickEventListener) {
        return;
    }
    const ccWidgetClickCallback callback = _clickEventListener;
    callback(this);
}

void Widget::fireCancelEvent() {
    notifyTouchEvent(TouchEventType::CANCELED);
}

// Press state.

void Widget::setBright(bool bright) {
    _bright = bright;
    if (_bright) {
        _brightStyle = BrightStyle::NORMAL;
        onPressStateNormal();
    } else {
        onPressStateDisabled();
    }
}

void Widget::setHighlighted(bool highlighted) {
    if (highlighted == _highlight) {
        return;
    }
    _highlight = highlighted;
    if (_bright) {
        const BrightStyle style = highlighted ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL;
        if (_brightStyle == style) {
            return;
        }
        _brightStyle = style;
        if (highlighted) {
            onPressStatePressed();
        } else {
            onPressStateNormal();
        }
    } else {
        onPressStateDisabled();
    }
}

// Scale and flips.

void Widget::setScaleX(float scaleX) {
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Widget::getScaleX() const {
    const float scale = ProtectedNode::getScaleX();
    return _flippedX ? -scale : scale;
}

void Widget::setScaleY(float scaleY) {
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleY() const {
    const float scale = ProtectedNode::getScaleY();
    return _flippedY ? -scale : scale;
}

// The setters of one axis are members a subclass may override, which may
// let go of the widget: it is held until the last axis is set.

void Widget::setScale(float scale) {
    RetainGuard hold(this);
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

void Widget::setScale(float scaleX, float scaleY) {
    RetainGuard hold(this);
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Widget::setFlippedX(bool flipped) {
    const float scale = getScaleX();
    _flippedX = flipped;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flipped) {
    const float scale = getScaleY();
    _flippedY = flipped;
    setScaleY(scale);
}

// Size and position.

Size Widget::referenceSize() const {
    if (Widget* parent = getParentWidget()) {
        return parent->getContentSize();
    }
    return _parent ? _parent->getContentSize() : Size();
}

void Widget::setContentSize(const Size& size) {
    ProtectedNode::setContentSize(size);
    _customSize = size;
    if (!_unifySize && _ignoreSize) {
        // The renderer's size; for a plain widget that is the content size itself.
        ProtectedNode::setContentSize(getRendererSize());
    }
    if (!_usingLayoutComponent && _running) {
        const Size reference = referenceSize();
        _sizePercent.x = reference.width > 0.0f ? _customSize.width / reference.width : 0.0f;
        _sizePercent.y = reference.height > 0.0f ? _customSize.height / reference.height : 0.0f;
    }
    // The subclass's hook may let go of the widget.
    RetainGuard hold(this);
    onSizeChanged();
}

void Widget::setSizePercent(const Vec2& percent) {
    // The new size reaches the subclass's size hook, which may let go of the
    // widget or drop its layout component: both are held.
    RetainGuard hold(this);
    if (_usingLayoutComponent) {
        LayoutComponent* component = obtainLayoutComponent();
        if (!component) {
            return;
        }
        RetainGuard holdComponent(component);
        component->setPercentContentSizeEnabled(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    if (_running) {
        const Size reference = referenceSize();
        size = Size(reference.width * percent.x, reference.height * percent.y);
    }
    if (_ignoreSize) {
        setContentSize(getRendererSize());
    } else {
        setContentSize(size);
    }
    _customSize = size;
}

void Widget::setPosition(const Vec2& position) {
    if (!_usingLayoutComponent && _running) {
        if (Widget* parent = getParentWidget()) {
            const Size& size = parent->getContentSize();
            if (size.width > 0.0f && size.height > 0.0f) {
                _positionPercent = Vec2(position.x / size.width, position.y / size.height);
            } else {
                _positionPercent = Vec2::ZERO;
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Vec2& percent) {
    _positionPercent = percent;
    if (_running && !_usingLayoutComponent) {
        const Size reference = referenceSize();
        setPosition(Vec2(reference.width * percent.x, reference.height * percent.y));
    }
}

void Widget::refitToParentSize(const Size& parentSize) {
    // The size hook may let go of the widget.
    RetainGuard hold(this);
    if (_sizeType == SizeType::PERCENT) {
        const Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        if (_ignoreSize) {
            setContentSize(getRendererSize());
        } else {
            setContentSize(size);
        }
        _customSize = size;
    } else {
        if (_ignoreSize) {
            setContentSize(getRendererSize());
        } else {
            setContentSize(_customSize);
        }
        _sizePercent.x = parentSize.width > 0.0f ? _customSize.width / parentSize.width : 0.0f;
        _sizePercent.y = parentSize.height > 0.0f ? _customSize.height / parentSize.height : 0.0f;
    }

    Vec2 position = getPosition();
    if (_positionType == PositionType::PERCENT) {
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
    } else if (parentSize.width > 0.0f && parentSize.height > 0.0f) {
        _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
    } else {
        _positionPercent = Vec2::ZERO;
    }
    setPosition(position);
}

void Widget::onSizeChanged() {
    if (_usingLayoutComponent) {
        return;
    }
    // A copy: a child's refit may change the children (a widget's own
    // setContentSize or setPosition); the copy holds them until it ends,
    // and a child that left meanwhile is no longer fitted here.
    RetainGuard hold(this);
    const Vector<Node*> children = _children;
    for (Node* child : children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->getParent() == this) {
            widget->refitToParentSize(_contentSize);
        }
    }
}

void Widget::setIgnoreSize(bool ignore) {
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (ignore == _ignoreSize) {
        return;
    }
    _ignoreSize = ignore;
    if (_ignoreSize) {
        setContentSize(getRendererSize());
    } else {
        setContentSize(_customSize);
    }
}

LayoutComponent* Widget::obtainLayoutComponent() {
    auto* component = dynamic_cast<LayoutComponent*>(getComponent(LayoutComponent::kName));
    if (!component) {
        component = LayoutComponent::create();
        if (component && !addComponent(component)) {
            component = nullptr;
        }
    }
    return component;
}

float Widget::getLeftBoundary() const {
    return getPosition().x - getAnchorPoint().x * _contentSize.width;
}

float Widget::getBottomBoundary() const {
    return getPosition().y - getAnchorPoint().y * _contentSize.height;
}

float Widget::getRightBoundary() const {
    return getLeftBoundary() + _contentSize.width;
}

float Widget::getTopBoundary() const {
    return getBottomBoundary() + _contentSize.height;
}

// Layout parameters.

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (!parameter) {
        return;
    }
    _layoutParameterDictionary.insert(parameter->getLayoutType(), parameter);
    _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const {
    return _layoutParameterDictionary.at(_layoutParameterType);
}

LayoutParameter* Widget::getLayoutParameter(int32_t type) const {
    return _layoutParameterDictionary.at(type);
}

// Focus.

Widget* Widget::getFocusedWidget() {
    return s_focusedWidget;
}

void Widget::setFocused(bool focused) {
    _focused = focused;
    if (focused) {
        s_focusedWidget = this;
    } else if (s_focusedWidget == this) {
        s_focusedWidget = nullptr;
    }
}

void Widget::dispatchFocusEvent(Widget* losing, Widget* gaining) {
    if (losing && !losing->isFocused()) {
        losing = s_focusedWidget;
    }
    if (losing == gaining) {
        return;
    }
    // Both widgets are held while their callbacks and the focus event's
    // listeners run; a callback that moves the focus itself ends this change.
    RetainGuard holdLosing(losing);
    RetainGuard holdGaining(gaining);
    const ChangeCount::Mark change = s_focusChanges.note();
    if (gaining && gaining->_onFocusChanged) {
        const FocusChangedCallback callback = gaining->_onFocusChanged;
        callback(losing, gaining);
        if (s_focusChanges.changedSince(change)) {
            return;
        }
    }
    if (losing && losing->_onFocusChanged) {
        const FocusChangedCallback callback = losing->_onFocusChanged;
        callback(losing, gaining);
        if (s_focusChanges.changedSince(change)) {
            return;
        }
    }
    EventFocus event(losing, gaining);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

Widget* Widget::moveFocus(Widget* losing, Widget* gaining) {
    if (gaining) {
        gaining->retain();
        gaining->autorelease();
    }
    dispatchFocusEvent(losing, gaining);
    return gaining;
}

void Widget::applyFocusChange(Widget* losing, Widget* gaining) {
    if (losing) {
        losing->_focused = false;
    }
    if (gaining) {
        gaining->_focused = true;
    }
    s_focusedWidget = gaining;
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // The callbacks below may take either away; the search goes on from them.
    RetainGuard hold(this);
    RetainGuard holdCurrent(current);
    if (_onNextFocusedWidget) {
        const NextFocusCallback callback = _onNextFocusedWidget;
        if (Widget* next = callback(direction)) {
            return moveFocus(this, next);
        }
    }
    if (!_focused && !(current && current->isLayoutContainer())) {
        return current;
    }
    Widget* parent = getParentWidget();
    if (parent && parent->isLayoutContainer()) {
        return parent->findNextFocusedWidget(direction, current);
    }
    if (!current || !current->isLayoutContainer()) {
        return current;
    }
    return current->findNextFocusedWidget(direction, current);
}

// Cloning.

Widget* Widget::createCloneInstance() {
    return Widget::create();
}

Widget* Widget::clone() {
    // The copy's members are the subclass's, and may take this widget away.
    RetainGuard hold(this);
    Widget* copy = createCloneInstance();
    if (copy) {
        copy->copyProperties(this);
        copy->copyClonedWidgetChildren(this);
    }
    return copy;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
    if (!model) {
        return;
    }
    // The copies' members may change the model's children: the walk goes
    // over a held copy, and a child that left the model before its turn is
    // not copied.
    RetainGuard hold(this);
    RetainGuard holdModel(model);
    const Vector<Node*> children = model->getChildren();
    for (Node* child : children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget || widget->getParent() != model) {
            continue;
        }
        Widget* copy = widget->createCloneInstance();
        if (!copy) {
            continue;
        }
        copy->copyProperties(widget);
        copy->copyClonedWidgetChildren(widget);
        addChild(copy);
    }
}

void Widget::copyProperties(Widget* model) {
    if (!model) {
        return;
    }
    // The setters below are virtual, and so is the parameters' copying: both
    // widgets are held, and the parameters are copied from a held copy of
    // the model's table.
    RetainGuard hold(this);
    RetainGuard holdModel(model);
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    _actionTag = model->_actionTag;
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->getContentSize());
    _customSize = model->_customSize;
    _sizeType = model->_sizeType;
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    _touchEventCallback = model->_touchEventCallback;
    _touchEventListener = model->_touchEventListener;
    _touchEventSelector = model->_touchEventSelector;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    copySpecialProperties(model);
    const Map<int, LayoutParameter*> parameters = model->_layoutParameterDictionary;
    for (const auto& entry : parameters) {
        setLayoutParameter(entry.second->clone());
    }
}

} // namespace lark::ui
