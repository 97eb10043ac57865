#pragma once

#include "core/EventKeyboard.h"
#include "scene/Node.h"

#include <string>
#include <vector>

namespace lark {

class Acceleration;
class Event;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;
class Touch;

/// A full-window node that can receive input. Touches (all at once or one
/// by one), keys and accelerometer samples are each switched on by the layer,
/// which then registers a listener under its own scene-graph priority bound
/// to the virtual handlers below; subclasses receive input by overriding
/// them. The position names the layer's lower-left corner.
class Layer : public Node {
public:
    /// Touch modes.
    static constexpr int32_t TOUCH_ALL_AT_ONCE = 0;
    static constexpr int32_t TOUCH_ONE_BY_ONE = 1;

    static Layer* create();

    Layer();
    ~Layer() override;

    std::string description() const override;
    /// Takes the director's window size as content size.
    bool init() override;

    /// Claims every touch offered to it.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);

    /// 0 all at once (the default), anything else one by one. A change
    /// rebuilds the touch listener when touch is on.
    virtual void setTouchMode(int32_t mode);
    virtual int32_t getTouchMode() const { return _touchMode; }
    /// Whether the one-by-one listener keeps the touches it claims from the
    /// listeners after it. A change rebuilds the touch listener when touch is on.
    virtual void setSwallowsTouches(bool swallows);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    /// Switches the device's accelerometer and this layer's listener.
    virtual void setAccelerometerEnabled(bool enabled);
    /// The device's sampling interval; only while enabled and running.
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    /// The back key arrives here as key code 6.
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

    bool isTouchEnabled() const { return _touchEnabled; }
    /// Creates (or removes) the touch listener of the current mode.
    void setTouchEnabled(bool enabled);

protected:
    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    // Held by the event dispatcher; plain pointers here.
    EventListener* _touchListener = nullptr;
    EventListenerKeyboard* _keyboardListener = nullptr;
    EventListenerAcceleration* _accelerationListener = nullptr;
    int32_t _touchMode = TOUCH_ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

} // namespace lark
