#pragma once

#include "toolkit/XTouchType.h"

#include "core/SeenChanges.h"
#include "scene/Layer.h"

#include <cstdint>
#include <string>

class XMenu;
class XMenuNode;
class XMenuSprite;

namespace lark {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Scene;
class Sprite;
} // namespace lark

/// The intro: three full-screen pictures that advance every 2 seconds or by a
/// horizontal swipe, an enter button on the last one, then the main screen.
/// The back key leaves the application at once; the enter button and the
/// end of the last slide's period push the main screen. Each acts only while
/// the intro is showing (XScreens::isShowing): the button pressed in the
/// frame in which the period ends pushes one main screen.
class MainLayer : public lark::Layer {
public:
    static constexpr int kSlideCount = 3;
    static constexpr float kPeriod = 2.0f;
    /// A horizontal move of more than this many points is a swipe.
    static constexpr float kSwipeDistance = 10.0f;
    static constexpr const char* kTimerKey = "changeView";
    static constexpr const char* kEnterImage = "jinru.png";
    static const char* const kSlideImages[kSlideCount];

    static lark::Scene* createScene();
    static MainLayer* create();

    ~MainLayer() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;

    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;
    void onTouchMoved(lark::Touch* touch, lark::Event* event) override;
    void onTouchEnded(lark::Touch* touch, lark::Event* event) override;
    void onTouchCancelled(lark::Touch* touch, lark::Event* event) override;
    void onKeyPressed(lark::EventKeyboard::KeyCode keyCode, lark::Event* event) override;
    void onKeyReleased(lark::EventKeyboard::KeyCode keyCode, lark::Event* event) override;

    void showSlide();
    void onTimer(float delta);
    void onEnterItem(XMenuNode* item, XTouchType type);

    int getCurrentSlide() const { return _currentSlide; }
    lark::Sprite* getSlideSprite() const { return _slideSprite; }
    XMenuSprite* getEnterButton() const { return _enterButton; }

private:
    /// Pushes the screen that follows the intro, while the intro is showing.
    void pushNextScreen();
    /// Stretches the slide over the layer.
    void fitSlide();

    lark::EventListenerKeyboard* _keyListener = nullptr;
    lark::EventListenerTouchOneByOne* _touchListener = nullptr;
    int _currentSlide = 0;
    /// When the touch that may swipe went down (XScreens::inputMark), and
    /// when a slide last came.
    uint32_t _touchGiven = 0;
    lark::SeenChanges::Part _slideShown;
    lark::Sprite* _slideSprite = nullptr;
    XMenuSprite* _enterButton = nullptr;
};
