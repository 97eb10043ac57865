// Seeded random scenes of running nodes with timers (keyed and selector,
// limited repeats, delays), per-frame callbacks with priorities and actions
// (plain, sequences with callbacks, repeats), whose callbacks change all of
// it while the scheduler and the action manager walk it: schedule and
// unschedule themselves and others, schedule the same key again, change
// priorities, pause and resume, stop actions, move nodes on and off the
// scene, free them (a node's end may stop what another node runs), throw.
// A model of what is registered checks, at every
// call and at the end of every step:
// - a callback that was unscheduled, replaced or paused is not called until
//   it is scheduled or resumed again; no callback runs after its node died,
//   and a node's callbacks die with it;
// - each per-frame callback runs at most once per step, in the order of the
//   priorities at the step's start (a registration made during a step is
//   filed when it ends), and every live, unpaused one runs;
// - each timer runs at most once per step, and exactly as its interval,
//   delay and repeat say in the steps where nothing about it changed;
// - an action stops stepping once removed or done; one that stays steps
//   once per step;
// - a step cut by an exception leaves everything sound for the next one;
// - nothing leaks (every callback, action and node is gone at the end).
// Each seed is one run with its own scheduler, action manager and nodes: a
// failing seed is printed with the command that replays it alone
// (LARK_SEEDS, tests/support/Seeds.h); a replay prints what each run does.

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "core/Scheduler.h"
#include "scene/ActionManager.h"
#include "scene/CallFuncN.h"
#include "scene/MoveBy.h"
#include "scene/Node.h"
#include "scene/RepeatForever.h"
#include "scene/Sequence.h"
#include "support/DirectorHarness.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using lark::ActionManager;
using lark::Node;
using lark::Scheduler;
using lark::Vec3;

constexpr float kStep = 0.25f; // every interval and delay is a whole number of steps: exact sums
constexpr int kRuns = 2000;
constexpr int kMaxNodes = 10;

// What a callback throws when the run decides it should.
struct Boom {};

class World;
enum class Change;

// ---------------------------------------------------------------------------
// The model.

struct NodeModel;

// A timer's possible states between steps, in whole steps: whether its clock
// started, the steps elapsed since its last firing, whether its first firing
// still waits for the delay.
struct TimerState {
    bool started;
    int elapsed;
    bool useDelay;
    bool operator<(const TimerState& o) const {
        return std::tie(started, elapsed, useDelay) < std::tie(o.started, o.elapsed, o.useDelay);
    }
    bool operator==(const TimerState& o) const {
        return started == o.started && elapsed == o.elapsed && useDelay == o.useDelay;
    }
};

struct TimerModel {
    int token;
    NodeModel* node;
    std::string key; // "k0".. for keyed timers, "A" and "B" for the selectors
    int interval;    // in steps
    int delay;       // in steps
    uint32_t repeat;
    uint32_t fires = 0;
    bool alive = true;
    // The states it may be in: more than one after a step that may or may
    // not have updated it (it was made or changed then, or the step threw);
    // each firing keeps those in which it fires.
    std::vector<TimerState> states;
    // This step:
    bool existedAtStart = false;
    bool changed = false;
    bool fired = false;
    std::vector<int> intervals;

    bool forever() const { return repeat == lark::kRepeatForever; }
    // One update of the timer in the state `s` with interval `n`; true when it fires.
    bool advance(TimerState& s, int n) const {
        if (!s.started) {
            s = TimerState{true, 0, delay > 0};
            return false;
        }
        s.elapsed += 1;
        if (forever() && !s.useDelay) {
            if (s.elapsed >= n) {
                s.elapsed = 0;
                return true;
            }
            return false;
        }
        if (s.useDelay) {
            if (s.elapsed >= delay) {
                s.elapsed -= delay;
                s.useDelay = false;
                return true;
            }
            return false;
        }
        if (s.elapsed >= n) {
            s.elapsed = 0;
            return true;
        }
        return false;
    }
};

struct UpdateModel {
    int token;
    int priority;
    long seq;
    bool paused;
};

struct ActionModel {
    int id;
    NodeModel* node;
    long seq;
    bool alive = true;
    bool doneSeen = false;
    lark::Action* action = nullptr; // valid while alive: the manager holds it
    // This step:
    bool existedAtStart = false;
    bool stepped = false;
};

class ProbeNode;

struct NodeModel {
    int id;
    ProbeNode* node = nullptr; // valid while alive
    const void* address = nullptr;
    bool alive = true;
    std::map<std::string, TimerModel*> timers;
    bool timersPaused = false;
    UpdateModel* update = nullptr;
    std::vector<ActionModel*> actions;
    bool actionsPaused = false;
    // This step:
    bool pauseTouched = false;
    long lastSteppedSeq = -1;
};

// Counts the copies of a callback alive per node: a node's callbacks must
// all be gone by the end of the step in which it died.
class Witness {
public:
    Witness(World* world, int nodeId);
    Witness(const Witness& other);
    ~Witness();
    Witness& operator=(const Witness&) = delete;

private:
    World* _world;
    int _nodeId;
};

// ---------------------------------------------------------------------------
// Nodes and actions that report to the world.

class ProbeNode : public Node {
public:
    ProbeNode(World* world, NodeModel* model) : _world(world), _model(model) {}
    ~ProbeNode() override;
    void pause() override;
    void resume() override;
    void cleanup() override;
    void tickA(float);
    void tickB(float);

private:
    World* _world;
    NodeModel* _model;
};

// Marks the action being stepped for the callbacks it runs.
class Stepping {
public:
    Stepping(World* world, ActionModel* action);
    ~Stepping();
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;

private:
    World* _world;
    ActionModel* _previous;
};

// A top-level action of the run: each step is checked, then the real one
// runs (a plain move may make changes of its own and throw).
template <class Base> class Probe : public Base {
public:
    Probe(World* world, ActionModel* model, bool reacts) : _world(world), _model(model), _reacts(reacts) {}
    ~Probe() override;
    void step(float dt) override;
    void stop() override;
    ActionModel* model() const { return _model; }

private:
    World* _world;
    ActionModel* _model;
    bool _reacts;
};

// A callback action on its own.
class ProbeCall : public Probe<lark::CallFuncN> {
public:
    ProbeCall(World* world, ActionModel* model, std::function<void(Node*)> function)
        : Probe<lark::CallFuncN>(world, model, false) {
        _functionN = std::move(function);
    }
};

// A repeat of a sequence.
class ProbeRepeat : public Probe<lark::RepeatForever> {
public:
    ProbeRepeat(World* world, ActionModel* model, lark::ActionInterval* inner)
        : Probe<lark::RepeatForever>(world, model, false) {
        inner->retain();
        _innerAction = inner;
    }
};

// ---------------------------------------------------------------------------
// One run.

class World {
public:
    explicit World(uint64_t seed, bool trace)
        : _rng(static_cast<uint32_t>(seed)), _seed(seed), _trace(trace) {}

    // Builds the scene, runs the steps, tears everything down; the first
    // broken property, or empty.
    std::string run();

    // Reports from the nodes, actions and callbacks.
    void nodeDied(NodeModel* model);
    void nodePaused(NodeModel* model);
    void nodeResumed(NodeModel* model);
    void nodeCleanedUp(NodeModel* model);
    void keyedTimerFired(int nodeId, int token);
    void selectorFired(NodeModel* model, const char* key);
    void everyFrameCalled(int nodeId, int token);
    void sentinelCalled();
    void actionStepping(ActionModel* action);
    void actionStepped(ActionModel* action, bool done, bool reacts);
    void actionStopped(ActionModel* action);
    void actionGone() { --_liveActions; }
    void actionMade() { ++_liveActions; }
    void callbackOfAction(int ownerId);
    void witnessMade(int nodeId) { ++_liveCallbacks[nodeId]; }
    void witnessGone(int nodeId) { --_liveCallbacks[nodeId]; }
    ActionModel* stepping() const { return _stepping; }
    void setStepping(ActionModel* action) { _stepping = action; }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    bool chance(int percent) { return pick(100) < percent; }
    void fail(const std::string& what);
    // Prints what `describe` says when the run is traced.
    template <class Describe> void trace(Describe&& describe) {
        if (_trace) {
            std::printf("  step %d: %s\n", _stepNumber, describe().c_str());
        }
    }
    bool checking() const { return _failure.empty() && !_tearingDown; }

    NodeModel* makeNode(Node* parent);
    std::vector<NodeModel*> aliveNodes() const;
    NodeModel* someNode(NodeModel* self);
    Node* someParentFor(NodeModel* moving);
    void populate(NodeModel* node);

    // The changes, each on the real objects and the model.
    void react(NodeModel* self);
    Change pickChange();
    void change(NodeModel* self);
    void noteTimer(NodeModel* node, const std::string& key, int interval, int delay, uint32_t repeat);
    void scheduleTimer(NodeModel* node, const std::string& key);
    void scheduleEveryFrame(NodeModel* node, int priority);
    void runAction(NodeModel* node);
    void killTimer(TimerModel* timer);
    void killTimers(NodeModel* node);
    void killAction(ActionModel* action);
    void killActions(NodeModel* node);
    void registerSentinel();

    void startStep();
    void endStep();
    void checkLeftovers();
    void tearDown();

    std::mt19937 _rng;
    uint64_t _seed;
    bool _trace;
    int _stepNumber = 0;
    std::string _failure;
    bool _tearingDown = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actions = nullptr;
    Node* _stage = nullptr;    // running
    Node* _offstage = nullptr; // not running
    int _sentinel = 0;         // the last per-frame callback's target

    std::vector<std::unique_ptr<NodeModel>> _nodes;
    std::vector<std::unique_ptr<TimerModel>> _timers;
    std::vector<std::unique_ptr<UpdateModel>> _updates;
    std::vector<std::unique_ptr<ActionModel>> _actionModels;
    std::vector<NodeModel*> _alive; // in the order they were made
    std::map<const void*, NodeModel*> _byAddress;
    std::map<int, int> _liveCallbacks;
    int _liveActions = 0;
    int _nextToken = 1;
    long _nextSeq = 1;
    long _sentinelSeq = 0;
    ActionModel* _stepping = nullptr;
    const void* _firingTimerAddress = nullptr;
    std::vector<TimerState> _nextStates; // scratch

    // The per-frame walk of this step.
    struct Slot {
        const void* address;
        int priority;
        long seq;
    };
    std::vector<Slot> _snapshot;
    int _cursor = -1;
    bool _sentinelReached = false;
    bool _threw = false;
};

// ---------------------------------------------------------------------------

Witness::Witness(World* world, int nodeId) : _world(world), _nodeId(nodeId) {
    _world->witnessMade(_nodeId);
}
Witness::Witness(const Witness& other) : _world(other._world), _nodeId(other._nodeId) {
    _world->witnessMade(_nodeId);
}
Witness::~Witness() {
    _world->witnessGone(_nodeId);
}

ProbeNode::~ProbeNode() {
    _world->nodeDied(_model);
}
void ProbeNode::pause() {
    _world->nodePaused(_model);
    Node::pause();
}
void ProbeNode::resume() {
    _world->nodeResumed(_model);
    Node::resume();
}
void ProbeNode::cleanup() {
    _world->nodeCleanedUp(_model);
    Node::cleanup();
}
// The world's report may free this node: nothing of it is touched after.
void ProbeNode::tickA(float) {
    _world->selectorFired(_model, "A");
}
void ProbeNode::tickB(float) {
    _world->selectorFired(_model, "B");
}

Stepping::Stepping(World* world, ActionModel* action) : _world(world), _previous(world->stepping()) {
    _world->setStepping(action);
}
Stepping::~Stepping() {
    _world->setStepping(_previous);
}

template <class Base> Probe<Base>::~Probe() {
    _world->actionGone();
}
template <class Base> void Probe<Base>::step(float dt) {
    _world->actionStepping(_model);
    bool done = false;
    {
        Stepping stepping(_world, _model);
        Base::step(dt);
        done = this->isDone();
    }
    _world->actionStepped(_model, done, _reacts);
}
template <class Base> void Probe<Base>::stop() {
    _world->actionStopped(_model);
    Base::stop();
}

// ---------------------------------------------------------------------------
// Reports.

void World::fail(const std::string& what) {
    if (_failure.empty()) {
        _failure = "seed " + std::to_string(_seed) + ", step " + std::to_string(_stepNumber) + ": " + what;
    }
}

void World::killTimer(TimerModel* timer) {
    timer->alive = false;
    timer->node->timers.erase(timer->key);
}

void World::killTimers(NodeModel* node) {
    while (!node->timers.empty()) {
        killTimer(node->timers.begin()->second);
    }
}

void World::killAction(ActionModel* action) {
    action->alive = false;
    auto& list = action->node->actions;
    list.erase(std::remove(list.begin(), list.end(), action), list.end());
}

void World::killActions(NodeModel* node) {
    while (!node->actions.empty()) {
        killAction(node->actions.front());
    }
}

void World::nodeDied(NodeModel* model) {
    trace([&] { return std::string("node " + std::to_string(model->id) + " died"); });
    if (!model->actions.empty() && checking()) {
        fail("node " + std::to_string(model->id) + " died while the action manager held actions of it");
    }
    model->alive = false;
    model->node = nullptr;
    _alive.erase(std::find(_alive.begin(), _alive.end(), model));
    _byAddress.erase(model->address);
    killTimers(model);
    model->update = nullptr;
    killActions(model);
    // A node's end may stop what another node runs, as a scroll view's end
    // stops its container's scroll.
    if (checking() && chance(30)) {
        if (NodeModel* other = someNode(nullptr)) {
            trace([&] {
                return std::string("its end stops the actions and timers of node " +
                                   std::to_string(other->id));
            });
            killActions(other);
            killTimers(other);
            other->update = nullptr;
            other->node->stopAllActions();
            _scheduler->unscheduleAllForTarget(other->node);
        }
    }
}

void World::nodePaused(NodeModel* model) {
    model->pauseTouched = true;
    if (!model->timers.empty()) {
        model->timersPaused = true;
    }
    if (model->update) {
        model->update->paused = true;
    }
    if (!model->actions.empty()) {
        model->actionsPaused = true;
    }
}

void World::nodeResumed(NodeModel* model) {
    model->pauseTouched = true;
    model->timersPaused = false;
    if (model->update) {
        model->update->paused = false;
    }
    model->actionsPaused = false;
}

void World::nodeCleanedUp(NodeModel* model) {
    trace([&] { return std::string("node " + std::to_string(model->id) + " cleaned up"); });
    killActions(model);
    killTimers(model);
    model->update = nullptr;
}

void World::keyedTimerFired(int nodeId, int token) {
    NodeModel* node = _nodes[static_cast<size_t>(nodeId)].get();
    if (!checking()) {
        return;
    }
    TimerModel* timer = nullptr;
    for (auto& [key, t] : node->timers) {
        if (t->token == token) {
            timer = t;
        }
    }
    if (!node->alive) {
        return fail("a timer of dead node " + std::to_string(nodeId) + " fired");
    }
    if (!timer) {
        return fail("timer " + std::to_string(token) + " of node " + std::to_string(nodeId) +
                    " fired, though it was unscheduled or replaced");
    }
    selectorFired(node, timer->key.c_str());
}

// A timer of the node fired (keyed timers come through keyedTimerFired).
void World::selectorFired(NodeModel* model, const char* key) {
    if (!checking()) {
        return;
    }
    auto found = model->timers.find(key);
    if (!model->alive || found == model->timers.end()) {
        return fail(std::string("timer ") + key + " of node " + std::to_string(model->id) +
                    " fired, though it was unscheduled");
    }
    TimerModel* timer = found->second;
    trace([&] {
        return std::string("timer " + timer->key + " of node " + std::to_string(model->id) + " fires");
    });
    if (model->timersPaused) {
        return fail("timer " + timer->key + " of paused node " + std::to_string(model->id) + " fired");
    }
    if (timer->fired) {
        return fail("timer " + timer->key + " of node " + std::to_string(model->id) +
                    " fired twice in a step");
    }
    // The states in which this step's update fires.
    std::vector<TimerState>& next = _nextStates;
    next.clear();
    for (TimerState s : timer->states) {
        if (timer->advance(s, timer->interval)) {
            next.push_back(s);
        }
    }
    if (next.empty()) {
        return fail("timer " + timer->key + " of node " + std::to_string(model->id) +
                    " fired before it was due");
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    timer->states.swap(next);
    timer->fired = true;
    ++timer->fires;
    if (!timer->forever() && timer->fires > timer->repeat) {
        // Its last firing: it is finished before its call.
        killTimer(timer);
    }
    // The scheduler walks this address's timers meanwhile.
    _firingTimerAddress = model->address;
    react(model);
    _firingTimerAddress = nullptr;
}

void World::everyFrameCalled(int nodeId, int token) {
    if (!checking()) {
        return;
    }
    NodeModel* node = _nodes[static_cast<size_t>(nodeId)].get();
    auto who = [&] {
        return "per-frame callback " + std::to_string(token) + " of node " + std::to_string(nodeId);
    };
    trace([&] { return std::string(who() + " called"); });
    if (!node->alive) {
        return fail(who() + " called after its node died");
    }
    if (!node->update || node->update->token != token) {
        return fail(who() + " called, though it was unscheduled or replaced");
    }
    if (node->update->paused) {
        return fail(who() + " called while paused");
    }
    // The walk goes on from the last callback to the next live, unpaused one
    // registered at the step's start (the target at an address may have
    // taken over the entry of one that died there).
    int expected = -1;
    for (int i = _cursor + 1; i < static_cast<int>(_snapshot.size()); ++i) {
        const Slot& slot = _snapshot[static_cast<size_t>(i)];
        if (slot.address == &_sentinel) {
            break;
        }
        auto at = _byAddress.find(slot.address);
        if (at != _byAddress.end() && at->second->update && !at->second->update->paused) {
            expected = i;
            break;
        }
    }
    if (expected == -1 || _snapshot[static_cast<size_t>(expected)].address != node->address) {
        return fail(who() + " called out of turn (registered during the step, out of priority order, twice, "
                            "or after one that should have run was skipped)");
    }
    _cursor = expected;
    react(node);
}

void World::sentinelCalled() {
    if (!checking()) {
        return;
    }
    for (int i = _cursor + 1; i < static_cast<int>(_snapshot.size()); ++i) {
        const Slot& slot = _snapshot[static_cast<size_t>(i)];
        if (slot.address == &_sentinel) {
            break;
        }
        auto at = _byAddress.find(slot.address);
        if (at != _byAddress.end() && at->second->update && !at->second->update->paused) {
            return fail("the per-frame callback of node " + std::to_string(at->second->id) +
                        " was skipped in the step");
        }
    }
    if (_sentinelReached) {
        return fail("the last per-frame callback ran twice in a step");
    }
    _sentinelReached = true;
}

void World::actionStepping(ActionModel* action) {
    if (!checking()) {
        return;
    }
    auto who = [&] {
        return "action " + std::to_string(action->id) + " of node " + std::to_string(action->node->id);
    };
    trace([&] { return std::string(who() + " steps"); });
    if (!action->alive) {
        return fail(who() + " stepped after it was removed or stopped");
    }
    if (action->doneSeen) {
        return fail(who() + " stepped again after it was done");
    }
    if (!action->node->alive) {
        return fail(who() + " stepped after its node died");
    }
    if (action->node->actionsPaused) {
        return fail(who() + " stepped while its node was paused");
    }
    if (action->stepped) {
        return fail(who() + " stepped twice in a step");
    }
    if (action->seq <= action->node->lastSteppedSeq) {
        return fail(who() + " stepped out of the order its node's actions were added in");
    }
    action->stepped = true;
    action->node->lastSteppedSeq = action->seq;
}

void World::actionStepped(ActionModel* action, bool done, bool reacts) {
    if (!checking()) {
        return;
    }
    action->doneSeen = done;
    if (reacts && action->node->alive) {
        react(action->node);
    }
}

// The manager stops an action that reported done, or threw on its way.
void World::actionStopped(ActionModel* action) {
    if (action->alive) {
        killAction(action);
    }
}

void World::callbackOfAction(int ownerId) {
    if (!checking()) {
        return;
    }
    ActionModel* owner = _actionModels[static_cast<size_t>(ownerId)].get();
    if (_stepping != owner) {
        return fail("a callback of action " + std::to_string(ownerId) + " ran outside its action's step");
    }
    if (owner->node->alive) {
        react(owner->node);
    }
}

// ---------------------------------------------------------------------------
// Changes.

enum class Change {
    Keyed,
    Selector,
    UnscheduleKey,
    UnscheduleSelector,
    UnscheduleTarget,
    EveryFrame,
    UnscheduleUpdate,
    RunAction,
    RemoveAction,
    StopActions,
    PauseOrResume,
    Move,
    Free,
    AddNode,
    CleanUpAndAddBack,
    UnscheduleFromPriority,
};

// How often each change is made, against the others.
const std::pair<Change, int> kChanges[] = {
    {Change::Keyed, 12},
    {Change::Selector, 6},
    {Change::UnscheduleKey, 4},
    {Change::UnscheduleSelector, 2},
    {Change::UnscheduleTarget, 2},
    {Change::EveryFrame, 10},
    {Change::UnscheduleUpdate, 3},
    {Change::RunAction, 10},
    {Change::RemoveAction, 4},
    {Change::StopActions, 2},
    {Change::PauseOrResume, 6},
    {Change::Move, 6},
    {Change::Free, 3},
    {Change::AddNode, 5},
    {Change::CleanUpAndAddBack, 2},
    {Change::UnscheduleFromPriority, 1},
};

Change World::pickChange() {
    int total = 0;
    for (const auto& [change, weight] : kChanges) {
        total += weight;
    }
    int at = pick(total);
    for (const auto& [change, weight] : kChanges) {
        if (at < weight) {
            return change;
        }
        at -= weight;
    }
    return Change::Keyed;
}

std::vector<NodeModel*> World::aliveNodes() const {
    return _alive;
}

NodeModel* World::someNode(NodeModel* self) {
    if (self && self->alive && chance(40)) {
        return self;
    }
    if (_alive.empty()) {
        return nullptr;
    }
    return _alive[static_cast<size_t>(pick(static_cast<int>(_alive.size())))];
}

// A parent for the node (null: any): a root, or a live node outside its subtree.
Node* World::someParentFor(NodeModel* moving) {
    std::vector<Node*> candidates = {_stage, _stage, _offstage};
    for (NodeModel* other : _alive) {
        bool inside = false;
        if (moving) {
            for (Node* up = other->node; up; up = up->getParent()) {
                if (up == moving->node) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside) {
            candidates.push_back(other->node);
        }
    }
    return candidates[static_cast<size_t>(pick(static_cast<int>(candidates.size())))];
}

NodeModel* World::makeNode(Node* parent) {
    auto model = std::make_unique<NodeModel>();
    model->id = static_cast<int>(_nodes.size());
    NodeModel* m = model.get();
    _nodes.push_back(std::move(model));
    auto* node = new ProbeNode(this, m);
    node->setScheduler(_scheduler);
    node->setActionManager(_actions);
    m->node = node;
    m->address = node;
    _alive.push_back(m);
    _byAddress[node] = m;
    trace([&] { return std::string("node " + std::to_string(m->id) + " made"); });
    parent->addChild(node);
    node->release(); // the parent holds it alone
    return m;
}

// The model's side of scheduling a timer: a key or selector scheduled
// already only takes the new interval.
void World::noteTimer(NodeModel* node, const std::string& key, int interval, int delay, uint32_t repeat) {
    auto found = node->timers.find(key);
    if (found != node->timers.end()) {
        found->second->interval = interval;
        found->second->changed = true;
        found->second->intervals.push_back(interval);
        return;
    }
    if (node->timers.empty()) {
        node->timersPaused = !node->node->isRunning();
    }
    auto timer = std::make_unique<TimerModel>();
    timer->token = _nextToken++;
    timer->node = node;
    timer->key = key;
    timer->interval = interval;
    timer->delay = delay;
    timer->repeat = repeat;
    timer->states = {TimerState{false, 0, false}};
    timer->intervals = {interval};
    node->timers[key] = timer.get();
    _timers.push_back(std::move(timer));
}

void World::scheduleTimer(NodeModel* node, const std::string& key) {
    const int interval = pick(3);
    const uint32_t repeats[] = {0, 1, 2, lark::kRepeatForever};
    const uint32_t repeat = repeats[pick(4)];
    const int delays[] = {0, 0, 1, 3};
    const int delay = delays[pick(4)];
    const bool paused = !node->node->isRunning();
    trace([&] {
        return std::string("schedule " + key + " on node " + std::to_string(node->id) + " every " +
                           std::to_string(interval) + ", repeat " + std::to_string(repeat) + ", delay " +
                           std::to_string(delay));
    });
    noteTimer(node, key, interval, delay, repeat);
    const float seconds = kStep * static_cast<float>(interval);
    const float wait = kStep * static_cast<float>(delay);
    if (key == "A" || key == "B") {
        _scheduler->scheduleSelector(key == "A" ? LARK_SCHEDULE_SELECTOR(ProbeNode::tickA)
                                                : LARK_SCHEDULE_SELECTOR(ProbeNode::tickB),
                                     node->node, seconds, repeat, wait, paused);
        return;
    }
    const int nodeId = node->id;
    const int token = node->timers[key]->token;
    _scheduler->scheduleCallback([world = this, nodeId, token, witness = Witness(this, nodeId)](
                                     float) { world->keyedTimerFired(nodeId, token); },
                                 node->node, seconds, repeat, wait, paused, key);
}

void World::scheduleEveryFrame(NodeModel* node, int priority) {
    const bool paused = !node->node->isRunning();
    const int token = _nextToken++;
    if (node->update && node->update->priority == priority) {
        // Registered there already: the callback stays.
        node->update->paused = paused;
    } else {
        auto update = std::make_unique<UpdateModel>(UpdateModel{token, priority, _nextSeq++, paused});
        node->update = update.get();
        _updates.push_back(std::move(update));
    }
    trace([&] {
        return std::string("per-frame " + std::to_string(token) + " on node " + std::to_string(node->id) +
                           " at " + std::to_string(priority));
    });
    const int nodeId = node->id;
    _scheduler->scheduleEveryFrame([world = this, nodeId, token, witness = Witness(this, nodeId)](
                                       float) { world->everyFrameCalled(nodeId, token); },
                                   node->node, priority, paused);
}

void World::runAction(NodeModel* node) {
    auto model = std::make_unique<ActionModel>();
    model->id = static_cast<int>(_actionModels.size());
    model->node = node;
    model->seq = _nextSeq++;
    ActionModel* a = model.get();
    _actionModels.push_back(std::move(model));
    const int ownerId = a->id;
    auto callback = [this, ownerId, node] {
        return lark::CallFuncN::create([world = this, ownerId, witness = Witness(this, node->id)](Node*) {
            world->callbackOfAction(ownerId);
        });
    };
    const float duration = kStep * static_cast<float>(1 + pick(3));
    lark::Action* action = nullptr;
    switch (pick(4)) {
    case 0:
        // A callback on its own.
        action = new ProbeCall(this, a, [world = this, ownerId, witness = Witness(this, node->id)](Node*) {
            world->callbackOfAction(ownerId);
        });
        break;
    case 1: {
        // A plain move, whose steps make changes of their own.
        auto* move = new Probe<lark::MoveBy>(this, a, true);
        move->initWithDuration(duration, Vec3(0, 1, 0));
        action = move;
        break;
    }
    case 2: {
        // A move, a callback, a move.
        auto* sequence = new Probe<lark::Sequence>(this, a, false);
        auto* inner =
            lark::Sequence::createWithTwoActions(lark::MoveBy::create(duration, Vec3(1, 1, 0)), callback());
        sequence->initWithTwoActions(inner, lark::MoveBy::create(kStep, Vec3(-1, 0, 0)));
        action = sequence;
        break;
    }
    default:
        // A move and a callback, repeated.
        action = new ProbeRepeat(
            this, a,
            lark::Sequence::createWithTwoActions(lark::MoveBy::create(duration, Vec3(0, -1, 0)), callback()));
        break;
    }
    actionMade();
    a->action = action;
    if (node->actions.empty()) {
        node->actionsPaused = !node->node->isRunning();
    }
    node->actions.push_back(a);
    trace([&] {
        return std::string("action " + std::to_string(a->id) + " on node " + std::to_string(node->id));
    });
    node->node->runAction(action);
    action->release(); // the manager holds it alone
}

void World::registerSentinel() {
    _sentinelSeq = _nextSeq++;
    _scheduler->scheduleEveryFrame([world = this](float) { world->sentinelCalled(); }, &_sentinel, INT_MAX,
                                   false);
}

// Whatever one callback does: nothing, or a few changes, then maybe a throw.
void World::react(NodeModel* self) {
    if (!checking() || chance(40)) {
        return;
    }
    const int changes = 1 + pick(3);
    for (int i = 0; i < changes && checking(); ++i) {
        change(self);
    }
    if (checking() && chance(4)) {
        trace([&] { return std::string("throw"); });
        _threw = true;
        throw Boom{};
    }
}

void World::change(NodeModel* self) {
    NodeModel* node = someNode(self);
    if (!node) {
        if (static_cast<int>(_alive.size()) < kMaxNodes) {
            populate(makeNode(someParentFor(nullptr)));
        }
        return;
    }
    const int id = node->id;
    const std::string keys[] = {"k0", "k1", "k2"};
    switch (pickChange()) {
    case Change::Keyed:
        scheduleTimer(node, keys[pick(3)]);
        break;
    case Change::Selector:
        scheduleTimer(node, pick(2) ? "A" : "B");
        break;
    case Change::UnscheduleKey: {
        const std::string key = keys[pick(3)];
        trace([&] { return std::string("unschedule " + key + " of node " + std::to_string(id)); });
        if (node->timers.count(key)) {
            killTimer(node->timers[key]);
        }
        _scheduler->unscheduleByKey(key, node->node);
        break;
    }
    case Change::UnscheduleSelector: {
        const char* key = pick(2) ? "A" : "B";
        trace([&] {
            return std::string(std::string("unschedule selector ") + key + " of node " + std::to_string(id));
        });
        if (node->timers.count(key)) {
            killTimer(node->timers[key]);
        }
        node->node->unscheduleSelector(key[0] == 'A' ? LARK_SCHEDULE_SELECTOR(ProbeNode::tickA)
                                                     : LARK_SCHEDULE_SELECTOR(ProbeNode::tickB));
        break;
    }
    case Change::UnscheduleTarget:
        trace([&] { return std::string("unschedule everything of node " + std::to_string(id)); });
        killTimers(node);
        node->update = nullptr;
        _scheduler->unscheduleAllForTarget(node->node);
        break;
    case Change::EveryFrame:
        scheduleEveryFrame(node, pick(5) - 2);
        break;
    case Change::UnscheduleUpdate:
        trace([&] { return std::string("unschedule the per-frame callback of node " + std::to_string(id)); });
        node->update = nullptr;
        _scheduler->unscheduleUpdate(node->node);
        break;
    case Change::RunAction:
        runAction(node);
        break;
    case Change::RemoveAction:
        if (!node->actions.empty()) {
            ActionModel* action =
                node->actions[static_cast<size_t>(pick(static_cast<int>(node->actions.size())))];
            trace([&] { return std::string("remove action " + std::to_string(action->id)); });
            lark::Action* real = action->action;
            killAction(action);
            _actions->removeAction(real);
        }
        break;
    case Change::StopActions:
        trace([&] { return std::string("stop the actions of node " + std::to_string(id)); });
        killActions(node);
        node->node->stopAllActions();
        break;
    case Change::PauseOrResume:
        if (pick(2)) {
            trace([&] { return std::string("pause node " + std::to_string(id)); });
            node->node->pause();
        } else {
            trace([&] { return std::string("resume node " + std::to_string(id)); });
            node->node->resume();
        }
        break;
    case Change::Move: {
        Node* parent = someParentFor(node);
        trace([&] { return std::string("move node " + std::to_string(id)); });
        Node* real = node->node;
        real->retain();
        real->removeFromParentAndCleanup(false);
        parent->addChild(real);
        real->release();
        break;
    }
    case Change::Free: {
        const bool cleanup = pick(2) == 0;
        trace([&] {
            return std::string(std::string("free node ") + std::to_string(id) +
                               (cleanup ? " with cleanup" : " without cleanup"));
        });
        // Its last reference goes unless its actions hold it.
        node->node->removeFromParentAndCleanup(cleanup);
        break;
    }
    case Change::AddNode:
        if (static_cast<int>(_alive.size()) < kMaxNodes) {
            populate(makeNode(someParentFor(nullptr)));
        }
        break;
    case Change::CleanUpAndAddBack: {
        // Re-added after a cleanup: a node that lost everything it had.
        trace([&] { return std::string("clean node " + std::to_string(id) + " up and add it back"); });
        Node* real = node->node;
        real->retain();
        real->removeFromParentAndCleanup(true);
        someParentFor(node)->addChild(real);
        real->release();
        break;
    }
    case Change::UnscheduleFromPriority: {
        const int minimum = pick(5) - 2;
        trace([&] { return std::string("unschedule everything from priority " + std::to_string(minimum)); });
        // Every target with timers (or whose timers are being walked) loses
        // its per-frame callback too, whatever its priority.
        for (const auto& each : _nodes) {
            if (!each->alive) {
                continue;
            }
            if (!each->timers.empty() || each->address == _firingTimerAddress ||
                (each->update && each->update->priority >= minimum)) {
                each->update = nullptr;
            }
            killTimers(each.get());
        }
        _scheduler->unscheduleAllFromPriority(minimum);
        registerSentinel();
        break;
    }
    }
}

// A new node's first registrations.
void World::populate(NodeModel* node) {
    const std::string keys[] = {"k0", "k1", "k2"};
    for (int i = pick(3); i > 0 && node->alive; --i) {
        scheduleTimer(node, keys[pick(3)]);
    }
    if (node->alive && chance(40)) {
        scheduleTimer(node, pick(2) ? "A" : "B");
    }
    if (node->alive && chance(60)) {
        scheduleEveryFrame(node, pick(5) - 2);
    }
    for (int i = pick(3); i > 0 && node->alive; --i) {
        runAction(node);
    }
}

// ---------------------------------------------------------------------------
// Steps.

void World::startStep() {
    ++_stepNumber;
    _snapshot.clear();
    for (const auto& node : _nodes) {
        node->pauseTouched = false;
        node->lastSteppedSeq = -1;
        if (!node->alive) {
            continue;
        }
        for (auto& [key, timer] : node->timers) {
            timer->existedAtStart = true;
            timer->changed = false;
            timer->fired = false;
            timer->intervals = {timer->interval};
        }
        for (ActionModel* action : node->actions) {
            action->existedAtStart = true;
            action->stepped = false;
        }
        if (node->update) {
            _snapshot.push_back(Slot{node->address, node->update->priority, node->update->seq});
        }
    }
    _snapshot.push_back(Slot{&_sentinel, INT_MAX, _sentinelSeq});
    std::sort(_snapshot.begin(), _snapshot.end(), [](const Slot& a, const Slot& b) {
        return std::tie(a.priority, a.seq) < std::tie(b.priority, b.seq);
    });
    _cursor = -1;
    _sentinelReached = false;
    _threw = false;
}

void World::endStep() {
    if (!checking()) {
        return;
    }
    if (!_threw && !_sentinelReached) {
        return fail("the per-frame walk did not reach its last callback");
    }
    for (const auto& node : _nodes) {
        if (!node->alive) {
            continue;
        }
        const bool steady = !_threw && !node->pauseTouched;
        for (auto& [key, timer] : node->timers) {
            if (timer->fired) {
                continue;
            }
            std::vector<TimerState>& next = _nextStates;
            next.clear();
            if (steady && timer->existedAtStart && !timer->changed) {
                if (node->timersPaused) {
                    continue;
                }
                for (TimerState s : timer->states) {
                    if (!timer->advance(s, timer->interval)) {
                        next.push_back(s);
                    }
                }
                if (next.empty()) {
                    return fail("timer " + key + " of node " + std::to_string(node->id) +
                                " was due in the step and did not fire");
                }
            } else {
                // Whether its update ran in this step, and with which interval, is open.
                next.assign(timer->states.begin(), timer->states.end());
                for (int interval : timer->intervals) {
                    for (TimerState s : timer->states) {
                        if (!timer->advance(s, interval)) {
                            next.push_back(s);
                        }
                    }
                }
            }
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            timer->states.swap(next);
        }
        if (steady && !node->actionsPaused) {
            for (ActionModel* action : node->actions) {
                if (action->existedAtStart && !action->stepped) {
                    return fail("action " + std::to_string(action->id) + " of node " +
                                std::to_string(node->id) + " did not step");
                }
            }
        }
    }
}

// After a step and the pool's drain: nothing of a dead node is held, and
// exactly the actions the manager runs are alive.
void World::checkLeftovers() {
    if (!checking()) {
        return;
    }
    for (const auto& [nodeId, count] : _liveCallbacks) {
        if (count != 0 && !_nodes[static_cast<size_t>(nodeId)]->alive) {
            return fail(std::to_string(count) + " callbacks of dead node " + std::to_string(nodeId) +
                        " are still held");
        }
    }
    int running = 0;
    for (const auto& action : _actionModels) {
        running += action->alive ? 1 : 0;
    }
    if (running != _liveActions) {
        fail(std::to_string(_liveActions) + " actions alive where the manager runs " +
             std::to_string(running));
    }
}

void World::tearDown() {
    _tearingDown = true;
    for (NodeModel* node : aliveNodes()) {
        if (node->alive) {
            node->node->stopAllActions();
        }
    }
    _stage->onExit();
    _stage->cleanup();
    _stage->release();
    _offstage->release();
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    _tearingDown = false;
    if (_failure.empty()) {
        if (!aliveNodes().empty()) {
            fail(std::to_string(aliveNodes().size()) + " nodes outlived the scene");
        }
        for (const auto& [nodeId, count] : _liveCallbacks) {
            if (count != 0) {
                fail(std::to_string(count) + " callbacks of node " + std::to_string(nodeId) + " outlived it");
                break;
            }
        }
        if (_liveActions != 0) {
            fail(std::to_string(_liveActions) + " actions outlived the scene");
        }
    }
    _tearingDown = true;
    _scheduler->unscheduleUpdate(&_sentinel);
    _scheduler->unscheduleUpdate(_actions);
    _actions->release();
    _scheduler->release();
}

std::string World::run() {
    _scheduler = new Scheduler();
    _actions = new ActionManager();
    _scheduler->scheduleUpdate(_actions, Scheduler::kPrioritySystem, false);
    registerSentinel();
    _stage = new Node();
    _stage->onEnter();
    _offstage = new Node();

    for (int i = 3 + pick(4); i > 0; --i) {
        populate(makeNode(someParentFor(nullptr)));
    }
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    const int steps = 15 + pick(10);
    for (int i = 0; i < steps && checking(); ++i) {
        startStep();
        try {
            _scheduler->update(kStep);
        } catch (const Boom&) {
            if (!_threw) {
                fail("an exception nobody threw");
            }
        }
        endStep();
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        checkLeftovers();
        // New nodes come on when most have gone.
        while (checking() && _alive.size() < 3) {
            populate(makeNode(someParentFor(nullptr)));
        }
    }
    tearDown();
    return _failure;
}

} // namespace

// ---------------------------------------------------------------------------

TEST(SchedulerRandomChanges, EveryRunKeepsTheWalkersSound) {
    lark::test::DirectorHarness harness;
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, kRuns);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    std::vector<std::string> failures;
    for (uint64_t seed = seeds.first; seed < seeds.end(); ++seed) {
        if (seeds.replaying) {
            std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
        }
        World world(seed, seeds.replaying);
        std::string failure = world.run();
        if (!failure.empty()) {
            failures.push_back(failure + "\n    replay: " + lark::test::Seeds::replay(seed));
        }
    }
    std::string shown;
    for (size_t i = 0; i < failures.size() && i < 10; ++i) {
        shown += "\n  " + failures[i];
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << seeds.count
                                  << " runs broke a property:" << shown;
}
