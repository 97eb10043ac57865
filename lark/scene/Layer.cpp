/*
 * Implements a node that fills the window and turns each kind of input on or off. Each setter for
 * touch, keyboard or accelerometer keeps a flag. When enabled, it creates a listener whose
 * callbacks forward to the virtual handlers and registers it with the event dispatcher under this
 * node; disabling removes that listener. Touch mode and swallowing are read only when the touch
 * listener is built, so changing either while touch is on rebuilds it by switching touch off and
 * back on. Every handler does nothing by default except onTouchBegan, which claims the touch.
 */
#include "scene/Layer.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerAcceleration.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/RetainGuard.h"
#include "core/StringUtils.h"
#include "platform/Device.h"

namespace lark {

Layer* Layer::create() {
    return makeRef<Layer>();
}

// Position places the lower-left corner and ignores the anchor, which is still set to the centre.
Layer::Layer() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

// Node's destructor removes the listeners registered under this layer.
Layer::~Layer() = default;

std::string Layer::description() const {
    return formatString("<Layer | Tag = %d>", _tag);
}

// LayerColor's initialisation calls this first and then replaces the size with its own.
bool Layer::init() {
    setContentSize(_director->getWinSize());
    return true;
}

// Returning true claims the touch for a one-by-one listener.
bool Layer::onTouchBegan(Touch* touch, Event* event) {
    return true;
}

void Layer::onTouchMoved(Touch* touch, Event* event) {}
void Layer::onTouchEnded(Touch* touch, Event* event) {}
void Layer::onTouchCancelled(Touch* touch, Event* event) {}
void Layer::onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
void Layer::onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
void Layer::onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}
void Layer::onAcceleration(Acceleration* acceleration, Event* event) {}
void Layer::onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {}

void Layer::setTouchEnabled(bool enabled) {
    // A call that changes nothing returns here, so the rebuilds in setTouchMode and
    // setSwallowsTouches must switch touch off and then on.
    if (_touchEnabled == enabled) {
        return;
    }
    _touchEnabled = enabled;
    if (!enabled) {
        if (_touchListener) {
            _eventDispatcher->removeEventListener(_touchListener);
            _touchListener = nullptr;
        }
        return;
    }
    // An existing listener is kept as it is.
    if (_touchListener) {
        return;
    }
    // Any mode other than TOUCH_ALL_AT_ONCE gets the one-by-one listener, and only that listener
    // takes the swallow setting.
    if (_touchMode != TOUCH_ALL_AT_ONCE) {
        EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
        if (!listener) {
            return;
        }
        listener->setSwallowTouches(_swallowsTouches);
        // Each callback holds the layer across its handler, which may remove the layer from the
        // scene.
        listener->touchBegan = [this](Touch* touch, Event* event) {
            const RetainGuard hold(this);
            return onTouchBegan(touch, event);
        };
        listener->touchMoved = [this](Touch* touch, Event* event) {
            const RetainGuard hold(this);
            onTouchMoved(touch, event);
        };
        listener->touchEnded = [this](Touch* touch, Event* event) {
            const RetainGuard hold(this);
            onTouchEnded(touch, event);
        };
        listener->touchCancelled = [this](Touch* touch, Event* event) {
            const RetainGuard hold(this);
            onTouchCancelled(touch, event);
        };
        _touchListener = listener;
    } else {
        EventListenerTouchAllAtOnce* listener = EventListenerTouchAllAtOnce::create();
        if (!listener) {
            return;
        }
        listener->touchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
            const RetainGuard hold(this);
            onTouchesBegan(touches, event);
        };
        listener->touchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
            const RetainGuard hold(this);
            onTouchesMoved(touches, event);
        };
        listener->touchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
            const RetainGuard hold(this);
            onTouchesEnded(touches, event);
        };
        listener->touchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
            const RetainGuard hold(this);
            onTouchesCancelled(touches, event);
        };
        _touchListener = listener;
    }
    // The listener is registered under this node, so its dispatch follows the node's scene-graph
    // priority. The dispatcher holds the listener; _touchListener only points at it.
    _eventDispatcher->addListenerForNode(_touchListener, this);
}

void Layer::setTouchMode(int32_t mode) {
    if (_touchMode == mode) {
        return;
    }
    _touchMode = mode;
    // Toggling rebuilds the listener for the new mode. When touch is off, the mode is just kept
    // for the next enabling.
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setSwallowsTouches(bool swallows) {
    if (_swallowsTouches == swallows) {
        return;
    }
    _swallowsTouches = swallows;
    // Same rebuild as in setTouchMode, so the new swallow setting reaches a fresh one-by-one
    // listener.
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (_keyboardEnabled == enabled) {
        return;
    }
    _keyboardEnabled = enabled;
    // Any old listener is removed first, whichever way the flag changes.
    if (_keyboardListener) {
        _eventDispatcher->removeEventListener(_keyboardListener);
        _keyboardListener = nullptr;
    }
    if (!enabled) {
        return;
    }
    EventListenerKeyboard* listener = EventListenerKeyboard::create();
    if (!listener) {
        return;
    }
    listener->keyPressed = [this](EventKeyboard::KeyCode code, Event* event) {
        const RetainGuard hold(this);
        onKeyPressed(code, event);
    };
    listener->keyReleased = [this](EventKeyboard::KeyCode code, Event* event) {
        const RetainGuard hold(this);
        onKeyReleased(code, event);
    };
    _eventDispatcher->addListenerForNode(listener, this);
    _keyboardListener = listener;
}

void Layer::setAccelerometerEnabled(bool enabled) {
    if (_accelerometerEnabled == enabled) {
        return;
    }
    _accelerometerEnabled = enabled;
    // The device sensor is switched before the listener is made, and it stays switched even if the
    // listener cannot be created.
    Device::setAccelerometerEnabled(enabled);
    if (_accelerationListener) {
        _eventDispatcher->removeEventListener(_accelerationListener);
        _accelerationListener = nullptr;
    }
    if (!enabled) {
        return;
    }
    EventListenerAcceleration* listener =
        EventListenerAcceleration::create([this](Acceleration* acceleration, Event* event) {
            const RetainGuard hold(this);
            onAcceleration(acceleration, event);
        });
    if (!listener) {
        return;
    }
    _eventDispatcher->addListenerForNode(listener, this);
    _accelerationListener = listener;
}

void Layer::setAccelerometerInterval(double interval) {
    // In any other state the interval is dropped, not stored for a later enable.
    if (_accelerometerEnabled && _running) {
        Device::setAccelerometerInterval(static_cast<float>(interval));
    }
}

} // namespace lark
