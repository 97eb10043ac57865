#include "core/EventDispatcher.h"
#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/EventAcceleration.h"
#include "core/EventCustom.h"
#include "core/EventKeyboard.h"
#include "core/EventListenerAcceleration.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerKeyboard.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/EventTouch.h"
#include "core/GLView.h"
#include "core/PoolManager.h"
#include "core/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lark;

using Calls = std::vector<std::string>;

// A plain node, autoreleased like every created object.
Node* makeNode() {
    auto* node = new Node();
    node->autorelease();
    return node;
}

class EventDispatcherTest : public ::testing::Test {
public:
    void SetUp() override { freshDirector(); }
    void TearDown() override { harness.reset(); }

    // Each case starts with a new director whose dispatcher is on (the
    // director turns it on when it gets a GL view).
    void freshDirector() {
        harness.reset();
        harness = std::make_unique<lark::test::DirectorHarness>();
        director = harness->director();
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = nullptr;
    }

    // The running scene decides the scene-graph order; a drawn frame puts it
    // on stage and sorts the children by their local z.
    void runScene(Scene* s) {
        scene = s;
        director->runWithScene(scene);
        director->drawFrame();
    }

    // A custom listener for "ping" that records its name.
    EventListenerCustom* recorder(const std::string& name,
                                  const std::function<void(EventCustom*)>& also = nullptr) {
        return EventListenerCustom::create("ping", [this, name, also](EventCustom* e) {
            calls.push_back(name);
            if (also) {
                also(e);
            }
        });
    }
    void addFixed(const std::string& name, int priority) {
        dispatcher->addListenerWithFixedPriority(recorder(name), priority);
    }
    void addForNode(const std::string& name, Node* node) {
        dispatcher->addListenerForNode(recorder(name), node);
    }
    Calls ping() {
        calls.clear();
        EventCustom event("ping");
        dispatcher->dispatchEvent(&event);
        return calls;
    }

    std::unique_ptr<lark::test::DirectorHarness> harness;
    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    Calls calls;
};

// Fixed priorities below 0 come first (most negative first), then the
// scene-graph listeners from the node drawn last to the node drawn first,
// then fixed priorities above 0.
TEST_F(EventDispatcherTest, DispatchOrderWithFixedPrioritiesAndNodes) {
    struct Case {
        const char* name;
        // Builds the tree under the scene and adds the listeners.
        std::function<void(EventDispatcherTest*, Scene*)> build;
        Calls expected;
    };
    const std::vector<Case> cases = {
        {"fixed priorities around two sibling nodes",
         [](EventDispatcherTest* t, Scene* s) {
             Node* a = makeNode();
             Node* b = makeNode();
             s->addChild(a);
             s->addChild(b);
             t->addFixed("3", 3);
             t->addForNode("A", a);
             t->addFixed("-5", -5);
             t->addFixed("1", 1);
             t->addForNode("B", b);
             t->addFixed("-1", -1);
         },
         {"-5", "-1", "B", "A", "1", "3"}},
        {"a child with negative local z is drawn before its parent",
         [](EventDispatcherTest* t, Scene* s) {
             Node* a = makeNode();
             Node* c = makeNode();
             s->addChild(a);
             a->addChild(c, -1);
             t->addForNode("C", c);
             t->addForNode("A", a);
         },
         {"A", "C"}},
        {"a child with non-negative local z is drawn after its parent",
         [](EventDispatcherTest* t, Scene* s) {
             Node* a = makeNode();
             Node* c = makeNode();
             s->addChild(a);
             a->addChild(c, 0);
             t->addForNode("A", a);
             t->addForNode("C", c);
         },
         {"C", "A"}},
        {"siblings follow their local z, not the order they were added",
         [](EventDispatcherTest* t, Scene* s) {
             Node* a = makeNode();
             Node* b = makeNode();
             s->addChild(a, 2);
             s->addChild(b, 1);
             t->addForNode("B", b);
             t->addForNode("A", a);
         },
         {"A", "B"}},
        {"a higher global z wins over the tree walk",
         [](EventDispatcherTest* t, Scene* s) {
             Node* a = makeNode();
             Node* b = makeNode();
             Node* c = makeNode();
             s->addChild(a);
             s->addChild(b);
             b->addChild(c);
             a->setGlobalZOrder(5);
             t->addForNode("A", a);
             t->addForNode("B", b);
             t->addForNode("C", c);
         },
         {"A", "C", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runScene(Scene::create());
        c.build(this, scene);
        director->drawFrame();
        EXPECT_EQ(ping(), c.expected);
        freshDirector();
    }
}

// Z-order changes reach the order at the next dispatch (a local z takes
// effect once a frame has sorted the children).
TEST_F(EventDispatcherTest, ZOrderChangesReorderTheNextDispatch) {
    runScene(Scene::create());
    Node* a = makeNode();
    Node* b = makeNode();
    scene->addChild(a);
    scene->addChild(b);
    addForNode("A", a);
    addForNode("B", b);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
    a->setLocalZOrder(3);
    director->drawFrame();
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
    b->setGlobalZOrder(1);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
}

// Without a running scene the scene-graph list keeps its order; it is
// sorted at the first dispatch once a scene runs.
TEST_F(EventDispatcherTest, SceneGraphSortWaitsForARunningScene) {
    Scene* s = Scene::create();
    Node* a = makeNode();
    Node* b = makeNode();
    s->addChild(a);
    s->addChild(b);
    addForNode("A", a);
    addForNode("B", b);
    // Off stage the listeners are paused; let them hear the event anyway.
    dispatcher->resumeListenersForNode(a, false);
    dispatcher->resumeListenersForNode(b, false);
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
    runScene(s);
    EXPECT_EQ(ping(), (Calls{"B", "A"}));
}

// A listener bound to a node that is not running stays paused; it follows
// the node on and off the stage.
TEST_F(EventDispatcherTest, NodeListenerFollowsTheRunningState) {
    runScene(Scene::create());
    Node* node = makeNode();
    node->retain();
    addForNode("N", node);
    addFixed("F", 1);
    EXPECT_EQ(ping(), (Calls{"F"}));
    scene->addChild(node);
    EXPECT_EQ(ping(), (Calls{"N", "F"}));
    scene->removeChild(node);
    EXPECT_EQ(ping(), (Calls{"F"}));

    // The node's destruction takes its listeners with it.
    auto* listener = recorder("gone");
    listener->retain();
    dispatcher->addListenerForNode(listener, node);
    EXPECT_TRUE(listener->isRegistered());
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(node->getReferenceCount(), 1u);
    node->release();
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
    listener->release();
}

// Listeners added during a dispatch wait for the next event; listeners
// removed during a dispatch are not called again and are let go when it ends.
TEST_F(EventDispatcherTest, AddsAndRemovesDuringDispatch) {
    struct Case {
        const char* name;
        std::function<void(EventDispatcherTest*, std::map<std::string, EventListener*>&)> build;
        Calls first;
        Calls second;
    };
    const std::vector<Case> cases = {
        {"a listener added by a callback starts with the next event",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             bool added = false;
             l["A"] = t->recorder("A", [t, added](EventCustom*) mutable {
                 if (!added) {
                     added = true;
                     t->addFixed("new", -10);
                 }
             });
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->addFixed("B", 2);
         },
         {"A", "B"},
         {"new", "A", "B"}},
        {"a listener that removes itself",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             l["A"] = t->recorder("A", [t, &l](EventCustom*) { t->dispatcher->removeEventListener(l["A"]); });
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->addFixed("B", 2);
         },
         {"A", "B"},
         {"B"}},
        {"a listener removed by the one before it",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             l["B"] = t->recorder("B");
             l["A"] = t->recorder("A", [t, &l](EventCustom*) { t->dispatcher->removeEventListener(l["B"]); });
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->dispatcher->addListenerWithFixedPriority(l["B"], 2);
             t->addFixed("C", 3);
         },
         {"A", "C"},
         {"A", "C"}},
        {"a listener that removes every listener of its own name",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             l["A"] = t->recorder("A", [t](EventCustom*) { t->dispatcher->removeCustomListeners("ping"); });
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->addFixed("B", 2);
         },
         {"A"},
         {}},
        {"a listener added from inside a nested dispatch waits for the outermost one",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             bool added = false;
             l["inner"] = EventListenerCustom::create("inner", [t, added](EventCustom*) mutable {
                 t->calls.push_back("inner");
                 if (!added) {
                     added = true;
                     t->addFixed("late", 5);
                 }
             });
             t->dispatcher->addListenerWithFixedPriority(l["inner"], 1);
             l["A"] = t->recorder("A", [t](EventCustom*) {
                 EventCustom inner("inner");
                 t->dispatcher->dispatchEvent(&inner);
             });
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->addFixed("B", 2);
         },
         {"A", "inner", "B"},
         {"A", "inner", "B", "late"}},
        {"a listener removed from inside a nested dispatch",
         [](EventDispatcherTest* t, std::map<std::string, EventListener*>& l) {
             l["inner"] = EventListenerCustom::create("inner", [t, &l](EventCustom*) {
                 t->calls.push_back("inner");
                 t->dispatcher->removeEventListener(l["B"]);
             });
             t->dispatcher->addListenerWithFixedPriority(l["inner"], 1);
             l["A"] = t->recorder("A", [t](EventCustom*) {
                 EventCustom inner("inner");
                 t->dispatcher->dispatchEvent(&inner);
             });
             l["B"] = t->recorder("B");
             t->dispatcher->addListenerWithFixedPriority(l["A"], 1);
             t->dispatcher->addListenerWithFixedPriority(l["B"], 2);
         },
         {"A", "inner"},
         {"A", "inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, EventListener*> listeners;
        c.build(this, listeners);
        std::map<std::string, uint32_t> counts;
        for (auto& entry : listeners) {
            entry.second->retain();
            counts[entry.first] = entry.second->getReferenceCount();
        }
        EXPECT_EQ(ping(), c.first);
        EXPECT_EQ(ping(), c.second);
        for (auto& entry : listeners) {
            // A removed listener has lost the dispatcher's reference.
            const uint32_t expected =
                entry.second->isRegistered() ? counts[entry.first] : counts[entry.first] - 1;
            EXPECT_EQ(entry.second->getReferenceCount(), expected) << entry.first;
        }
        dispatcher->removeAllListeners();
        for (auto& entry : listeners) {
            entry.second->release();
        }
    }
}

// A listener that throws leaves the dispatcher as a returning one would: the
// exception goes on to the caller, what it removed is let go, what it added
// is filed, and the next event goes through in order, nested or not.
TEST_F(EventDispatcherTest, AThrowingListenerLeavesTheDispatcherSound) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "thrown from a nested dispatch" : "thrown from the dispatch");
        bool thrown = false;
        EventListener* removed = recorder("B");
        removed->retain();
        const uint32_t referencesBefore = removed->getReferenceCount();
        dispatcher->addListenerWithFixedPriority(removed, 2);
        auto thrower = [this, &thrown, removed](EventCustom*) {
            if (!thrown) {
                thrown = true;
                addFixed("new", -10);
                dispatcher->removeEventListener(removed);
                throw std::runtime_error("from a listener");
            }
        };
        if (nested) {
            dispatcher->addListenerWithFixedPriority(EventListenerCustom::create("inner", thrower), 1);
            dispatcher->addListenerWithFixedPriority(recorder("A",
                                                              [this](EventCustom*) {
                                                                  EventCustom inner("inner");
                                                                  dispatcher->dispatchEvent(&inner);
                                                              }),
                                                     1);
        } else {
            dispatcher->addListenerWithFixedPriority(recorder("A", thrower), 1);
        }
        addFixed("C", 3);
        EXPECT_THROW(ping(), std::runtime_error);
        EXPECT_EQ(calls, Calls({"A"}));
        EXPECT_FALSE(removed->isRegistered());
        EXPECT_EQ(removed->getReferenceCount(), referencesBefore)
            << "the dispatcher let the removed listener go";
        EXPECT_EQ(ping(), Calls({"new", "A", "C"}));
        dispatcher->removeAllListeners();
        removed->release();
    }
}

// What a listener throws, and which one threw it.
struct ThrownBy {
    std::string name;
};

// The director's notices, a key and the device's reading tell of a change
// already made: listeners that throw keep them from none after them, and the
// first exception goes on once all have had them. (An event of the
// application's own stops at the throw, as above.)
TEST_F(EventDispatcherTest, ANoticeReachesEveryListenerPastAThrow) {
    struct Case {
        const char* name;
        std::function<EventListener*(const std::function<void()>&)> listen;
        std::function<void()> send;
    };
    const std::vector<Case> cases = {
        {"projection changed",
         [](const std::function<void()>& heard) {
             return EventListenerCustom::create(Director::EVENT_PROJECTION_CHANGED,
                                                [heard](EventCustom*) { heard(); });
         },
         [this] { director->setProjection(director->getProjection()); }},
        {"sent to the background",
         [](const std::function<void()>& heard) {
             return EventListenerCustom::create("event_come_to_background",
                                                [heard](EventCustom*) { heard(); });
         },
         [this] {
             EventCustom event("event_come_to_background");
             dispatcher->dispatchEvent(&event);
         }},
        {"key let go",
         [](const std::function<void()>& heard) {
             auto* listener = EventListenerKeyboard::create();
             listener->keyReleased = [heard](EventKeyboard::KeyCode, Event*) { heard(); };
             return listener;
         },
         [this] {
             EventKeyboard event(EventKeyboard::KeyCode::Back, false);
             dispatcher->dispatchEvent(&event);
         }},
        {"the device's reading",
         [](const std::function<void()>& heard) {
             return EventListenerAcceleration::create([heard](Acceleration*, Event*) { heard(); });
         },
         [this] {
             Acceleration sample;
             EventAcceleration event(sample);
             dispatcher->dispatchEvent(&event);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"first", "second", "third"}) {
            const bool throws = std::string(name) != "third";
            dispatcher->addListenerWithFixedPriority(c.listen([this, name, throws] {
                calls.push_back(name);
                if (throws) {
                    throw ThrownBy{name};
                }
            }),
                                                     1);
        }
        calls.clear();
        std::string caught;
        try {
            c.send();
        } catch (const ThrownBy& thrown) {
            caught = thrown.name;
        }
        EXPECT_EQ(calls, Calls({"first", "second", "third"}));
        EXPECT_EQ(caught, "first");
        dispatcher->removeAllListeners();
    }
}

// The custom and acceleration listeners' callback is set by their
// initialiser: one that initialises its listener again from inside runs to
// its end (its captures stay alive), and the listener keeps its place, so
// the new callback answers the next event.
TEST_F(EventDispatcherTest, ListenersInitialisedAgainFromTheirCallbackRunToTheirEnd) {
    // Long enough to live on the heap, where a destroyed capture shows.
    const std::string note = "the first callback, replaced while it runs, still reads this";
    EventListenerCustom* custom = EventListenerCustom::create("ping", nullptr);
    ASSERT_TRUE(custom->init("ping", [this, custom, note](EventCustom*) {
        EXPECT_TRUE(custom->init("ping", [this](EventCustom*) { calls.push_back("second"); }));
        calls.push_back("first: " + note);
    }));
    dispatcher->addListenerWithFixedPriority(custom, 1);
    addFixed("after", 2);
    EXPECT_EQ(ping(), Calls({"first: " + note, "after"}));
    EXPECT_EQ(ping(), Calls({"second", "after"}));
    EXPECT_FALSE(custom->init("pong", [](EventCustom*) {})) << "a filed listener keeps its id";
    EXPECT_EQ(ping(), Calls({"second", "after"}));

    EventListenerAcceleration* acceleration = EventListenerAcceleration::create(nullptr);
    ASSERT_TRUE(acceleration->init([this, acceleration, note](Acceleration*, Event*) {
        EXPECT_TRUE(acceleration->init([this](Acceleration*, Event*) { calls.push_back("second"); }));
        calls.push_back("first: " + note);
    }));
    dispatcher->addListenerWithFixedPriority(acceleration, 1);
    Acceleration sample;
    EventAcceleration event(sample);
    calls.clear();
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(calls, Calls({"first: " + note}));
    calls.clear();
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(calls, Calls({"second"}));
    dispatcher->removeAllListeners();
}

// A subtree entering the stage costs the node hooks work in proportion to
// its nodes and listeners, however deep the tree and however many listeners
// wait for a dispatch to end; the listeners are resumed, ordered and paused
// as ever. The tree is a list of rows with two cells each, or a chain; every
// row and cell has a listener.
TEST_F(EventDispatcherTest, EnteringTheStageCostsWorkInProportionToTheNodes) {
    struct Shape {
        const char* name;
        bool chain;
        // Added from inside a dispatch: the listeners wait in the pending list.
        bool duringDispatch;
    };
    const std::vector<Shape> shapes = {
        {"a list of rows", false, false},
        {"a chain", true, false},
        {"a list of rows added inside a dispatch", false, true},
        {"a chain added inside a dispatch", true, true},
    };
    // Builds the tree off stage with a listener on every node below the root
    // and answers the listeners' names in drawing order.
    auto build = [this](const Shape& shape, int size, Node* root) {
        Calls drawn;
        Node* parent = root;
        for (int i = 0; i < size; ++i) {
            Node* row = makeNode();
            parent->addChild(row);
            addForNode("r" + std::to_string(i), row);
            drawn.push_back("r" + std::to_string(i));
            if (shape.chain) {
                parent = row;
                continue;
            }
            for (int c = 0; c < 2; ++c) {
                Node* cell = makeNode();
                row->addChild(cell);
                const std::string name = "r" + std::to_string(i) + "c" + std::to_string(c);
                addForNode(name, cell);
                drawn.push_back(name);
            }
        }
        return drawn;
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<uint64_t> steps;
        for (int size : {300, 1200}) {
            freshDirector();
            runScene(Scene::create());
            Node* root = makeNode();
            root->retain();
            Calls drawn;
            uint64_t before = 0;
            if (shape.duringDispatch) {
                dispatcher->addCustomListener("go", [&](EventCustom*) {
                    before = dispatcher->getNodeHookSteps();
                    drawn = build(shape, size, root);
                    scene->addChild(root);
                });
                EventCustom go("go");
                dispatcher->dispatchEvent(&go);
            } else {
                drawn = build(shape, size, root);
                before = dispatcher->getNodeHookSteps();
                scene->addChild(root);
            }
            steps.push_back(dispatcher->getNodeHookSteps() - before);

            // The node drawn last hears the event first.
            const Calls expected(drawn.rbegin(), drawn.rend());
            EXPECT_EQ(ping(), expected);
            scene->removeChild(root);
            EXPECT_EQ(ping(), Calls{});
            scene->addChild(root);
            EXPECT_EQ(ping(), expected);
            scene->removeChild(root);
            root->release();
        }
        // Four times the nodes: about four times the work, not sixteen.
        EXPECT_LE(steps[1], steps[0] * 9 / 2) << steps[0] << " then " << steps[1];
    }
}

// A listener removed and added again inside one dispatch is filed once:
// the next dispatch calls it once, in its new place.
TEST_F(EventDispatcherTest, RemovedAndAddedAgainInsideADispatchIsCalledOnce) {
    runScene(Scene::create());
    EventListenerCustom* again = recorder("again");
    again->retain();
    dispatcher->addListenerWithFixedPriority(again, 1);
    addFixed("other", 2);
    dispatcher->addCustomListener("move", [&](EventCustom*) {
        dispatcher->removeEventListener(again);
        dispatcher->addListenerWithFixedPriority(again, 3);
    });
    EventCustom move("move");
    dispatcher->dispatchEvent(&move);
    EXPECT_EQ(ping(), (Calls{"other", "again"}));
    dispatcher->removeEventListener(again);
    EXPECT_EQ(ping(), (Calls{"other"}));
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(again->getReferenceCount(), 1u);
    again->release();
}

// A list rebuilt from inside a dispatch (a picker's row callback rebuilds
// the list under the touch) costs the same the tenth time as the first, and
// the removed rows' listeners leave when each dispatch ends: those of the
// dispatched kind and those of kinds that no event reached meanwhile.
TEST_F(EventDispatcherTest, RebuildsInsideADispatchCostTheSameAndLeaveNothingBehind) {
    runScene(Scene::create());
    Node* list = makeNode();
    scene->addChild(list);
    constexpr int kRows = 400;
    // One listener of each rebuild's rows, held by the test as well.
    std::vector<EventListenerCustom*> held;
    auto rebuild = [&](EventCustom*) {
        list->removeAllChildren();
        for (int i = 0; i < kRows; ++i) {
            Node* row = makeNode();
            list->addChild(row);
            addForNode("r" + std::to_string(i), row);
            // A kind of event that never comes while the list is rebuilt.
            auto* never = EventListenerCustom::create("never", [](EventCustom*) {});
            dispatcher->addListenerForNode(never, row);
            if (i == 0) {
                never->retain();
                held.push_back(never);
            }
        }
    };
    dispatcher->addCustomListener("rebuild", rebuild);

    std::vector<uint64_t> steps;
    for (int round = 0; round <= 10; ++round) {
        const uint64_t before = dispatcher->getNodeHookSteps();
        EventCustom event("rebuild");
        dispatcher->dispatchEvent(&event);
        steps.push_back(dispatcher->getNodeHookSteps() - before);
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (round > 0) {
            // The rows of the round before are gone, and so are their listeners.
            EXPECT_EQ(held[round - 1]->getReferenceCount(), 1u) << "round " << round;
            EXPECT_FALSE(held[round - 1]->isRegistered());
        }
        EXPECT_EQ(ping().size(), size_t(kRows)) << "round " << round;
    }
    // Round 0 builds from empty; every later round removes and adds kRows.
    EXPECT_LE(steps[10], steps[1]) << steps[1] << " then " << steps[10];
    for (EventListenerCustom* listener : held) {
        listener->release();
    }
}

TEST_F(EventDispatcherTest, StopEndsTheDispatchAfterTheStoppingListener) {
    addFixed("A", -1);
    dispatcher->addListenerWithFixedPriority(recorder("B", [](EventCustom* e) { e->stop(); }), 1);
    addFixed("C", 2);
    EXPECT_EQ(ping(), (Calls{"A", "B"}));
}

TEST_F(EventDispatcherTest, DisabledListenersAndRefusedListeners) {
    auto* disabled = recorder("off");
    disabled->setEnabled(false);
    dispatcher->addListenerWithFixedPriority(disabled, 1);
    // Not available: refused and not retained.
    auto* empty = EventListenerCustom::create("ping", nullptr);
    const uint32_t count = empty->getReferenceCount();
    dispatcher->addListenerWithFixedPriority(empty, 1);
    EXPECT_FALSE(empty->isRegistered());
    EXPECT_EQ(empty->getReferenceCount(), count);
    addFixed("on", 2);
    EXPECT_EQ(ping(), (Calls{"on"}));
}

// A dispatcher that was never enabled calls nobody and keeps its listeners
// as they are.
TEST_F(EventDispatcherTest, NothingDispatchesBeforeEnabled) {
    auto* fresh = new EventDispatcher();
    EXPECT_FALSE(fresh->isEnabled());
    int called = 0;
    auto* listener = fresh->addCustomListener("ping", [&](EventCustom*) { ++called; });
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(listener->isRegistered());
    EXPECT_EQ(listener->getFixedPriority(), 1);
    EventCustom event("ping");
    fresh->dispatchEvent(&event);
    EXPECT_EQ(called, 0);
    fresh->setEnabled(true);
    fresh->dispatchEvent(&event);
    EXPECT_EQ(called, 1);
    fresh->release();
}

// removeAllListeners spares the reserved names; destroying the dispatcher
// does not.
TEST_F(EventDispatcherTest, RemoveAllKeepsReservedNames) {
    auto* fresh = new EventDispatcher();
    fresh->setEnabled(true);
    std::vector<std::string> seen;
    const std::vector<std::string> names = {"event_come_to_background", "event_come_to_foreground",
                                            "event_renderer_recreated", "ping"};
    std::vector<EventListenerCustom*> listeners;
    for (const std::string& name : names) {
        auto* l = fresh->addCustomListener(name, [&seen, name](EventCustom*) { seen.push_back(name); });
        l->retain();
        listeners.push_back(l);
    }
    auto* touch = EventListenerTouchOneByOne::create();
    touch->touchBegan = [](Touch*, Event*) { return true; };
    fresh->addListenerWithFixedPriority(touch, -1);
    touch->retain();

    fresh->removeAllListeners();
    for (const std::string& name : names) {
        EventCustom event(name);
        fresh->dispatchEvent(&event);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"event_come_to_background", "event_come_to_foreground",
                                              "event_renderer_recreated"}));
    EXPECT_FALSE(touch->isRegistered());
    EXPECT_FALSE(listeners[3]->isRegistered());
    EXPECT_TRUE(listeners[0]->isRegistered());

    fresh->release();
    for (EventListenerCustom* l : listeners) {
        EXPECT_FALSE(l->isRegistered());
        l->release();
    }
    touch->release();
}

// Touch routing ---------------------------------------------------------------

struct TouchRecorder {
    Calls calls;
    EventListenerTouchOneByOne* oneByOne(const std::string& name, bool claims, bool swallows) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallows);
        l->touchBegan = [this, name, claims](Touch* t, Event*) {
            calls.push_back(name + " began " + std::to_string(t->getId()));
            return claims;
        };
        l->touchMoved = [this, name](Touch* t, Event*) {
            calls.push_back(name + " moved " + std::to_string(t->getId()));
        };
        l->touchEnded = [this, name](Touch* t, Event*) {
            calls.push_back(name + " ended " + std::to_string(t->getId()));
        };
        l->touchCancelled = [this, name](Touch* t, Event*) {
            calls.push_back(name + " cancelled " + std::to_string(t->getId()));
        };
        return l;
    }
    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name) {
        auto* l = EventListenerTouchAllAtOnce::create();
        auto record = [this, name](const char* phase) {
            return [this, name, phase](const std::vector<Touch*>& touches, Event*) {
                std::string text = name + " " + phase;
                for (Touch* t : touches) {
                    text += " " + std::to_string(t->getId());
                }
                calls.push_back(text);
            };
        };
        l->touchesBegan = record("began");
        l->touchesMoved = record("moved");
        l->touchesEnded = record("ended");
        l->touchesCancelled = record("cancelled");
        return l;
    }
};

class TouchRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher = new EventDispatcher();
        dispatcher->setEnabled(true);
        for (int i = 0; i < 2; ++i) {
            touches[i] = new Touch();
            touches[i]->setTouchInfo(i, 10.0f * i, 20.0f * i);
        }
    }
    void TearDown() override {
        dispatcher->release();
        for (Touch* t : touches) {
            t->release();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    Calls send(EventTouch::EventCode code, std::vector<Touch*> which) {
        recorder.calls.clear();
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(which);
        dispatcher->dispatchEvent(&event);
        return recorder.calls;
    }
    EventDispatcher* dispatcher = nullptr;
    Touch* touches[2] = {};
    TouchRecorder recorder;
};

// A listener that claims a touch gets its later phases; a swallowing one
// hides the touch from every listener behind it, all-at-once ones included.
TEST_F(TouchRoutingTest, ClaimingAndSwallowing) {
    struct Case {
        const char* name;
        bool firstClaims;
        bool firstSwallows;
        Calls began;
        Calls moved;
        Calls ended;
    };
    const std::vector<Case> cases = {
        {"swallowing claimant", true, true, {"first began 0"}, {"first moved 0"}, {"first ended 0"}},
        {"claimant that lets the touch through",
         true,
         false,
         {"first began 0", "second began 0", "all began 0"},
         {"first moved 0", "second moved 0", "all moved 0"},
         {"first ended 0", "second ended 0", "all ended 0"}},
        {"touchBegan answering false sees no later phase, even when swallowing",
         false,
         true,
         {"first began 0", "second began 0", "all began 0"},
         {"second moved 0", "all moved 0"},
         {"second ended 0", "all ended 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* first = recorder.oneByOne("first", c.firstClaims, c.firstSwallows);
        auto* second = recorder.oneByOne("second", true, false);
        dispatcher->addListenerWithFixedPriority(recorder.allAtOnce("all"), 1);
        dispatcher->addListenerWithFixedPriority(second, -1);
        dispatcher->addListenerWithFixedPriority(first, -2);
        EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[0]}), c.began);
        EXPECT_EQ(first->claimedTouches.size(), c.firstClaims ? 1u : 0u);
        EXPECT_EQ(send(EventTouch::EventCode::Moved, {touches[0]}), c.moved);
        EXPECT_EQ(send(EventTouch::EventCode::Ended, {touches[0]}), c.ended);
        EXPECT_TRUE(first->claimedTouches.empty());
        EXPECT_TRUE(second->claimedTouches.empty());
        dispatcher->removeAllListeners();
    }
}

// Only the swallowed touch leaves the set that the all-at-once listeners get.
TEST_F(TouchRoutingTest, SwallowingOneTouchOfTwo) {
    auto* picky = EventListenerTouchOneByOne::create();
    picky->setSwallowTouches(true);
    picky->touchBegan = [](Touch* t, Event*) { return t->getId() == 1; };
    dispatcher->addListenerWithFixedPriority(picky, -1);
    dispatcher->addListenerWithFixedPriority(recorder.allAtOnce("all"), 1);
    EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[0], touches[1]}), (Calls{"all began 0"}));
    EXPECT_EQ(send(EventTouch::EventCode::Cancelled, {touches[0], touches[1]}), (Calls{"all cancelled 0"}));
    EXPECT_TRUE(picky->claimedTouches.empty());
}

// A touch listener added while a touch is dispatched is filed afterwards;
// with no touch listener at all nobody is called.
TEST_F(TouchRoutingTest, ListenerAddedDuringTouchDispatch) {
    EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[0]}), Calls{});
    auto* adder = recorder.oneByOne("adder", true, false);
    auto* late = recorder.oneByOne("late", true, false);
    adder->touchBegan = [&](Touch*, Event*) {
        recorder.calls.push_back("adder began");
        dispatcher->addListenerWithFixedPriority(late, 1);
        return true;
    };
    dispatcher->addListenerWithFixedPriority(adder, -1);
    EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[0]}), (Calls{"adder began"}));
    EXPECT_TRUE(late->isRegistered());
    // The late listener never claimed touch 0, so it does not see its end.
    EXPECT_EQ(send(EventTouch::EventCode::Ended, {touches[0]}), (Calls{"adder ended 0"}));
}

// A touch callback that sets another in its place runs to its end (its
// captures stay alive); the new one answers the next phase.
TEST_F(TouchRoutingTest, ACallbackThatReplacesItselfRunsToItsEnd) {
    // Long enough to live on the heap, where a destroyed capture shows.
    const std::string note = "the first callback, replaced while it runs, still reads this";
    auto* oneByOne = recorder.oneByOne("one", true, false);
    oneByOne->touchBegan = [this, oneByOne, note](Touch*, Event*) {
        oneByOne->touchBegan = [](Touch*, Event*) { return true; };
        oneByOne->touchMoved = [this, oneByOne, note](Touch*, Event*) {
            oneByOne->touchMoved = nullptr;
            recorder.calls.push_back("moved: " + note);
        };
        oneByOne->touchEnded = [this, oneByOne, note](Touch*, Event*) {
            oneByOne->touchEnded = nullptr;
            recorder.calls.push_back("ended: " + note);
        };
        recorder.calls.push_back("began: " + note);
        return true;
    };
    auto* all = recorder.allAtOnce("all");
    all->touchesBegan = [this, all, note](const std::vector<Touch*>&, Event*) {
        all->touchesBegan = nullptr;
        recorder.calls.push_back("all began: " + note);
    };
    dispatcher->addListenerWithFixedPriority(oneByOne, -1);
    dispatcher->addListenerWithFixedPriority(all, 1);
    EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[0]}),
              (Calls{"began: " + note, "all began: " + note}));
    EXPECT_EQ(send(EventTouch::EventCode::Moved, {touches[0]}), (Calls{"moved: " + note, "all moved 0"}));
    EXPECT_EQ(send(EventTouch::EventCode::Ended, {touches[0]}), (Calls{"ended: " + note, "all ended 0"}));
    EXPECT_EQ(send(EventTouch::EventCode::Began, {touches[1]}), (Calls{}));
}

// A listener that throws at a touch's end leaves no listener holding the
// touch, also those the end did not reach: the same touch object, begun
// again, goes only to those that claim it then.
TEST_F(TouchRoutingTest, AThrowAtATouchsEndLeavesNoClaimBehind) {
    for (const EventTouch::EventCode end : {EventTouch::EventCode::Ended, EventTouch::EventCode::Cancelled}) {
        SCOPED_TRACE(end == EventTouch::EventCode::Ended ? "ended" : "cancelled");
        bool claim = true;
        auto* thrower = recorder.oneByOne("thrower", true, false);
        thrower->touchBegan = [&claim](Touch*, Event*) { return claim; };
        thrower->touchEnded =
            thrower->touchCancelled = [](Touch*, Event*) { throw std::runtime_error("end"); };
        auto* behind = recorder.oneByOne("behind", true, false);
        behind->touchBegan = [&claim](Touch*, Event*) { return claim; };
        dispatcher->addListenerWithFixedPriority(thrower, -2);
        dispatcher->addListenerWithFixedPriority(behind, -1);
        send(EventTouch::EventCode::Began, {touches[0]});
        EXPECT_THROW(send(end, {touches[0]}), std::runtime_error);
        EXPECT_TRUE(thrower->claimedTouches.empty());
        EXPECT_TRUE(behind->claimedTouches.empty());
        claim = false;
        send(EventTouch::EventCode::Began, {touches[0]});
        EXPECT_EQ(send(EventTouch::EventCode::Moved, {touches[0]}), Calls{}) << "claimed by nobody";
        dispatcher->removeAllListeners();
    }
}

// A touch's end and cancel tell of a finger already up: listeners that throw
// from one keep it from none after them, one-by-one and all-at-once alike,
// for every touch of the event, and the first exception goes on once all
// have had it. A touch's start and its moves stop at the first throw: those
// after it have not claimed the touch, or hear its place from the next move.
TEST_F(TouchRoutingTest, AThrowFromATouchsPhase) {
    using Code = EventTouch::EventCode;
    struct Case {
        const char* name;
        Code code;
        Calls heard;
    };
    const std::vector<Case> cases = {
        {"ended",
         Code::Ended,
         {"first ended 0", "second ended 0", "first ended 1", "second ended 1", "all ended 0 1",
          "last ended 0 1"}},
        {"cancelled",
         Code::Cancelled,
         {"first cancelled 0", "second cancelled 0", "first cancelled 1", "second cancelled 1",
          "all cancelled 0 1", "last cancelled 0 1"}},
        {"began", Code::Began, {"first began 0"}},
        {"moved", Code::Moved, {"first moved 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool armed = false;
        // Each phase of a listener throws, once armed, after it has been heard.
        const auto throwing = [&armed](const std::string& name) {
            if (armed) {
                throw ThrownBy{name};
            }
        };
        auto* first = recorder.oneByOne("first", true, false);
        for (auto* phase : {&first->touchMoved, &first->touchEnded, &first->touchCancelled}) {
            *phase = [heard = *phase, throwing](Touch* t, Event* e) {
                heard(t, e);
                throwing("first");
            };
        }
        first->touchBegan = [heard = first->touchBegan, throwing](Touch* t, Event* e) {
            const bool claims = heard(t, e);
            throwing("first");
            return claims;
        };
        auto* all = recorder.allAtOnce("all");
        for (auto* phase :
             {&all->touchesBegan, &all->touchesMoved, &all->touchesEnded, &all->touchesCancelled}) {
            *phase = [heard = *phase, throwing](const std::vector<Touch*>& t, Event* e) {
                heard(t, e);
                throwing("all");
            };
        }
        dispatcher->addListenerWithFixedPriority(first, -2);
        dispatcher->addListenerWithFixedPriority(recorder.oneByOne("second", true, false), -1);
        dispatcher->addListenerWithFixedPriority(all, 1);
        dispatcher->addListenerWithFixedPriority(recorder.allAtOnce("last"), 2);
        if (c.code != Code::Began) {
            send(Code::Began, {touches[0], touches[1]});
        }
        armed = true;
        std::string caught;
        try {
            send(c.code, {touches[0], touches[1]});
        } catch (const ThrownBy& thrown) {
            caught = thrown.name;
        }
        EXPECT_EQ(recorder.calls, c.heard);
        EXPECT_EQ(caught, "first");
        dispatcher->removeAllListeners();
    }
}

// Listeners that change the dispatcher from their callbacks ------------------

// Each case builds its listeners on a running scene, posts its events and
// answers what was called: the events are parted by "|", a nested
// dispatch is enclosed in braces.
class ListenerChangeTest;
struct ListenerChangeCase {
    const char* name;
    std::function<void(ListenerChangeTest*)> run;
    Calls expected;
};

void PrintTo(const ListenerChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ListenerChangeTest : public EventDispatcherTest,
                           public ::testing::WithParamInterface<ListenerChangeCase> {
public:
    void SetUp() override {
        EventDispatcherTest::SetUp();
        view = harness->installView();
        runScene(Scene::create());
    }
    void TearDown() override {
        for (Ref* ref : held) {
            ref->release();
        }
        held.clear();
        EventDispatcherTest::TearDown();
    }

    // A node on the scene (or off it), held by the test.
    Node* node(bool onScene = true) {
        Node* n = makeNode();
        n->retain();
        held.push_back(n);
        if (onScene) {
            scene->addChild(n);
        }
        return n;
    }
    // A custom listener for the event that records its name, then does more.
    EventListenerCustom* listener(const std::string& event, const std::string& name,
                                  const std::function<void()>& also = nullptr) {
        return EventListenerCustom::create(event, [this, name, also](EventCustom*) {
            calls.push_back(name);
            if (also) {
                also();
            }
        });
    }
    void post(const std::string& event) {
        if (posted++ > 0 && !nesting) {
            calls.push_back("|");
        }
        EventCustom e(event);
        dispatcher->dispatchEvent(&e);
    }
    void nested(const std::string& event) {
        calls.push_back("{");
        ++nesting;
        post(event);
        --nesting;
        calls.push_back("}");
    }
    void touch(void (GLView::*entry)(int, intptr_t[], float[], float[]), intptr_t id) {
        if (posted++ > 0 && !nesting) {
            calls.push_back("|");
        }
        float x = 10;
        float y = 20;
        (view->*entry)(1, &id, &x, &y);
    }
    // Frees a node held by the test: its listeners go with it.
    void freeNode(Node* n) {
        n->removeFromParent();
        PoolManager::getInstance()->getCurrentPool()->clear();
        held.erase(std::find(held.begin(), held.end(), n));
        ASSERT_EQ(n->getReferenceCount(), 1u);
        n->release();
    }

    GLView* view = nullptr;
    std::vector<Ref*> held;
    int posted = 0;
    int nesting = 0;
};

TEST_P(ListenerChangeTest, KeepsWhatTheDispatcherPromises) {
    GetParam().run(this);
    EXPECT_EQ(calls, GetParam().expected);
}

// Runs f on the first call only.
std::function<void()> once(const std::function<void()>& f) {
    auto done = std::make_shared<bool>(false);
    return [done, f]() {
        if (!*done) {
            *done = true;
            f();
        }
    };
}

// Nodes a, b, c on the scene, c drawn last; c's listener does `first` on
// the first event only.
void threeNodes(ListenerChangeTest* t, const std::function<void(EventListener* c, Node* cNode)>& first) {
    for (const char* name : {"a", "b"}) {
        t->dispatcher->addListenerForNode(t->listener("ping", name), t->node());
    }
    Node* cNode = t->node();
    auto self = std::make_shared<EventListener*>(nullptr);
    *self = t->listener("ping", "c", once([self, cNode, first]() { first(*self, cNode); }));
    t->dispatcher->addListenerForNode(*self, cNode);
}

const ListenerChangeCase kListenerChangeCases[] = {
    {"removed and added again in one dispatch, it is called from the next event",
     [](ListenerChangeTest* t) {
         auto* b = t->listener("ping", "B");
         b->retain();
         t->held.push_back(b);
         t->dispatcher->addListenerWithFixedPriority(
             t->listener("ping", "A", once([t, b]() {
                             t->dispatcher->removeEventListener(b);
                             t->dispatcher->addListenerWithFixedPriority(b, 4);
                         })),
             1);
         t->dispatcher->addListenerWithFixedPriority(b, 2);
         t->dispatcher->addListenerWithFixedPriority(t->listener("ping", "C"), 3);
         t->post("ping");
         t->post("ping");
     },
     {"A", "C", "|", "A", "C", "B"}},
    {"a listener moved to a node off the scene is not called, moved in a dispatch or not",
     [](ListenerChangeTest* t) {
         Node* off = t->node(false);
         auto* n = t->listener("ping", "N");
         t->dispatcher->addListenerForNode(n, t->node());
         auto* f = t->listener("ping", "F");
         t->dispatcher->addListenerWithFixedPriority(f, 1);
         n->retain();
         t->dispatcher->removeEventListener(n);
         t->dispatcher->addListenerForNode(n, off);
         n->release();
         t->dispatcher->addListenerWithFixedPriority(t->listener("ping", "M", once([t, f, off]() {
                                                                     f->retain();
                                                                     t->dispatcher->removeEventListener(f);
                                                                     t->dispatcher->addListenerForNode(f,
                                                                                                       off);
                                                                     f->release();
                                                                 })),
                                                     -1);
         t->post("ping");
         t->post("ping");
     },
     {"M", "|", "M"}},
    {"a nested dispatch after the front listener removed itself",
     [](ListenerChangeTest* t) {
         threeNodes(t, [t](EventListener* c, Node*) {
             t->dispatcher->removeEventListener(c);
             t->nested("ping");
         });
         t->post("ping");
     },
     {"c", "{", "b", "a", "}", "b", "a"}},
    {"a nested dispatch after the front node went to the back",
     [](ListenerChangeTest* t) {
         threeNodes(t, [t](EventListener*, Node* cNode) {
             cNode->setGlobalZOrder(-1);
             t->nested("ping");
         });
         t->post("ping");
     },
     {"c", "{", "b", "a", "c", "}", "b", "a"}},
    {"a listener below 0 removed while a nested dispatch sorts the list leaves the order as it was",
     [](ListenerChangeTest* t) {
         t->dispatcher->addListenerForNode(t->listener("ping", "N"), t->node());
         t->dispatcher->addListenerWithFixedPriority(t->listener("ping", "F"), 2);
         auto self = std::make_shared<EventListener*>(nullptr);
         *self = t->listener("ping", "X", [t, self]() {
             t->dispatcher->removeEventListener(*self);
             t->nested("ping");
         });
         t->dispatcher->addListenerWithFixedPriority(*self, -4);
         t->post("ping");
         t->post("ping");
     },
     {"X", "{", "N", "F", "}", "N", "F", "|", "N", "F"}},
    {"a touch cancelled from inside its own touchBegan is offered to nobody after and claimed by nobody",
     [](ListenerChangeTest* t) {
         auto record = [t](const std::string& name, bool claims) {
             auto* l = EventListenerTouchOneByOne::create();
             l->touchBegan = [t, name, claims](Touch* touch, Event*) {
                 t->calls.push_back(name + " began " + std::to_string(touch->getId()));
                 return claims;
             };
             l->touchEnded = [t, name](Touch* touch, Event*) {
                 t->calls.push_back(name + " ended " + std::to_string(touch->getId()));
             };
             l->touchCancelled = [t, name](Touch* touch, Event*) {
                 t->calls.push_back(name + " cancelled " + std::to_string(touch->getId()));
             };
             return l;
         };
         t->dispatcher->addListenerWithFixedPriority(record("L1", true), -2);
         auto* canceller = record("L2", false);
         auto first = std::make_shared<bool>(true);
         canceller->touchBegan = [t, first](Touch* touch, Event*) {
             t->calls.push_back("L2 began " + std::to_string(touch->getId()));
             if (!*first) {
                 return false;
             }
             *first = false;
             ++t->nesting;
             t->touch(&GLView::handleTouchesCancel, 71);
             --t->nesting;
             return true;
         };
         t->dispatcher->addListenerWithFixedPriority(canceller, -1);
         t->dispatcher->addListenerWithFixedPriority(record("L3", true), 1);
         t->touch(&GLView::handleTouchesBegin, 71);
         t->touch(&GLView::handleTouchesBegin, 72);
         t->touch(&GLView::handleTouchesEnd, 72);
     },
     {"L1 began 0", "L2 began 0", "L1 cancelled 0", "|", "L1 began 0", "L2 began 0", "L3 began 0", "|",
      "L1 ended 0", "L3 ended 0"}},
    {"removing a kind after one of its listeners moved to a node leaves nothing for the node to free",
     [](ListenerChangeTest* t) {
         Node* n = t->node();
         auto* l = t->listener("ping", "L");
         t->dispatcher->addListenerWithFixedPriority(l, 1);
         t->dispatcher->addListenerWithFixedPriority(t->listener("go", "go",
                                                                 [t, l, n]() {
                                                                     l->retain();
                                                                     t->dispatcher->removeEventListener(l);
                                                                     t->dispatcher->addListenerForNode(l, n);
                                                                     l->release();
                                                                     t->dispatcher->removeCustomListeners(
                                                                         "ping");
                                                                 }),
                                                     1);
         t->post("go");
         t->post("ping");
         t->freeNode(n);
         t->post("ping");
     },
     {"go", "|", "|"}},
    {"a registered listener is not added again with a fixed priority",
     [](ListenerChangeTest* t) {
         Node* n = t->node();
         auto* l = t->listener("ping", "L");
         t->dispatcher->addListenerForNode(l, n);
         t->dispatcher->addListenerWithFixedPriority(l, 5);
         t->post("ping");
         t->dispatcher->removeEventListener(l);
         PoolManager::getInstance()->getCurrentPool()->clear();
         n->pause();
         n->resume();
         t->post("ping");
         t->freeNode(n);
     },
     {"L", "|"}},
    {"removing every listener takes those waiting to be added, of a kind that has none yet",
     [](ListenerChangeTest* t) {
         t->dispatcher->addListenerWithFixedPriority(
             t->listener("ping", "A",
                         [t]() {
                             t->dispatcher->addListenerWithFixedPriority(t->listener("pong", "P"), 1);
                             t->dispatcher->removeAllListeners();
                         }),
             1);
         t->post("ping");
         t->post("pong");
     },
     {"A", "|"}},
    {"a node paused during a dispatch stays paused when a listener added to it meanwhile is filed",
     [](ListenerChangeTest* t) {
         Node* n = t->node();
         t->dispatcher->addListenerForNode(t->listener("ping", "N"), n);
         t->dispatcher->addListenerWithFixedPriority(t->listener("ping", "F", once([t, n]() {
                                                                     n->pause();
                                                                     t->dispatcher->addListenerForNode(
                                                                         t->listener("ping", "N"), n);
                                                                 })),
                                                     -1);
         t->post("ping");
         t->post("ping");
         n->resume();
         t->post("ping");
     },
     {"F", "|", "F", "|", "F", "N", "N"}},
    {"a child's local z, or its leaving, moves its parent among its other children",
     [](ListenerChangeTest* t) {
         // Children of p: m (local z 0, no listener) and c (local z -1): c
         // is drawn after p while m stands before it, and before p when not.
         Node* p = t->node();
         Node* m = makeNode();
         Node* c = makeNode();
         p->addChild(m, 0);
         p->addChild(c, -1);
         t->dispatcher->addListenerForNode(t->listener("ping", "p"), p);
         t->dispatcher->addListenerForNode(t->listener("ping", "c"), c);
         t->post("ping");
         m->setLocalZOrder(-1);
         t->post("ping");
         m->setLocalZOrder(0);
         t->post("ping");
         p->removeChild(m);
         t->post("ping");
     },
     {"c", "p", "|", "p", "c", "|", "c", "p", "|", "p", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListenerChangeTest, ::testing::ValuesIn(kListenerChangeCases),
                         [](const ::testing::TestParamInfo<ListenerChangeCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 } else if (!name.empty() && name.back() != '_') {
                                     name += '_';
                                 }
                             }
                             return name;
                         });

} // namespace
