/*
 * Tests how the ScriptEngineManager singleton forwards node and component events to an installed
 * engine, using RecordingEngine to log each event and to control both its return value and the
 * "called from script" flag. The fixture installs engines through the manager and reads back what
 * was recorded. TearDown destroys the singleton, so each test starts with no engine.
 */
#include "core/ScriptEngineManager.h"
#include "core/Component.h"
#include "core/ScriptEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lark::ScriptEngine;
using lark::ScriptEngineManager;

// One recorded call: the event type, the object carried in the event data, and the action read
// through the data's value pointer.
struct SentEvent {
    int32_t type;
    void* object;
    int32_t action;
};

// A script engine that records what it is sent.
class RecordingEngine : public ScriptEngine {
public:
    // The log and flag belong to the fixture, so they outlive the engine when the manager deletes
    // it.
    RecordingEngine(int32_t type, std::vector<SentEvent>* sent, bool* destroyed)
        : _type(type), _sent(sent), _destroyed(destroyed) {}
    // Lets a test confirm that destroying the manager deleted this engine.
    ~RecordingEngine() override { *_destroyed = true; }
    int32_t getScriptType() override { return _type; }
    int32_t sendEvent(lark::ScriptEvent* event) override {
        // Assumes every event's data is a ScriptEventData with a non-null value pointer. Each
        // event the manager builds must meet this.
        auto* data = static_cast<lark::ScriptEventData*>(event->data);
        _sent->push_back({event->type, data->object, *data->value});
        // Returns whatever the test last stored in result, so tests can choose what the manager
        // passes back.
        return result;
    }
    void setCalledFromScript(bool called) override { calledFromScript = called; }
    bool isCalledFromScript() override { return calledFromScript; }

    bool calledFromScript = false;
    int32_t result = 0;

private:
    int32_t _type;
    std::vector<SentEvent>* _sent;
    bool* _destroyed;
};

class ScriptEngineManagerTest : public testing::Test {
protected:
    // Fixture members are destroyed after TearDown, so the engine's destructor can still write to
    // destroyed here.
    void TearDown() override { ScriptEngineManager::destroyInstance(); }

    // Hands the new engine to the manager, which the tests show deletes it in destroyInstance.
    RecordingEngine* install(int32_t type) {
        auto* engine = new RecordingEngine(type, &sent, &destroyed);
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine;
    }

    std::vector<SentEvent> sent;
    bool destroyed = false;
    int nodeStandIn = 0;
    // node is the address of an int member. The events only carry it, and the checks compare it by
    // address.
    lark::Node* node = reinterpret_cast<lark::Node*>(&nodeStandIn);
};

// With no engine, every sender reports false or 0. A component built then has script type 0 and
// stays silent even after an engine is installed.
TEST_F(ScriptEngineManagerTest, WithoutAnEngineNothingIsSent) {
    EXPECT_EQ(ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(node, lark::kNodeOnEnter));
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventUnlessScriptCall(node, lark::kNodeOnEnter));
    EXPECT_EQ(ScriptEngineManager::sendNodeEvent(node, lark::kNodeOnExit), 0);

    auto* component = new lark::Component();
    EXPECT_EQ(component->getScriptType(), 0);
    EXPECT_TRUE(component->init());
    EXPECT_TRUE(component->isEnabled());
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_TRUE(component->getName().empty());
    component->onEnter();
    component->onExit();
    component->update(0.5f);
    // An engine registered later does not change a component made before it.
    install(2);
    component->onEnter();
    EXPECT_TRUE(sent.empty());
    component->release();

    // After destroyInstance, getInstance builds a fresh manager that has no engine.
    ScriptEngineManager::destroyInstance();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
}

TEST_F(ScriptEngineManagerTest, NodeEventSendersHonourCallsFromTheScript) {
    RecordingEngine* engine = install(1);

    // Or-consume: a call from the script clears the flag and sends nothing.
    engine->calledFromScript = true;
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(node, lark::kNodeOnEnter));
    EXPECT_FALSE(engine->calledFromScript);
    EXPECT_TRUE(sent.empty());
    // The bool senders return true only when the engine's result is nonzero: 1 gives true, 0 gives
    // false even though the event was sent.
    engine->result = 1;
    EXPECT_TRUE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(node, lark::kNodeOnExit));
    engine->result = 0;
    EXPECT_FALSE(
        ScriptEngineManager::sendNodeEventOrConsumeScriptCall(node, lark::kNodeOnEnterTransitionDidFinish));

    // Unless-script-call: the flag stays set and nothing is sent.
    engine->calledFromScript = true;
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventUnlessScriptCall(node, lark::kNodeOnEnter));
    EXPECT_TRUE(engine->calledFromScript);
    engine->calledFromScript = false;
    // Any nonzero result counts as true; 5 is used here.
    engine->result = 5;
    EXPECT_TRUE(
        ScriptEngineManager::sendNodeEventUnlessScriptCall(node, lark::kNodeOnExitTransitionDidStart));

    // Unconditional: sends even during a script call and returns the engine's result.
    engine->calledFromScript = true;
    engine->result = 7;
    EXPECT_EQ(ScriptEngineManager::sendNodeEvent(node, lark::kNodeOnCleanup), 7);
    EXPECT_TRUE(engine->calledFromScript);

    // Only four sends got through: onExit, onEnterTransitionDidFinish, onExitTransitionDidStart
    // and onCleanup. Per this check, their action values are 1 to 4 in that order.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {lark::kNodeEvent, 1}, {lark::kNodeEvent, 2}, {lark::kNodeEvent, 3}, {lark::kNodeEvent, 4}};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].type, expected[i].first);
        EXPECT_EQ(sent[i].action, expected[i].second);
        EXPECT_EQ(sent[i].object, node);
    }
}

// A component takes its script type from the engine installed when it is constructed. Only type 2
// turns its callbacks into component events.
TEST_F(ScriptEngineManagerTest, ComponentEventsOnlyForScriptTypeTwo) {
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        sent.clear();
        RecordingEngine* engine = install(type);
        auto* component = new lark::Component();
        EXPECT_EQ(component->getScriptType(), type);
        component->onEnter();
        component->update(0.25f);
        engine->calledFromScript = true;
        component->onExit(); // consumed by the script call
        // For type 2, the suppressed onExit must have cleared the flag. For type 1 the expression
        // is false whatever the flag holds.
        EXPECT_FALSE(engine->calledFromScript && type == 2);
        component->onExit();
        if (type == 1) {
            EXPECT_TRUE(sent.empty());
            component->release();
            continue;
        }
        const int32_t actions[] = {lark::kComponentOnEnter, lark::kComponentOnUpdate, lark::kComponentOnExit};
        // Expected for type 2: onEnter, update and the second onExit. The first onExit was
        // consumed.
        ASSERT_EQ(sent.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sent[i].type, lark::kComponentEvent);
            EXPECT_EQ(sent[i].object, component);
            EXPECT_EQ(sent[i].action, actions[i]);
        }
        component->release();
    }
}

} // namespace
