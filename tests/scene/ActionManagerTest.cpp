#include "scene/ActionManager.h"
#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "scene/CallFuncN.h"
#include "scene/FiniteTimeAction.h"
#include "scene/Node.h"
#include "support/DirectorHarness.h"
#include "widgets/ScrollView.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::ActionManager;
using lark::Node;
using lark::test::DirectorHarness;

// An action that is done after a number of steps and records them; an
// optional hook runs inside a chosen step.
class Steps : public lark::FiniteTimeAction {
public:
    static Steps* create(std::vector<std::string>* log, std::string label, int steps) {
        return lark::makeRef<Steps>([&](Steps* a) {
            a->_log = log;
            a->_label = std::move(label);
            a->_remaining = steps;
            return true;
        });
    }
    ~Steps() override { _log->push_back(_label + " gone"); }
    void step(float dt) override {
        _log->push_back(_label + " step " + std::to_string(dt).substr(0, 4));
        --_remaining;
        if (hook) {
            auto run = hook;
            hook = nullptr;
            run();
        }
    }
    bool isDone() const override { return _remaining <= 0; }
    void startWithTarget(Node* target) override {
        FiniteTimeAction::startWithTarget(target);
        if (onStart) {
            auto run = onStart;
            run();
        }
    }
    void stop() override {
        _log->push_back(_label + " stop");
        Action::stop();
        if (onStop) {
            auto run = onStop;
            run();
        }
    }
    std::function<void()> hook;
    // Run at every start and stop.
    std::function<void()> onStart;
    std::function<void()> onStop;

private:
    std::vector<std::string>* _log = nullptr;
    std::string _label;
    int _remaining = 0;
};

class ActionManagerTest : public ::testing::Test {
protected:
    ActionManager* manager() { return harness.director()->getActionManager(); }
    std::vector<std::string> log;
    DirectorHarness harness;
};

TEST_F(ActionManagerTest, FinishedActionsAreStoppedAndTheirTargetLetGo) {
    auto* node = new Node();
    node->onEnter();
    node->runAction(Steps::create(&log, "a", 2));
    EXPECT_EQ(node->getReferenceCount(), 2u) << "the manager retains a node with actions";
    manager()->update(0.5f);
    manager()->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"a step 0.50", "a step 0.25", "a stop"}));
    EXPECT_EQ(node->getReferenceCount(), 1u);
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(log.back(), "a gone");
    manager()->update(0.25f);
    EXPECT_EQ(log.size(), 4u);

    // Nothing to remove: nothing happens, no entry is made.
    manager()->removeAllActionsFromTarget(node);
    EXPECT_EQ(node->getReferenceCount(), 1u);
    node->onExit();
    node->release();
}

TEST_F(ActionManagerTest, TargetsAreSteppedInTheOrderTheyGotTheirFirstAction) {
    auto* a = new Node();
    auto* b = new Node();
    a->onEnter();
    b->onEnter();
    b->runAction(Steps::create(&log, "b1", 9));
    a->runAction(Steps::create(&log, "a1", 9));
    b->runAction(Steps::create(&log, "b2", 9));
    manager()->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"b1 step 0.00", "b2 step 0.00", "a1 step 0.00"}));
    a->stopAllActions();
    b->stopAllActions();
    a->onExit();
    b->onExit();
    a->release();
    b->release();
}

TEST_F(ActionManagerTest, ActionsOffStageWaitUntilTheNodeEnters) {
    auto* node = new Node();
    node->runAction(Steps::create(&log, "a", 2));
    manager()->update(1.0f);
    EXPECT_TRUE(log.empty()) << "a node that is not running has a paused entry";
    node->onEnter();
    manager()->update(0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"a step 0.50"});
    node->onExit(); // paused again: no time passes
    manager()->update(0.5f);
    EXPECT_EQ(log.size(), 1u);
    node->cleanup();
    EXPECT_EQ(node->getReferenceCount(), 1u);
    node->release();
}

// Removals from inside a step: the stepping action survives its own step,
// no other action of the entry is skipped, and an emptied entry goes after
// its loop.
TEST_F(ActionManagerTest, RemovalsDuringAStep) {
    struct Case {
        const char* name;
        std::function<void(Node* parent, Node* node, Steps* first, Steps* second)> inFirstStep;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"removing itself",
         [](Node*, Node*, Steps* first, Steps*) {
             first->getOriginalTarget()->getActionManager()->removeAction(first);
         },
         {"first step 0.10", "first gone", "second step 0.10", "second step 0.10"}},
        {"removing the node from its parent with cleanup",
         [](Node*, Node* node, Steps*, Steps*) { node->removeFromParentAndCleanup(true); },
         // The other action goes at once, the stepping one after its step,
         // the node with its entry after the loop.
         {"first step 0.10", "second gone", "first gone", "node gone"}},
        {"adding an action to its own node, stepped in the same pass",
         [](Node*, Node* node, Steps*, Steps*) {
             auto* log = static_cast<std::vector<std::string>*>(node->getUserData());
             node->runAction(Steps::create(log, "third", 1));
         },
         {"first step 0.10", "second step 0.10", "third step 0.10", "third stop", "first step 0.10",
          "second step 0.10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A node that reports its end into the log.
        struct Logged : Node {
            std::vector<std::string>* out = nullptr;
            ~Logged() override { out->push_back("node gone"); }
        };
        auto* parent = new Node();
        auto* node = new Logged();
        node->out = &log;
        node->setUserData(&log);
        parent->addChild(node);
        node->release(); // the parent holds it
        parent->onEnter();
        Steps* first = Steps::create(&log, "first", 9);
        Steps* second = Steps::create(&log, "second", 9);
        node->runAction(first);
        node->runAction(second);
        lark::PoolManager::getInstance()->getCurrentPool()->clear(); // the manager holds them now
        first->hook = [&] { c.inFirstStep(parent, node, first, second); };
        manager()->update(0.1f);
        manager()->update(0.1f);
        parent->onExit();
        parent->cleanup();
        parent->release();
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        // Only what happened up to the second update is compared.
        std::vector<std::string> upToTeardown(log.begin(),
                                              log.begin() + std::min(log.size(), c.expected.size()));
        EXPECT_EQ(upToTeardown, c.expected);
    }
}

TEST_F(ActionManagerTest, ActionsStepBeforeEveryOtherPerFrameUpdate) {
    lark::Director* director = harness.director();
    int target = 0;
    director->getScheduler()->scheduleEveryFrame([this](float) { log.push_back("lowest priority callback"); },
                                                 &target, INT_MIN, false);
    auto* node = new Node();
    node->onEnter();
    node->runAction(Steps::create(&log, "action", 1));
    director->startAnimation();
    harness.frame(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"action step 0.00", "action stop", "lowest priority callback",
                                             "action gone"}));
    director->getScheduler()->unscheduleAllForTarget(&target);
    node->onExit();
    node->release();
}

TEST(Action, BaseBehaviour) {
    DirectorHarness harness;
    struct Plain : lark::Action {};
    auto* action = new Plain();
    EXPECT_EQ(action->description(), "<Action | Tag = -1");
    EXPECT_TRUE(action->isDone());
    EXPECT_EQ(action->clone(), nullptr);
    EXPECT_EQ(action->reverse(), nullptr);
    auto* node = new Node();
    action->startWithTarget(node);
    EXPECT_EQ(action->getTarget(), node);
    action->stop();
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), node);
    node->release();
    action->release();
}

} // namespace

// Changes made from the actions' own steps, each a case that broke the walk:
// what the actions and nodes logged, frame by frame ("|" between frames).
namespace {

using lark::Vec2;

// A node that logs its end and runs a hook as it goes.
class Ending : public Node {
public:
    explicit Ending(std::vector<std::string>* log, std::string label) : _log(log), _label(std::move(label)) {}
    ~Ending() override {
        _log->push_back(_label + " gone");
        if (onGone) {
            onGone();
        }
    }
    std::function<void()> onGone;

private:
    std::vector<std::string>* _log;
    std::string _label;
};

struct WalkCase {
    const char* name;
    // Runs the case on the director's action manager, logging into `log`.
    std::function<void(ActionManager* manager, std::vector<std::string>& log)> run;
    std::vector<std::string> expected;
};

// Frames of the action manager, marked in the log; a frame that throws is
// logged as "caught".
void frames(ActionManager* manager, std::vector<std::string>& log, int count) {
    for (int i = 0; i < count; ++i) {
        try {
            manager->update(0.25f);
        } catch (const std::runtime_error&) {
            log.push_back("caught");
        }
        log.push_back("|");
    }
}

// Leaves the actions made so far to the manager alone.
void drainPool() {
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A running parent for the case's nodes, ended with the case.
struct Stage {
    Stage() { parent->onEnter(); }
    ~Stage() {
        parent->onExit();
        parent->cleanup();
        parent->release();
        drainPool();
    }
    // Adds a node that the parent alone holds.
    template <class T> T* add(T* node) {
        parent->addChild(node);
        node->release();
        return node;
    }
    Node* parent = new Node();
};

// An action that removes its node from the parent without cleanup: the
// manager then holds the node alone, until its entry goes.
lark::CallFuncN* detachItsNode() {
    return lark::CallFuncN::create([](Node* node) { node->removeFromParentAndCleanup(false); });
}

const WalkCase kWalkCases[] = {
    {"TheNodeLetGoAsTheWalkLeavesItsEntryCannotFreeTheNextEntry",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* first = stage.add(new Ending(&log, "first"));
         auto* second = stage.add(new Ending(&log, "second"));
         first->onGone = [second] { second->stopAllActions(); };
         first->runAction(detachItsNode());
         second->runAction(Steps::create(&log, "move", 9));
         drainPool();
         frames(manager, log, 2);
     },
     // The walk steps the next entry; the first node goes when the walk ends,
     // and the move it stops never steps again.
     {"move step 0.25", "first gone", "move gone", "|", "|", "second gone"}},
    {"ThroughTheScrollViewWhoseEndStopsItsContainersScroll",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* view = lark::extension::ScrollView::create(lark::Size(200, 400));
         stage.parent->addChild(view);
         // Goes with the view.
         auto* witness = new Ending(&log, "view");
         view->addChild(witness);
         witness->release();
         drainPool();
         view->runAction(lark::CallFuncN::create([&log](Node* node) {
             log.push_back("detached");
             node->removeFromParentAndCleanup(false);
         }));
         // The container's entry comes after the view's.
         view->setContentOffsetInDuration(Vec2(0, -100), 0.5f);
         frames(manager, log, 2);
     },
     // The view goes when the walk ends; its end stops the container's scroll.
     {"detached", "view gone", "|", "|"}},
    {"TheManagersEndLetsGoOfEachNodeWithTheTableInOrder",
     [](ActionManager*, std::vector<std::string>& log) {
         auto* manager = new ActionManager();
         auto* first = new Ending(&log, "first");
         auto* second = new Ending(&log, "second");
         first->onGone = [manager, second] { manager->removeAllActionsFromTarget(second); };
         manager->addAction(Steps::create(&log, "a", 9), first, false);
         manager->addAction(Steps::create(&log, "b", 9), second, false);
         drainPool();
         first->release();
         second->release(); // the manager holds both now
         manager->release();
     },
     {"a gone", "first gone", "b gone", "second gone"}},
    {"PausingANodeFromItsOwnActionStopsItsNextActionInThatFrame",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* node = stage.add(new Node());
         Steps* pausing = Steps::create(&log, "a", 9);
         pausing->hook = [node] { node->pause(); };
         node->runAction(pausing);
         node->runAction(Steps::create(&log, "b", 9));
         frames(manager, log, 2);
         node->resume();
         frames(manager, log, 1);
         node->stopAllActions();
     },
     {"a step 0.25", "|", "|", "a step 0.25", "b step 0.25", "|", "a gone", "b gone"}},
    {"AnActionThatThrowsIsFinishedAsAReturningOne",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* thrower = stage.add(new Node());
         auto* other = stage.add(new Node());
         thrower->runAction(lark::CallFuncN::create([&log](Node*) {
             log.push_back("call");
             throw std::runtime_error("call");
         }));
         other->runAction(Steps::create(&log, "other", 2));
         drainPool();
         frames(manager, log, 3);
         log.push_back(thrower->getReferenceCount() == 1 ? "let go" : "held");
     },
     // Done and removed at the throw; the frame is cut there and the other
     // node's action steps in the next frames.
     {"call", "caught", "|", "other step 0.25", "|", "other step 0.25", "other stop", "other gone", "|",
      "let go"}},
    {"ADoneActionWhoseStopThrowsIsStoppedOnceAndRemoved",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* node = stage.add(new Node());
         Steps* throwing = Steps::create(&log, "a", 1);
         throwing->onStop = [] { throw std::runtime_error("stop"); };
         node->runAction(throwing);
         node->runAction(Steps::create(&log, "b", 9));
         drainPool();
         frames(manager, log, 2);
         node->stopAllActions();
     },
     // The throw cuts the frame after the stop; b steps in the next frames.
     {"a step 0.25", "a stop", "a gone", "caught", "|", "b step 0.25", "|", "b gone"}},
    {"ADoneActionWhoseStopRemovesItAndThrowsIsStillFreed",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* node = stage.add(new Node());
         Steps* throwing = Steps::create(&log, "a", 1);
         throwing->onStop = [node] {
             node->stopAllActions();
             throw std::runtime_error("stop");
         };
         node->runAction(throwing);
         drainPool();
         frames(manager, log, 2);
     },
     {"a step 0.25", "a stop", "a gone", "caught", "|", "|"}},
    {"AnActionWhoseStartThrowsIsLeftOut",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* node = stage.add(new Node());
         node->runAction(Steps::create(&log, "b", 9));
         Steps* throwing = Steps::create(&log, "a", 9);
         throwing->onStart = [] { throw std::runtime_error("start"); };
         try {
             node->runAction(throwing);
         } catch (const std::runtime_error&) {
             log.push_back("refused");
         }
         drainPool();
         frames(manager, log, 1);
         node->stopAllActions();
     },
     {"refused", "a gone", "b step 0.25", "|", "b gone"}},
    {"AnUpdateAskedForFromInsideUpdateIsRefused",
     [](ActionManager* manager, std::vector<std::string>& log) {
         Stage stage;
         auto* node = stage.add(new Node());
         Steps* nesting = Steps::create(&log, "a", 9);
         nesting->hook = [manager] { manager->update(0.25f); };
         node->runAction(nesting);
         node->runAction(Steps::create(&log, "b", 9));
         frames(manager, log, 1);
         node->stopAllActions();
     },
     {"a step 0.25", "b step 0.25", "|", "a gone", "b gone"}},
};

class ActionManagerChangesFromSteps : public ::testing::TestWithParam<WalkCase> {
protected:
    DirectorHarness harness;
};

TEST_P(ActionManagerChangesFromSteps, Case) {
    std::vector<std::string> log;
    GetParam().run(harness.director()->getActionManager(), log);
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ActionManagerChangesFromSteps, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

} // namespace
