/*
 * Tests the event listener kinds and their events. Each kind is checked for its type code, its id
 * and when it reports itself available. The tests check how each listener's generic callback
 * passes an event on to the typed callback for that kind, and what a clone copies from a
 * registered listener. They also check how a Touch keeps its start, previous and current points,
 * and the order of a focus event's constructor arguments. The fixture empties PoolManager's
 * current pool after each test, so objects created in one test are gone before the next.
 */
#include "core/AutoreleasePool.h"
#include "core/EventAcceleration.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventFocus.h"
#include "core/EventKeyboard.h"
#include "core/EventListenerAcceleration.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/PoolManager.h"
#include "core/Touch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lark;

class EventListenerTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Every kind's id, type code and availability rule.
TEST_F(EventListenerTest, KindsIdsAndAvailability) {
    // Each row builds its listener through make, so callbacks set on one row's listener never
    // reach another row.
    struct Case {
        const char* name;
        std::function<EventListener*()> make;
        EventListener::Type type;
        std::string id;
        bool available;
    };
    // Availability is not the same for every kind. For one-by-one touch, only touchBegan counts,
    // so touchEnded alone still gives false. For all-at-once touch, touchesEnded alone is enough.
    // A custom listener needs a non-null callback, and the acceleration rows always pass one.
    const std::vector<Case> cases = {
        {"one-by-one without touchBegan", [] { return EventListenerTouchOneByOne::create(); },
         EventListener::Type::TouchOneByOne, "__lk_touch_one_by_one", false},
        {"one-by-one with touchEnded only",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->touchEnded = [](Touch*, Event*) {};
             return l;
         },
         EventListener::Type::TouchOneByOne, "__lk_touch_one_by_one", false},
        {"one-by-one with touchBegan",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->touchBegan = [](Touch*, Event*) { return true; };
             return l;
         },
         EventListener::Type::TouchOneByOne, "__lk_touch_one_by_one", true},
        {"all-at-once without callbacks", [] { return EventListenerTouchAllAtOnce::create(); },
         EventListener::Type::TouchAllAtOnce, "__lk_touch_all_at_once", false},
        {"all-at-once with touchesEnded only",
         [] {
             auto* l = EventListenerTouchAllAtOnce::create();
             l->touchesEnded = [](const std::vector<Touch*>&, Event*) {};
             return l;
         },
         EventListener::Type::TouchAllAtOnce, "__lk_touch_all_at_once", true},
        {"keyboard without callbacks", [] { return EventListenerKeyboard::create(); },
         EventListener::Type::Keyboard, "__lk_keyboard", false},
        {"keyboard with keyReleased",
         [] {
             auto* l = EventListenerKeyboard::create();
             l->keyReleased = [](EventKeyboard::KeyCode, Event*) {};
             return l;
         },
         EventListener::Type::Keyboard, "__lk_keyboard", true},
        {"acceleration", [] { return EventListenerAcceleration::create([](Acceleration*, Event*) {}); },
         EventListener::Type::Acceleration, "__lk_acceleration", true},
        {"custom with a callback", [] { return EventListenerCustom::create("ping", [](EventCustom*) {}); },
         EventListener::Type::Custom, "ping", true},
        {"custom without a callback", [] { return EventListenerCustom::create("ping", nullptr); },
         EventListener::Type::Custom, "ping", false},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with the row's name, since every row runs the
        // same assertions.
        SCOPED_TRACE(c.name);
        EventListener* listener = c.make();
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->getType(), c.type);
        EXPECT_EQ(listener->getListenerId(), c.id);
        EXPECT_EQ(listener->checkAvailable(), c.available);
        // A new listener is unregistered, paused and enabled.
        EXPECT_FALSE(listener->isRegistered());
        // Paused holds only until a dispatcher registers the listener; the clone test shows it
        // unpaused after addListenerWithFixedPriority.
        EXPECT_TRUE(listener->isPaused());
        EXPECT_TRUE(listener->isEnabled());
    }
    // Default touch state of a one-by-one listener: it does not swallow touches and has claimed
    // none.
    auto* oneByOne = EventListenerTouchOneByOne::create();
    EXPECT_FALSE(oneByOne->swallowTouches);
    EXPECT_TRUE(oneByOne->claimedTouches.empty());
}

// A key goes to the callback of its own phase only; there is no fallback.
TEST_F(EventListenerTest, KeyboardBridgeCallsThePhaseCallbackOnly) {
    // pressed sets the phase of the event, and hasPressed and hasReleased decide which callbacks
    // are installed. expected is the log the callbacks must leave.
    struct Case {
        bool pressed;
        bool hasPressed;
        bool hasReleased;
        std::vector<std::string> expected;
    };
    // The third row sends a pressed event with only keyReleased installed, and the fourth sends a
    // released event with only keyPressed installed. Both must log nothing. The expected strings
    // take KeyCode::Back to be 6 when cast to int.
    const std::vector<Case> cases = {
        {true, true, true, {"pressed 6"}},
        {false, true, true, {"released 6"}},
        {true, false, true, {}},
        {false, true, false, {}},
    };
    for (const Case& c : cases) {
        // The flags print as 0 or 1 digits, so a trace reads, for example, "pressed 1 callbacks
        // 01".
        SCOPED_TRACE(testing::Message()
                     << "pressed " << c.pressed << " callbacks " << c.hasPressed << c.hasReleased);
        std::vector<std::string> calls;
        auto* listener = EventListenerKeyboard::create();
        EventKeyboard event(EventKeyboard::KeyCode::Back, c.pressed);
        if (c.hasPressed) {
            // Captures by reference so the log and the event outlive the lambda. The check on e
            // shows that the bridge hands over the same Event it was given.
            listener->keyPressed = [&](EventKeyboard::KeyCode code, Event* e) {
                EXPECT_EQ(e, &event);
                calls.push_back("pressed " + std::to_string(static_cast<int>(code)));
            };
        }
        if (c.hasReleased) {
            listener->keyReleased = [&](EventKeyboard::KeyCode code, Event* e) {
                EXPECT_EQ(e, &event);
                calls.push_back("released " + std::to_string(static_cast<int>(code)));
            };
        }
        // Calls the listener's generic Event* callback directly, without a dispatcher, so only the
        // bridge's routing is tested.
        listener->getCallback()(&event);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(EventListenerTest, CustomAndAccelerationBridgesPassTheEvent) {
    EventCustom custom("ping");
    EXPECT_EQ(custom.getType(), Event::Type::Custom);
    // A custom event created with only a name carries no user data.
    EXPECT_EQ(custom.getUserData(), nullptr);
    EventCustom* seen = nullptr;
    auto* customListener = EventListenerCustom::create("ping", [&](EventCustom* e) { seen = e; });
    customListener->getCallback()(&custom);
    EXPECT_EQ(seen, &custom);

    Acceleration sample;
    sample.x = 0.25;
    sample.y = -1;
    sample.z = 9.5;
    sample.timestamp = 42;
    EventAcceleration accelerationEvent(sample);
    sample.x = 7; // the event keeps its own copy
    Acceleration* received = nullptr;
    Event* receivedEvent = nullptr;
    auto* accelerationListener = EventListenerAcceleration::create([&](Acceleration* a, Event* e) {
        received = a;
        receivedEvent = e;
    });
    accelerationListener->getCallback()(&accelerationEvent);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(receivedEvent, &accelerationEvent);
    // Expecting 0.25 rather than 7 is what shows that the event does not read from sample after it
    // was constructed.
    EXPECT_EQ(received->x, 0.25);
    EXPECT_EQ(received->y, -1);
    EXPECT_EQ(received->z, 9.5);
    EXPECT_EQ(received->timestamp, 42);
}

// A clone carries the callbacks and the touch state but none of the
// dispatcher's: it starts unregistered and paused.
TEST_F(EventListenerTest, CloneCopiesCallbacksNotDispatcherState) {
    // Made with new and given back with release() at the end of the test, rather than left to the
    // pool.
    auto* dispatcher = new EventDispatcher();
    Touch touch;
    auto* original = EventListenerTouchOneByOne::create();
    int began = 0;
    original->touchBegan = [&](Touch*, Event*) {
        ++began;
        return true;
    };
    original->setSwallowTouches(true);
    // Pushed by hand so that the clone can be checked for copying touch state that only a dispatch
    // would otherwise fill.
    original->claimedTouches.push_back(&touch);
    // Registration with priority 5 makes the original registered and unpaused. The clone's
    // priority of 0 then shows that the priority stays behind with the dispatcher.
    dispatcher->addListenerWithFixedPriority(original, 5);
    ASSERT_TRUE(original->isRegistered());
    ASSERT_FALSE(original->isPaused());

    EventListenerTouchOneByOne* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->swallowTouches);
    EXPECT_EQ(copy->claimedTouches, std::vector<Touch*>{&touch});
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isPaused());
    EXPECT_EQ(copy->getFixedPriority(), 0);
    EXPECT_TRUE(copy->checkAvailable());
    // The copied touchBegan still captures began by reference, so calling it on the copy counts in
    // the original's counter.
    copy->touchBegan(&touch, nullptr);
    EXPECT_EQ(began, 1);

    int customCalls = 0;
    auto* custom = EventListenerCustom::create("ping", [&](EventCustom*) { ++customCalls; });
    EventListenerCustom* customCopy = custom->clone();
    ASSERT_NE(customCopy, nullptr);
    EXPECT_EQ(customCopy->getListenerId(), "ping");
    EventCustom event("ping");
    customCopy->getCallback()(&event);
    EXPECT_EQ(customCalls, 1);

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->keyReleased = [](EventKeyboard::KeyCode, Event*) {};
    EventListenerKeyboard* keyboardCopy = keyboard->clone();
    // An unset keyPressed stays an empty std::function in the copy, while the keyReleased that was
    // set is carried over.
    EXPECT_FALSE(keyboardCopy->keyPressed);
    EXPECT_TRUE(keyboardCopy->keyReleased);
    dispatcher->release();
}

// The first setTouchInfo sets start, previous and current to one point. Each later call moves
// current into previous and leaves start alone. Trace: (10,20), then (15,5) gives previous (10,20)
// and current (15,5), then (1,2) gives previous (15,5).
TEST_F(EventListenerTest, TouchPointUpdates) {
    Touch touch;
    EXPECT_EQ(touch.getId(), 0);
    touch.setTouchInfo(3, 10, 20);
    EXPECT_EQ(touch.getId(), 3);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getLocationInView(), Vec2(10, 20));
    touch.setTouchInfo(3, 15, 5);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getLocationInView(), Vec2(15, 5));
    touch.setTouchInfo(3, 1, 2);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(15, 5));
}

TEST_F(EventListenerTest, FocusEventTakesLosingThenGaining) {
    // These pointers are only compared and never dereferenced, so no Widget has to exist.
    auto* losing = reinterpret_cast<ui::Widget*>(0x10);
    auto* gaining = reinterpret_cast<ui::Widget*>(0x20);
    // The constructor takes the losing widget first. Two different pointers make a swap of the
    // arguments show up in the getters.
    EventFocus event(losing, gaining);
    EXPECT_EQ(event.getType(), Event::Type::Focus);
    EXPECT_EQ(event.getWidgetGainingFocus(), gaining);
    EXPECT_EQ(event.getWidgetLosingFocus(), losing);
}

} // namespace
