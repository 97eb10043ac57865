#include "screens/MainLayer.h"

#include "screens/XRootLayer.h"
#include "state/ProcessExit.h"
#include "state/XMain.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/Log.h"
#include "core/Touch.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <algorithm>

const char* const MainLayer::kSlideImages[MainLayer::kSlideCount] = {"02g.png", "03g.png", "04g.png"};

lark::Scene* MainLayer::createScene() {
    lark::Scene* scene = lark::Scene::create();
    if (!scene) {
        return nullptr;
    }
    if (MainLayer* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

MainLayer* MainLayer::create() {
    return lark::makeRef<MainLayer>();
}

MainLayer::~MainLayer() {
    // A layer that never entered still has the keyboard listener of init;
    // and no listener outlives the layer it names, whatever became of its
    // exit.
    lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    if (_keyListener) {
        dispatcher->removeEventListener(_keyListener);
    }
    if (_touchListener) {
        dispatcher->removeEventListener(_touchListener);
    }
}

bool MainLayer::init() {
    if (!lark::Layer::init()) {
        return false;
    }
    lark::Director* director = lark::Director::getInstance();
    const lark::Size visible = director->getVisibleSize();
    const lark::Vec2 origin = director->getVisibleOrigin();
    const float statusBar = XMain::getInstance()->getStatusBarHeight();

    XMenu* menu = XMenu::create(-1024);
    menu->setPosition(lark::Vec2(0, 0));
    addChild(menu, 2);

    if (lark::LayerColor* background =
            lark::LayerColor::create(lark::Color4B(255, 255, 255, 255), visible.width, visible.height)) {
        background->setPosition(origin);
        addChild(background, 0);
    }

    _enterButton = XMenuSprite::create(kEnterImage, "", "",
                                       [this](XMenuNode* item, XTouchType type) { onEnterItem(item, type); });
    if (_enterButton) {
        _enterButton->setPosition(lark::Vec2(visible.width * 0.5f, statusBar + 60));
        menu->addChild(_enterButton);
        _enterButton->setVisible(false);
        _enterButton->setTouchEnabled(false);
    }

    _keyListener = lark::EventListenerKeyboard::create();
    _keyListener->keyPressed = [](lark::EventKeyboard::KeyCode code, lark::Event*) {
        if (code == lark::EventKeyboard::KeyCode::Back) {
            XScreens::backKeyPressed();
        }
    };
    _keyListener->keyReleased = [this](lark::EventKeyboard::KeyCode code, lark::Event* event) {
        onKeyReleased(code, event);
    };
    getEventDispatcher()->addListenerForNode(_keyListener, this);
    return true;
}

void MainLayer::onEnter() {
    lark::Node::onEnter();
    // A child's entry may have taken the layer off the stage, and maybe put
    // it back: that entry set it up.
    if (!isRunning()) {
        return;
    }

    if (!_slideSprite) {
        const char* picture = kSlideImages[std::clamp(_currentSlide, 0, kSlideCount - 1)];
        _slideSprite = lark::Sprite::create(picture);
        if (_slideSprite) {
            addChild(_slideSprite);
        } else {
            lark::log("MainLayer: the slide %s is missing", picture);
        }
    }
    fitSlide();

    // An exit overtaken by this entry kept its listener and its timer.
    if (_touchListener) {
        return;
    }
    _touchListener = lark::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(false);
    _touchListener->touchBegan = [this](lark::Touch* touch, lark::Event* event) {
        return onTouchBegan(touch, event);
    };
    _touchListener->touchMoved = [this](lark::Touch* touch, lark::Event* event) {
        onTouchMoved(touch, event);
    };
    _touchListener->touchEnded = [this](lark::Touch* touch, lark::Event* event) {
        onTouchEnded(touch, event);
    };
    _touchListener->touchCancelled = [this](lark::Touch* touch, lark::Event* event) {
        onTouchCancelled(touch, event);
    };
    getEventDispatcher()->addListenerWithFixedPriority(_touchListener, -1);

    scheduleCallback([this](float delta) { onTimer(delta); }, kPeriod, kTimerKey);
}

void MainLayer::onExit() {
    lark::Node::onExit();
    // Put back on the stage by a child's exit: its entry stands.
    if (isRunning()) {
        return;
    }
    if (_keyListener) {
        getEventDispatcher()->removeEventListener(_keyListener);
        _keyListener = nullptr;
    }
    if (_touchListener) {
        getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener = nullptr;
    }
    unscheduleByKey(kTimerKey);
}

void MainLayer::fitSlide() {
    if (!_slideSprite) {
        return;
    }
    const lark::Size layer = getContentSize();
    const lark::Size picture = _slideSprite->getContentSize();
    _slideSprite->setPosition(lark::Vec2(layer.width / 2, layer.height / 2));
    _slideSprite->setScaleX(picture.width > 0 ? layer.width / picture.width : 1.0f);
    _slideSprite->setScaleY(picture.height > 0 ? layer.height / picture.height : 1.0f);
}

void MainLayer::onTimer(float) {
    const int shown = _currentSlide++;
    if (shown < kSlideCount - 1) {
        showSlide();
    } else {
        // The last slide has been shown for a full period.
        pushNextScreen();
    }
}

void MainLayer::showSlide() {
    unscheduleByKey(kTimerKey);
    _currentSlide = std::clamp(_currentSlide, 0, kSlideCount - 1);
    _slideShown.note();
    if (_slideSprite) {
        _slideSprite->setTexture(kSlideImages[_currentSlide]);
        fitSlide();
    }
    if (_enterButton) {
        const bool last = _currentSlide == kSlideCount - 1;
        _enterButton->setVisible(last);
        _enterButton->setTouchEnabled(last);
    }
    scheduleCallback([this](float delta) { onTimer(delta); }, kPeriod, kTimerKey);
}

bool MainLayer::onTouchBegan(lark::Touch*, lark::Event*) {
    _touchGiven = XScreens::inputMark();
    return true;
}

void MainLayer::onTouchMoved(lark::Touch*, lark::Event*) {}

void MainLayer::onTouchCancelled(lark::Touch*, lark::Event*) {}

void MainLayer::onTouchEnded(lark::Touch* touch, lark::Event*) {
    // A swipe turns from the slide the user saw as it began.
    if (!_slideShown.unchangedSince(_touchGiven)) {
        return;
    }
    const float x0 = touch->getStartLocation().x;
    const float x1 = touch->getLocation().x;
    if (x1 - x0 > kSwipeDistance) {
        --_currentSlide;
        showSlide();
    } else if (x0 - x1 > kSwipeDistance) {
        ++_currentSlide;
        showSlide();
    }
}

void MainLayer::onKeyPressed(lark::EventKeyboard::KeyCode, lark::Event*) {}

void MainLayer::onKeyReleased(lark::EventKeyboard::KeyCode keyCode, lark::Event*) {
    // Once the main screen is asked for, the intro is being left: a back key
    // handled in the same frame reaches a screen that is going.
    if (keyCode == lark::EventKeyboard::KeyCode::Back && XScreens::mayGoBack(this) &&
        XScreens::backKeyStands()) {
        lark::log("MainLayer: back key on the intro, leaving");
        ProcessExit::leave(0);
    }
}

void MainLayer::onEnterItem(XMenuNode*, XTouchType type) {
    if (type == XTouchType::ReleasedInside) {
        pushNextScreen();
    }
}

void MainLayer::pushNextScreen() {
    // The enter button and the timer can both end the intro in one frame, and
    // the button can be pressed twice in one: the first of them pushes.
    if (XScreens::isShowing(this)) {
        XScreens::push(XRootLayer::createScene());
    }
}
