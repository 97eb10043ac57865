#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "scene/ActionManager.h"
#include "scene/CallFunc.h"
#include "scene/CallFuncN.h"
#include "scene/ExtraAction.h"
#include "scene/FadeIn.h"
#include "scene/FadeOut.h"
#include "scene/MoveBy.h"
#include "scene/MoveTo.h"
#include "scene/Node.h"
#include "scene/RepeatForever.h"
#include "scene/Sequence.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using lark::Node;
using lark::Vec2;
using lark::Vec3;
using lark::test::DirectorHarness;

// A node that reports its destruction.
class Watched : public Node {
public:
    explicit Watched(bool* gone) : _gone(gone) {}
    ~Watched() override { *_gone = true; }
    void hit(Node* node) { ++hits; }
    void ping() { ++hits; }
    int hits = 0;

private:
    bool* _gone;
};

class ActionTest : public ::testing::Test {
protected:
    lark::ActionManager* manager() { return harness.director()->getActionManager(); }
    // A running node owned by the test.
    Node* makeNode() {
        auto* node = new Node();
        node->onEnter();
        owned.push_back(node);
        return node;
    }
    void drainPool() { lark::PoolManager::getInstance()->getCurrentPool()->clear(); }
    void TearDown() override {
        for (Node* node : owned) {
            node->onExit();
            node->cleanup();
            node->release();
        }
        drainPool();
    }

    DirectorHarness harness;
    std::vector<Node*> owned;
};

// The scroll view's pattern: a move, then a callback. The move lands exactly
// on its end in the frame where the summed frame deltas (after the starting
// frame) reach the duration, and the callback runs in that same frame.
TEST_F(ActionTest, MoveToEndsInTheStepThatReachesItsDurationAndTheCallbackFollows) {
    Node* node = makeNode();
    std::vector<Vec2> seenByCallback;
    auto* sequence = lark::Sequence::create(
        lark::MoveTo::create(0.15f, Vec2(0, -300)),
        lark::CallFuncN::create([&](Node* target) { seenByCallback.push_back(target->getPosition()); }),
        nullptr);
    node->runAction(sequence);
    EXPECT_EQ(node->getReferenceCount(), 2u);

    const float dt = 1.0f / 60.0f;
    manager()->update(dt); // the starting frame applies time 0
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    float summed = 0.0f;
    for (int frame = 1; frame < 20; ++frame) {
        summed += dt;
        manager()->update(dt);
        if (summed < 0.15f) {
            EXPECT_GT(node->getPositionY(), -300.0f) << "frame " << frame;
            EXPECT_TRUE(seenByCallback.empty()) << "frame " << frame;
            continue;
        }
        EXPECT_EQ(node->getPosition(), Vec2(0, -300)) << "frame " << frame;
        ASSERT_EQ(seenByCallback.size(), 1u);
        EXPECT_EQ(seenByCallback[0], Vec2(0, -300)) << "the callback runs after the end position is set";
        EXPECT_EQ(node->getReferenceCount(), 1u) << "finished: the manager lets the node go";
        break;
    }
    ASSERT_EQ(seenByCallback.size(), 1u);
    manager()->update(dt);
    EXPECT_EQ(seenByCallback.size(), 1u);
}

// A repeated 1 s move of 100 keeps the time that ran past each end.
TEST_F(ActionTest, RepeatForeverCarriesTheOvershootIntoTheNextCycle) {
    struct Case {
        float delta;
        float x;
    };
    const Case cases[] = {{1.0f, 100}, {1.25f, 125}, {3.5f, 150}, {0.5f, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        Node* node = makeNode();
        auto* repeat = lark::RepeatForever::create(lark::MoveBy::create(1.0f, Vec3(100, 0, 0)));
        node->runAction(repeat);
        manager()->update(0.1f); // first tick
        manager()->update(c.delta);
        EXPECT_FLOAT_EQ(node->getPositionX(), c.x);
        EXPECT_FALSE(repeat->isDone());
        manager()->update(0.5f);
        EXPECT_FLOAT_EQ(node->getPositionX(), c.x + 50) << "the next cycle runs on from there";
    }
}

// A fade sets the integer part of its opacity; the caret's blink fades out,
// in, and starts over from the opacity it then has.
TEST_F(ActionTest, FadesTruncateAndTheBlinkRepeats) {
    Node* node = makeNode();
    node->runAction(lark::FadeOut::create(1.0f));
    manager()->update(0.0f);
    EXPECT_EQ(node->getOpacity(), 255);
    manager()->update(0.5f);
    EXPECT_EQ(node->getOpacity(), 127) << "255 - 127.5";
    manager()->update(0.5f);
    EXPECT_EQ(node->getOpacity(), 0);

    Node* caret = makeNode();
    caret->runAction(lark::RepeatForever::create(
        lark::Sequence::create(lark::FadeOut::create(0.5f), lark::FadeIn::create(0.5f), nullptr)));
    manager()->update(1.0f / 60); // first tick
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        manager()->update(0.25f);
        seen.push_back(caret->getOpacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{127, 0, 127, 255, 127, 0}));

    // A reversed fade returns to where the fade it came from started.
    Node* other = makeNode();
    other->setOpacity(200);
    auto* out = lark::FadeOut::create(0.5f);
    out->retain();
    other->runAction(out);
    manager()->update(0.0f);
    manager()->update(0.5f);
    EXPECT_EQ(other->getOpacity(), 0);
    other->runAction(out->reverse());
    manager()->update(0.0f);
    manager()->update(0.5f);
    EXPECT_EQ(other->getOpacity(), 200);
    out->release();
}

TEST_F(ActionTest, MovesRunningTogetherAddUp) {
    Node* node = makeNode();
    node->runAction(lark::MoveBy::create(1.0f, Vec3(100, 0, 0)));
    node->runAction(lark::MoveBy::create(1.0f, Vec3(0, 100, 0)));
    manager()->update(0.0f);
    manager()->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(50, 50));
    // Something else moves the node meanwhile: the moves carry on from there.
    node->setPosition(node->getPositionX() + 10, node->getPositionY());
    manager()->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(110, 100));
    EXPECT_EQ(node->getReferenceCount(), 1u);
}

TEST_F(ActionTest, DurationsSplitsAndZeroLengthActions) {
    auto* a = lark::MoveBy::create(1.0f, Vec3(1, 0, 0));
    auto* b = lark::MoveBy::create(1.0f, Vec3(0, 1, 0));
    auto* c = lark::MoveBy::create(2.0f, Vec3(0, 0, 1));

    lark::Sequence* single = lark::Sequence::create(a, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 1.0f);
    EXPECT_NE(dynamic_cast<lark::ExtraAction*>(single->getAction(1)), nullptr);
    lark::Sequence* chain = lark::Sequence::create(a->clone(), b, c, nullptr);
    auto* inner = dynamic_cast<lark::Sequence*>(chain->getAction(0));
    ASSERT_NE(inner, nullptr) << "(a, b, c) is ((a, b), c)";
    EXPECT_EQ(chain->getAction(1), c);
    EXPECT_EQ(lark::Sequence::create(nullptr), nullptr);
    // Two durations whose sum is no finite number make no sequence.
    const float longest = std::numeric_limits<float>::max();
    EXPECT_EQ(lark::Sequence::createWithTwoActions(lark::MoveBy::create(longest, Vec3(1, 0, 0)),
                                                   lark::MoveBy::create(longest, Vec3(1, 0, 0))),
              nullptr);

    Node* node = makeNode();
    node->runAction(single);
    node->runAction(chain);
    EXPECT_FLOAT_EQ(single->getSplit(), 1.0f);
    EXPECT_FLOAT_EQ(chain->getSplit(), 0.5f);
    manager()->update(0.0f);
    manager()->update(1.0f); // the inner sequence starts on its first update
    EXPECT_FLOAT_EQ(inner->getSplit(), 0.5f);
    manager()->update(3.0f);
    EXPECT_EQ(node->getPosition3D(), Vec3(2, 1, 1));

    // A zero duration is stored as 2^-23: the move jumps in its second step.
    Node* jumper = makeNode();
    auto* jump = lark::MoveBy::create(0.0f, Vec3(5, 0, 0));
    EXPECT_EQ(jump->getDuration(), 1.1920929e-7f);
    EXPECT_EQ(lark::Sequence::createWithTwoActions(lark::ExtraAction::create(), lark::ExtraAction::create())
                  ->getDuration(),
              1.1920929e-7f);
    jumper->runAction(jump);
    manager()->update(0.5f);
    EXPECT_EQ(jumper->getPositionX(), 0.0f);
    manager()->update(1.0f / 60);
    EXPECT_EQ(jumper->getPositionX(), 5.0f);
    EXPECT_EQ(jumper->getReferenceCount(), 1u);
}

// Clones are unstarted copies with the same parameters; reverses undo.
TEST_F(ActionTest, ClonesAndReverses) {
    Node* node = makeNode();
    node->setPosition(10, 10);
    auto* to = lark::MoveTo::create(1.0f, Vec2(30, 10));
    EXPECT_EQ(to->reverse()->getDuration(), 1.0f);
    node->runAction(lark::Sequence::create(to, to->clone(), nullptr)->clone());
    manager()->update(0.0f);
    manager()->update(2.0f);
    EXPECT_EQ(node->getPosition(), Vec2(30, 10));

    // MoveTo reverses by the delta of its last start.
    EXPECT_EQ(to->reverse()->clone()->getDuration(), 1.0f);
    node->setPosition(10, 10);
    to->startWithTarget(node);
    node->setPosition(30, 10);
    node->runAction(lark::RepeatForever::create(
                        lark::Sequence::create(lark::MoveBy::create(1.0f, Vec3(0, 20, 0)), nullptr))
                        ->reverse());
    auto* back = to->reverse();
    node->runAction(back);
    manager()->update(0.0f);
    manager()->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(20, 0));
    node->stopAllActions();

    // Callback actions: the copy and the reverse call the same callback.
    bool gone = false;
    auto* receiver = new Watched(&gone);
    int plain = 0;
    std::vector<lark::CallFunc*> callbacks = {
        lark::CallFunc::create([&plain] { ++plain; }),
        lark::CallFunc::create(receiver, LARK_CALLFUNC_SELECTOR(Watched::ping)),
        lark::CallFuncN::create([&plain](Node*) { ++plain; }),
        lark::CallFuncN::create(receiver, LARK_CALLFUNCN_SELECTOR(Watched::hit)),
    };
    EXPECT_EQ(receiver->getReferenceCount(), 3u) << "the selector target is retained";
    for (lark::CallFunc* callback : callbacks) {
        node->runAction(callback->clone());
        node->runAction(callback->reverse());
    }
    manager()->update(0.0f);
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(receiver->hits, 4);
    receiver->release();
    drainPool();
    EXPECT_TRUE(gone) << "the callback actions let go of their target";
}

TEST_F(ActionTest, AnEmptyCallbackRunsNothingAndGoesAfterOneStep) {
    Node* node = makeNode();
    node->runAction(lark::CallFuncN::create(nullptr));
    node->runAction(lark::CallFunc::create(nullptr, nullptr));
    manager()->update(0.0f);
    EXPECT_EQ(node->getReferenceCount(), 1u);
}

// Callbacks that take apart what the manager is walking: the stepping action
// and the nodes survive as long as they are used, nothing is stepped after
// it is gone, and nothing leaks (AddressSanitizer checks the rest).
TEST_F(ActionTest, CallbacksThatRemoveNodesAndActionsDuringTheUpdate) {
    Node* parent = makeNode();
    bool selfGone = false;
    bool otherGone = false;
    auto* self = new Watched(&selfGone);
    auto* other = new Watched(&otherGone);
    auto* before = new Node();
    parent->addChild(before);
    parent->addChild(self);
    parent->addChild(other);
    self->release();
    other->release();
    before->release();

    // Entries in order: before, self, other. `before` stops all of other's
    // actions; self removes itself with cleanup; other's move never runs.
    int otherSteps = 0;
    before->runAction(lark::CallFuncN::create([other](Node*) { other->stopAllActions(); }));
    self->runAction(lark::Sequence::create(lark::MoveTo::create(0.1f, Vec2(0, 10)),
                                           lark::CallFuncN::create([](Node* n) { n->removeFromParent(); }),
                                           nullptr));
    self->runAction(lark::RepeatForever::create(lark::MoveBy::create(1.0f, Vec3(1, 0, 0))));
    other->runAction(lark::CallFuncN::create([&otherSteps](Node*) { ++otherSteps; }));
    manager()->update(0.0f);
    EXPECT_EQ(otherSteps, 0);
    EXPECT_FALSE(selfGone);
    manager()->update(0.1f);
    EXPECT_TRUE(selfGone) << "removed by its own callback, let go after the loop";
    EXPECT_EQ(parent->getChildrenCount(), 2u);

    // A callback stops every action of its own node and removes another
    // node, which goes at once because nothing else holds it.
    auto* owner = new Node();
    parent->addChild(owner);
    owner->release();
    int laterSteps = 0;
    owner->runAction(lark::CallFuncN::create([&](Node* n) {
        n->stopAllActions();
        other->removeFromParent();
        EXPECT_TRUE(otherGone);
    }));
    owner->runAction(lark::CallFuncN::create([&laterSteps](Node*) { ++laterSteps; }));
    other->runAction(lark::CallFuncN::create([&laterSteps](Node*) { ++laterSteps; }));
    manager()->update(0.0f);
    EXPECT_EQ(laterSteps, 0);
    EXPECT_EQ(owner->getReferenceCount(), 1u);

    // A repeated sequence whose callback removes its node: the repeat goes
    // on to restart its sequence on the node, which lives until the loop ends.
    bool blinkerGone = false;
    auto* blinker = new Watched(&blinkerGone);
    parent->addChild(blinker);
    blinker->release();
    blinker->runAction(lark::RepeatForever::create(lark::Sequence::create(
        lark::MoveBy::create(0.5f, Vec3(1, 0, 0)),
        lark::CallFuncN::create([](Node* n) { n->removeFromParentAndCleanup(true); }), nullptr)));
    manager()->update(0.0f);
    manager()->update(0.75f);
    EXPECT_TRUE(blinkerGone);
    parent->removeAllChildren();
}

// A callback that throws inside a sequence has run for that start: the
// sequence goes on past it instead of calling it again in every frame, in
// the middle of a chain as at its end, and once more per cycle of a repeat.
TEST_F(ActionTest, ACallbackThatThrowsInsideASequenceRunsOncePerStart) {
    auto step = [this](float dt) {
        try {
            manager()->update(dt);
        } catch (const std::runtime_error&) {
        }
    };
    int calls = 0;
    auto throwing = [&calls] {
        return lark::CallFuncN::create([&calls](Node*) {
            ++calls;
            throw std::runtime_error("callback");
        });
    };
    Node* chained = makeNode();
    chained->runAction(lark::Sequence::create(lark::MoveBy::create(0.5f, Vec3(10, 0, 0)), throwing(),
                                              lark::MoveBy::create(0.5f, Vec3(0, 10, 0)), nullptr));
    step(0.0f);
    for (int frame = 0; frame < 6; ++frame) {
        step(0.25f);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(chained->getPositionX(), 10);
    EXPECT_FLOAT_EQ(chained->getPositionY(), 10) << "the move after the callback ran to its end";

    calls = 0;
    Node* repeated = makeNode();
    repeated->runAction(lark::RepeatForever::create(
        lark::Sequence::create(lark::MoveBy::create(0.5f, Vec3(1, 0, 0)), throwing(), nullptr)));
    step(0.0f);
    for (int frame = 0; frame < 8; ++frame) {
        step(0.25f);
    }
    EXPECT_EQ(calls, 4) << "one call per cycle of 0.5 s, in 2 s";
}

// A move whose stop throws, counting its stops and its updates after one.
class ThrowingStop : public lark::MoveBy {
public:
    explicit ThrowingStop(int* stops, int* updatesAfterStop) : _stops(stops), _late(updatesAfterStop) {
        initWithDuration(0.5f, Vec3(10, 0, 0));
    }
    void startWithTarget(Node* target) override {
        _stopped = false;
        MoveBy::startWithTarget(target);
    }
    void update(float t) override {
        *_late += _stopped;
        MoveBy::update(t);
    }
    void stop() override {
        ++*_stops;
        _stopped = true;
        MoveBy::stop();
        throw std::runtime_error("stop");
    }

private:
    int* _stops;
    int* _late;
    bool _stopped = false;
};

// A sequence whose first action's stop throws as the second's turn comes:
// the first was ended there, and is neither updated nor stopped again; the
// second starts at the next update and runs to its end.
TEST_F(ActionTest, AFirstActionWhoseStopThrowsIsEndedOnceInASequence) {
    int stops = 0;
    int late = 0;
    auto* first = new ThrowingStop(&stops, &late);
    Node* node = makeNode();
    node->runAction(lark::Sequence::create(first, lark::MoveBy::create(0.5f, Vec3(0, 10, 0)), nullptr));
    first->release();
    int thrown = 0;
    for (int frame = 0; frame < 7; ++frame) {
        try {
            manager()->update(frame == 0 ? 0.0f : 0.25f);
        } catch (const std::runtime_error&) {
            ++thrown;
        }
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(late, 0);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
    EXPECT_FLOAT_EQ(node->getPositionY(), 10);
}

// A selector target that the action alone holds, and which lets go of itself
// through the action calling it, then goes on with its own members.
class LetsGoOfItself : public lark::Ref {
public:
    LetsGoOfItself(bool* gone, int* finished) : _gone(gone), _finished(finished) {}
    ~LetsGoOfItself() override { *_gone = true; }
    void ping() {
        action->setSelectorTarget(nullptr);
        ++calls;
        *_finished = calls;
    }
    void hit(Node*) { ping(); }
    lark::CallFunc* action = nullptr;
    int calls = 0;

private:
    bool* _gone;
    int* _finished;
};

TEST_F(ActionTest, ASelectorTargetThatLetsGoOfItselfRunsToItsEnd) {
    using Make = std::function<lark::CallFunc*(LetsGoOfItself*)>;
    const std::vector<std::pair<std::string, Make>> forms = {
        {"CallFunc",
         [](LetsGoOfItself* t) {
             return lark::CallFunc::create(t, LARK_CALLFUNC_SELECTOR(LetsGoOfItself::ping));
         }},
        {"CallFuncN",
         [](LetsGoOfItself* t) {
             return lark::CallFuncN::create(t, LARK_CALLFUNCN_SELECTOR(LetsGoOfItself::hit));
         }},
    };
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        bool gone = false;
        int finished = 0;
        auto* target = new LetsGoOfItself(&gone, &finished);
        target->action = make(target);
        target->release(); // the action alone holds it
        makeNode()->runAction(target->action);
        manager()->update(0.0f);
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(gone) << "let go once the call returned";
    }
}

} // namespace

// A duration that is not a finite number would leave the action never done
// and its target at NaN: the initialiser refuses it and create answers null,
// with nothing left in the autorelease pool (draining it reaches no freed
// action).
TEST_F(ActionTest, CreatesAnswerNullWhenTheInitialiserRefusesTheDuration) {
    using Make = std::function<lark::FiniteTimeAction*(float)>;
    const std::vector<std::pair<std::string, Make>> creates = {
        {"FadeIn", [](float d) { return lark::FadeIn::create(d); }},
        {"FadeOut", [](float d) { return lark::FadeOut::create(d); }},
        {"MoveBy", [](float d) { return lark::MoveBy::create(d, Vec3(10, 0, 0)); }},
        {"MoveTo", [](float d) { return lark::MoveTo::create(d, Vec2(10, 0)); }},
        {"MoveTo 3D", [](float d) { return lark::MoveTo::create(d, Vec3(10, 0, 0)); }},
    };
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (const auto& [name, make] : creates) {
        for (float duration : refused) {
            EXPECT_EQ(make(duration), nullptr) << name << " with " << duration;
        }
        drainPool();
        lark::FiniteTimeAction* made = make(0.5f);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_FLOAT_EQ(made->getDuration(), 0.5f) << name;
        drainPool();
    }
}

// A duration set afterwards that is not finite is refused the same way, with
// a line: the action keeps its duration and still ends, alone or in a
// sequence.
TEST_F(ActionTest, SettingADurationThatIsNotFiniteKeepsTheOldOne) {
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (float duration : refused) {
        SCOPED_TRACE(duration);
        Node* node = makeNode();
        auto* move = lark::MoveBy::create(0.5f, Vec3(10, 0, 0));
        testing::internal::CaptureStdout();
        move->setDuration(duration);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "FiniteTimeAction: refused a duration that is not a finite number\n");
        EXPECT_FLOAT_EQ(move->getDuration(), 0.5f);
        bool ended = false;
        node->runAction(
            lark::Sequence::create(move, lark::CallFunc::create([&ended] { ended = true; }), nullptr));
        for (int i = 0; i < 4; ++i) {
            manager()->update(0.25f);
        }
        EXPECT_TRUE(ended);
        EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    }
}
