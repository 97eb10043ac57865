// Listeners that change the dispatcher from inside their own callbacks, at
// random: a seeded model checks every call against what must hold.
//
// Each run builds a small tree of running and detached nodes under the
// running scene, with custom listeners ("ping", "pong") and touch listeners
// of both kinds, fixed or bound to nodes. It then posts custom events and
// touches through the GL view's touch entry points. Every callback checks
// the call, then makes random changes: it removes or adds itself or others,
// moves a listener to another node (on or off the scene) or priority,
// removes every listener of a kind or all of them, pauses and resumes
// nodes, moves, reorders and frees nodes, disables listeners, and
// dispatches nested events and touches. In half the runs the callbacks also
// throw, now and then, to the poster of the outermost event, which catches
// it: a custom event, a touch's start or move is cut at the throw, while a
// touch's end or cancel still reaches every listener after the one that
// threw and passes the exception on once all have had it. Those runs post
// their touches to the dispatcher themselves, as the GL view does (it is
// not built to pass an exception on).
//
// What each call must satisfy:
// - the listener is filed (neither removed nor waiting to be filed),
//   enabled and not paused, and its node, if it has one, runs;
// - it was filed when the dispatch began: a listener added during a
//   dispatch waits for the outermost one to end;
// - it is called at most once per event, in priority order (fixed below 0
//   ascending, node-bound front first, fixed above 0 ascending) as the order
//   stood when the dispatch began, and a listener passed over between two
//   calls, or after the last, is one that may not be called;
// - a touch's moves and its end reach only the listeners that claimed it,
//   while they stay filed; a touch that has ended is offered to nobody, and
//   a swallowed one reaches nobody behind its claimant;
// - a touch's end or cancel reaches every listener it is to reach, also
//   past a listener that threw;
// - between the outermost dispatches, a touch listener holds exactly the
//   touches it claimed that have not ended, also after a throw;
// and after each run, once everything is removed, every listener is gone.
//
// The seeds come from LARK_SEEDS (tests/support/Seeds.h). The runs share one
// director, GL view and scene, so a failing seed is replayed with the seeds
// before it in the batch, by the printed command (replayFromBatch).

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerTouchAllAtOnce.h"
#include "core/EventListenerTouchOneByOne.h"
#include "core/EventTouch.h"
#include "core/GLView.h"
#include "core/PoolManager.h"
#include "core/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lark;
using Code = EventTouch::EventCode;

enum class Kind { Ping, Pong, OneByOne, AllAtOnce };
constexpr int kKinds = 4;
constexpr int kFingers = 2;
// Platform ids of this test's fingers, apart from any other test's.
constexpr intptr_t kFingerIds[kFingers] = {7101, 7102};
constexpr size_t kMaxDepth = 4;
constexpr size_t kMaxListeners = 14;

const std::string& listenerIdOf(Kind kind) {
    static const std::string ids[kKinds] = {"ping", "pong", EventListenerTouchOneByOne::LISTENER_ID,
                                            EventListenerTouchAllAtOnce::LISTENER_ID};
    return ids[static_cast<int>(kind)];
}

const char* nameOf(Kind kind) {
    static const char* names[kKinds] = {"ping", "pong", "one-by-one", "all-at-once"};
    return names[static_cast<int>(kind)];
}

class Random {
public:
    explicit Random(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t next() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return static_cast<uint32_t>(_state >> 32);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t _state;
};

// What a callback throws when the run decides it should.
struct Thrown {};

// A place in the dispatch order: section 0 fixed below 0, 1 node-bound, 2
// fixed above 0; within it the fixed priority, or minus the node's place.
struct Key {
    int section = -1;
    int value = INT_MIN;
    bool operator<(const Key& other) const {
        return section != other.section ? section < other.section : value < other.value;
    }
};

class RandomRun {
public:
    RandomRun(uint64_t seed, EventDispatcher* dispatcher, GLView* view, Scene* scene)
        : _random(seed), _dispatcher(dispatcher), _view(view), _scene(scene),
          _token(std::make_shared<int>(0)) {
        _throws = _random.chance(50);
    }
    ~RandomRun() {
        for (Touch* touch : _ownTouches) {
            touch->release();
        }
    }
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    // The first property broken, or empty.
    std::string play();

private:
    struct Listener {
        Kind kind = Kind::Ping;
        EventListener* object = nullptr; // valid while not None
        enum class State { None, Pending, Filed } state = State::None;
        int generation = 0;
        int fixed = 0;
        Node* node = nullptr;
        bool paused = true;
        bool enabled = true;
        bool swallows = false;
    };
    struct Entry {
        int listener;
        int generation;
        Key key;
        bool wildcard; // its node is off the scene: no place in the order
    };
    struct Walk {
        std::vector<Entry> entries;
        std::set<int> called;
        bool started = false;
        Key last;
        bool over = false;
    };
    struct Dispatch {
        bool touch = false;
        Kind kind = Kind::Ping;
        Code code = Code::Began;
        int life = -1;
        Touch* touchObject = nullptr;
        Walk primary;   // the custom listeners, or the one-by-one ones
        Walk allAtOnce; // touches only
        bool swallowed = false;
        bool allAtOnceStarted = false;
    };
    struct Life {
        Touch* object = nullptr;
        bool finished = false;
        std::map<int, int> claims; // listener -> generation that claimed
    };

    bool broken() const { return !_violation.empty(); }
    void fail(const std::string& what) {
        if (_violation.empty()) {
            _violation = what;
        }
    }
    std::string describe(int id) const {
        const Listener& l = _listeners[static_cast<size_t>(id)];
        return std::string(nameOf(l.kind)) + " listener " + std::to_string(id) +
               (l.fixed != 0 ? " (fixed " + std::to_string(l.fixed) + ")" : " (node-bound)");
    }
    bool callable(int id) const {
        const Listener& l = _listeners[static_cast<size_t>(id)];
        return l.state == Listener::State::Filed && l.enabled && !l.paused;
    }
    bool sameFiling(const Entry& e) const {
        const Listener& l = _listeners[static_cast<size_t>(e.listener)];
        return l.state == Listener::State::Filed && l.generation == e.generation;
    }

    // Building and tearing down.
    void build();
    std::string finish();
    Node* randomNode(bool includeRoot);
    std::vector<int> listenersWhere(const std::function<bool(const Listener&)>& test) const;

    // The model's view of the scene.
    std::map<Node*, int> nodeOrder() const;
    static void walkNodes(Node* node, std::vector<Node*>& out);
    static void subtree(Node* node, std::vector<Node*>& out);
    bool inSubtree(Node* root, Node* node) const;
    void setNodePaused(Node* node, bool paused);
    void forgetNode(Node* node);

    // Listeners.
    EventListener* makeObject(int id, Kind kind, bool swallows);
    void addListener(int id, bool toNode);
    void removeListener(int id);
    void moveListener(int id);

    // Events.
    Walk snapshot(Kind kind, const std::map<Node*, int>& order) const;
    void postCustom(Kind kind);
    void postTouch(int finger, Code code);
    void endDispatch();
    void dispatchThrowing(Event* event);
    // An event posted from outside any dispatch: a throw ends there.
    void postOutermost(const std::function<void()>& post);
    void checkClaims();
    void checkCall(int id, bool allAtOnce, Touch* touch, const std::vector<Touch*>* touches);
    bool eligible(const Dispatch& d, bool allAtOnce, const Entry& e) const;
    void checkPassedOver(const Dispatch& d, const Walk& w, bool allAtOnce, const Key* upTo);

    // Callbacks.
    void onCustom(int id);
    bool onBegan(int id, Touch* touch);
    void onPhase(int id, Touch* touch, Code code);
    void onTouches(int id, const std::vector<Touch*>& touches, Code code);
    void afterOneByOne(int id, int generation, bool claimed);

    // Changes.
    void act(int caller);
    void actOnce();

    Random _random;
    EventDispatcher* _dispatcher;
    GLView* _view;
    Scene* _scene;
    std::shared_ptr<int> _token;
    Node* _root = nullptr;
    std::vector<Node*> _nodes; // alive, held by the run, the root apart
    std::deque<Listener> _listeners;
    std::vector<Dispatch> _stack;
    std::deque<Life> _lives;
    int _fingerLife[kFingers] = {-1, -1};
    bool _quiet = false;
    int _current = -1; // the listener being called
    bool _throws = false;
    bool _threw = false;
    std::vector<Touch*> _ownTouches; // the touches posted without the GL view
    std::string _violation;
};

// Building -------------------------------------------------------------------

void RandomRun::build() {
    _root = new Node();
    _scene->addChild(_root);
    const int nodeCount = 3 + _random.below(4);
    for (int i = 0; i < nodeCount; ++i) {
        Node* node = new Node();
        if (_random.chance(30)) {
            node->setGlobalZOrder(static_cast<float>(_random.below(3) - 1));
        }
        if (_random.chance(80)) {
            Node* parent =
                _random.chance(50) || _nodes.empty() ? _root : _nodes[_random.below(int(_nodes.size()))];
            parent->addChild(node, _random.below(3) - 1);
        }
        _nodes.push_back(node);
    }
    const int listenerCount = 3 + _random.below(5);
    for (int i = 0; i < listenerCount; ++i) {
        _listeners.emplace_back();
        addListener(int(_listeners.size()) - 1, _random.chance(55));
    }
}

std::string RandomRun::play() {
    build();
    const int steps = 8 + _random.below(10);
    for (int step = 0; step < steps && !broken(); ++step) {
        const int choice = _random.below(10);
        if (choice < 3) {
            const Kind kind = _random.chance(70) ? Kind::Ping : Kind::Pong;
            postOutermost([this, kind] { postCustom(kind); });
        } else if (choice < 8) {
            const int finger = _random.below(kFingers);
            Code code = Code::Began;
            if (_fingerLife[finger] >= 0) {
                const int phase = _random.below(10);
                code = phase < 5 ? Code::Moved : phase < 8 ? Code::Ended : Code::Cancelled;
            }
            postOutermost([this, finger, code] { postTouch(finger, code); });
        } else {
            // Changes made outside any dispatch (a nested event among them).
            postOutermost([this] { actOnce(); });
        }
    }
    return finish();
}

void RandomRun::postOutermost(const std::function<void()>& post) {
    try {
        post();
    } catch (const Thrown&) {
        if (!_threw) {
            fail("an exception nobody threw");
        }
        // Each dispatch the throw went through took itself off the stack
        // (dispatchThrowing); what is left there was cut too: its walk is
        // not judged. A touch's end still ends it for every listener, and
        // the listeners added meanwhile are filed.
        while (!_stack.empty()) {
            const Dispatch& d = _stack.back();
            if (d.touch && (d.code == Code::Ended || d.code == Code::Cancelled)) {
                _lives[size_t(d.life)].claims.clear();
            }
            _stack.pop_back();
        }
        for (Listener& l : _listeners) {
            if (l.state == Listener::State::Pending) {
                l.state = Listener::State::Filed;
            }
        }
        _current = -1;
    }
    _threw = false;
    checkClaims();
}

// Each touch listener holds the touches it claimed in its present filing
// and that have not ended: no claim is lost, none is left behind.
void RandomRun::checkClaims() {
    if (broken()) {
        return;
    }
    for (size_t id = 0; id < _listeners.size(); ++id) {
        const Listener& l = _listeners[id];
        if (l.kind != Kind::OneByOne || l.state == Listener::State::None) {
            continue;
        }
        std::set<Touch*> expected;
        for (const Life& life : _lives) {
            auto claim = life.claims.find(int(id));
            if (!life.finished && claim != life.claims.end() && claim->second == l.generation) {
                expected.insert(life.object);
            }
        }
        const auto& held = static_cast<EventListenerTouchOneByOne*>(l.object)->claimedTouches;
        if (std::set<Touch*>(held.begin(), held.end()) != expected || held.size() != expected.size()) {
            fail(describe(int(id)) + " holds " + std::to_string(held.size()) + " touches where it claimed " +
                 std::to_string(expected.size()) + " that have not ended");
            return;
        }
    }
}

std::string RandomRun::finish() {
    _quiet = true;
    _dispatcher->removeAllListeners();
    for (Listener& l : _listeners) {
        l.state = Listener::State::None;
        l.object = nullptr;
    }
    for (int finger = 0; finger < kFingers; ++finger) {
        if (_fingerLife[finger] >= 0) {
            postTouch(finger, Code::Cancelled);
        }
    }
    _root->removeFromParent();
    _root->release();
    for (Node* node : _nodes) {
        node->release();
    }
    _nodes.clear();
    PoolManager::getInstance()->getCurrentPool()->clear();
    if (_token.use_count() != 1) {
        fail(std::to_string(_token.use_count() - 1) + " callbacks of listeners outlive the run");
    }
    return _violation;
}

Node* RandomRun::randomNode(bool includeRoot) {
    const int count = int(_nodes.size()) + (includeRoot ? 1 : 0);
    if (count == 0) {
        return nullptr;
    }
    const int pick = _random.below(count);
    return pick == int(_nodes.size()) ? _root : _nodes[size_t(pick)];
}

std::vector<int> RandomRun::listenersWhere(const std::function<bool(const Listener&)>& test) const {
    std::vector<int> ids;
    for (size_t i = 0; i < _listeners.size(); ++i) {
        if (test(_listeners[i])) {
            ids.push_back(int(i));
        }
    }
    return ids;
}

// The scene as the model sees it ---------------------------------------------

// The drawing order: children with a negative local z before their parent,
// the others after it, in their list order.
void RandomRun::walkNodes(Node* node, std::vector<Node*>& out) {
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size(); ++i) {
        Node* child = children.at(i);
        if (!child || child->getLocalZOrder() >= 0) {
            break;
        }
        walkNodes(child, out);
    }
    out.push_back(node);
    for (; i < children.size(); ++i) {
        if (Node* child = children.at(i)) {
            walkNodes(child, out);
        }
    }
}

// Each node of the running scene and its place: higher is drawn later (a
// higher global z, or later in the walk at equal global z).
std::map<Node*, int> RandomRun::nodeOrder() const {
    std::vector<Node*> walked;
    walkNodes(_scene, walked);
    std::stable_sort(walked.begin(), walked.end(),
                     [](Node* a, Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
    std::map<Node*, int> order;
    for (size_t i = 0; i < walked.size(); ++i) {
        order[walked[i]] = int(i) + 1;
    }
    return order;
}

void RandomRun::subtree(Node* node, std::vector<Node*>& out) {
    out.push_back(node);
    for (Node* child : node->getChildren()) {
        subtree(child, out);
    }
}

bool RandomRun::inSubtree(Node* root, Node* node) const {
    for (Node* n = node; n; n = n->getParent()) {
        if (n == root) {
            return true;
        }
    }
    return false;
}

// A node's listeners, filed or waiting, pause and resume with it.
void RandomRun::setNodePaused(Node* node, bool paused) {
    for (Listener& l : _listeners) {
        if (l.state != Listener::State::None && l.fixed == 0 && l.node == node) {
            l.paused = paused;
        }
    }
}

// A node freed, or whose listeners were removed: they are all removed.
void RandomRun::forgetNode(Node* node) {
    for (Listener& l : _listeners) {
        if (l.state != Listener::State::None && l.fixed == 0 && l.node == node) {
            l.state = Listener::State::None;
            l.object = nullptr;
        }
    }
}

// Listeners ------------------------------------------------------------------

EventListener* RandomRun::makeObject(int id, Kind kind, bool swallows) {
    auto token = _token;
    switch (kind) {
    case Kind::Ping:
    case Kind::Pong: {
        auto* l = new EventListenerCustom();
        l->init(listenerIdOf(kind), [this, id, token](EventCustom*) { onCustom(id); });
        return l;
    }
    case Kind::OneByOne: {
        auto* l = new EventListenerTouchOneByOne();
        l->init();
        l->setSwallowTouches(swallows);
        l->touchBegan = [this, id, token](Touch* t, Event*) { return onBegan(id, t); };
        l->touchMoved = [this, id, token](Touch* t, Event*) { onPhase(id, t, Code::Moved); };
        l->touchEnded = [this, id, token](Touch* t, Event*) { onPhase(id, t, Code::Ended); };
        l->touchCancelled = [this, id, token](Touch* t, Event*) { onPhase(id, t, Code::Cancelled); };
        return l;
    }
    case Kind::AllAtOnce: {
        auto* l = new EventListenerTouchAllAtOnce();
        l->init();
        auto phase = [this, id, token](Code code) {
            return [this, id, token, code](const std::vector<Touch*>& t, Event*) { onTouches(id, t, code); };
        };
        l->touchesBegan = phase(Code::Began);
        l->touchesMoved = phase(Code::Moved);
        l->touchesEnded = phase(Code::Ended);
        l->touchesCancelled = phase(Code::Cancelled);
        return l;
    }
    }
    return nullptr;
}

// Files listener id (unregistered in the model), new or again: bound to a
// random node (on or off the scene) or with a random fixed priority. The
// dispatcher alone holds a new listener.
void RandomRun::addListener(int id, bool toNode) {
    Listener& l = _listeners[size_t(id)];
    const bool fresh = l.object == nullptr;
    if (fresh) {
        l.kind = static_cast<Kind>(_random.below(kKinds));
        l.swallows = _random.chance(40);
        l.object = makeObject(id, l.kind, l.swallows);
        l.enabled = true;
    }
    Node* node = toNode ? randomNode(true) : nullptr;
    if (node) {
        // As its node's other listeners are, or as the node runs.
        bool paused = !node->isRunning();
        for (const Listener& other : _listeners) {
            if (&other != &l && other.state != Listener::State::None && other.fixed == 0 &&
                other.node == node) {
                paused = other.paused;
                break;
            }
        }
        _dispatcher->addListenerForNode(l.object, node);
        l.fixed = 0;
        l.node = node;
        l.paused = paused;
    } else {
        int priority = _random.below(19) - 9;
        if (priority == 0) {
            priority = 10;
        }
        _dispatcher->addListenerWithFixedPriority(l.object, priority);
        l.fixed = priority;
        l.node = nullptr;
        l.paused = false;
    }
    if (fresh) {
        l.object->release();
    }
    l.state = _stack.empty() ? Listener::State::Filed : Listener::State::Pending;
    ++l.generation;
}

void RandomRun::removeListener(int id) {
    Listener& l = _listeners[size_t(id)];
    _dispatcher->removeEventListener(l.object);
    l.state = Listener::State::None;
    l.object = nullptr;
}

// Removes a listener and adds it again, elsewhere or in its place.
void RandomRun::moveListener(int id) {
    Listener& l = _listeners[size_t(id)];
    EventListener* object = l.object;
    object->retain();
    _dispatcher->removeEventListener(object);
    l.object = object;
    addListener(id, _random.chance(60));
    object->release();
}

// Events ---------------------------------------------------------------------

RandomRun::Walk RandomRun::snapshot(Kind kind, const std::map<Node*, int>& order) const {
    Walk walk;
    for (size_t i = 0; i < _listeners.size(); ++i) {
        const Listener& l = _listeners[i];
        if (l.kind != kind || l.state != Listener::State::Filed) {
            continue;
        }
        Entry e{int(i), l.generation, Key(), false};
        if (l.fixed < 0) {
            e.key = Key{0, l.fixed};
        } else if (l.fixed > 0) {
            e.key = Key{2, l.fixed};
        } else {
            auto place = order.find(l.node);
            if (place == order.end()) {
                e.wildcard = true;
            } else {
                e.key = Key{1, -place->second};
            }
        }
        walk.entries.push_back(e);
    }
    return walk;
}

void RandomRun::postCustom(Kind kind) {
    Dispatch d;
    d.kind = kind;
    d.primary = snapshot(kind, nodeOrder());
    _stack.push_back(std::move(d));
    EventCustom event(listenerIdOf(kind));
    dispatchThrowing(&event);
    endDispatch();
}

// Dispatches the event on top of the stack. Through a throw, a touch's end
// or cancel has reached every listener it was to reach, and is judged as one
// that returned; any other dispatch was cut at the throw and is not judged.
void RandomRun::dispatchThrowing(Event* event) {
    try {
        _dispatcher->dispatchEvent(event);
    } catch (const Thrown&) {
        const Dispatch& d = _stack.back();
        if (d.touch && (d.code == Code::Ended || d.code == Code::Cancelled)) {
            endDispatch();
        } else {
            _stack.pop_back();
            if (_stack.empty()) {
                for (Listener& l : _listeners) {
                    if (l.state == Listener::State::Pending) {
                        l.state = Listener::State::Filed;
                    }
                }
            }
        }
        throw;
    }
}

void RandomRun::postTouch(int finger, Code code) {
    Dispatch d;
    d.touch = true;
    d.code = code;
    const auto order = nodeOrder();
    d.primary = snapshot(Kind::OneByOne, order);
    d.allAtOnce = snapshot(Kind::AllAtOnce, order);
    if (code == Code::Began) {
        _lives.emplace_back();
        _fingerLife[finger] = int(_lives.size()) - 1;
    }
    d.life = _fingerLife[finger];
    d.touchObject = _lives[size_t(d.life)].object;
    if (code == Code::Ended || code == Code::Cancelled) {
        // The GL view lets the touch go before it dispatches its end.
        _lives[size_t(d.life)].finished = true;
        _fingerLife[finger] = -1;
    }
    _stack.push_back(std::move(d));
    intptr_t id = kFingerIds[finger];
    float x = 10.0f + 50.0f * float(finger);
    float y = 20.0f;
    if (_throws) {
        // As the GL view does: one touch object for the life of a finger's
        // touch, finished before its end is dispatched.
        Life& life = _lives[size_t(_stack.back().life)];
        if (code == Code::Began) {
            life.object = new Touch();
            _ownTouches.push_back(life.object);
            _stack.back().touchObject = life.object;
        }
        life.object->setTouchInfo(finger, x, y);
        if (code == Code::Ended || code == Code::Cancelled) {
            life.object->setFinished();
        }
        EventTouch event;
        event.setEventCode(code);
        event.setTouches({life.object});
        dispatchThrowing(&event);
        endDispatch();
        return;
    }
    switch (code) {
    case Code::Began:
        _view->handleTouchesBegin(1, &id, &x, &y);
        break;
    case Code::Moved:
        _view->handleTouchesMove(1, &id, &x, &y);
        break;
    case Code::Ended:
        _view->handleTouchesEnd(1, &id, &x, &y);
        break;
    case Code::Cancelled:
        _view->handleTouchesCancel(1, &id, &x, &y);
        break;
    }
    endDispatch();
}

bool RandomRun::eligible(const Dispatch& d, bool allAtOnce, const Entry& e) const {
    if (!d.touch || allAtOnce || d.code == Code::Began) {
        return true;
    }
    // Later phases go to the listeners that claimed the touch.
    const Life& life = _lives[size_t(d.life)];
    auto claim = life.claims.find(e.listener);
    return claim != life.claims.end() && claim->second == e.generation;
}

// The listeners a walk passed over, after the last call and before upTo (to
// the end when null): none of them may be one to call. Ties are not judged.
void RandomRun::checkPassedOver(const Dispatch& d, const Walk& w, bool allAtOnce, const Key* upTo) {
    for (const Entry& e : w.entries) {
        if (e.wildcard || w.called.count(e.listener) || !eligible(d, allAtOnce, e)) {
            continue;
        }
        if (w.started && !(w.last < e.key)) {
            continue;
        }
        if (upTo && !(e.key < *upTo)) {
            continue;
        }
        if (sameFiling(e) && callable(e.listener)) {
            fail(describe(e.listener) + " was passed over by " + (d.touch ? "a touch" : nameOf(d.kind)) +
                 " dispatch while it was to be called");
        }
    }
}

void RandomRun::endDispatch() {
    const Dispatch d = std::move(_stack.back());
    if (!broken()) {
        const bool touchOver =
            d.touch && d.code != Code::Ended && d.code != Code::Cancelled && _lives[size_t(d.life)].finished;
        if (!d.primary.over && !touchOver) {
            checkPassedOver(d, d.primary, false, nullptr);
        }
        if (d.touch && !d.swallowed && !touchOver && !d.allAtOnce.over) {
            checkPassedOver(d, d.allAtOnce, true, nullptr);
        }
    }
    _stack.pop_back();
    if (d.touch && (d.code == Code::Ended || d.code == Code::Cancelled)) {
        // Over: nobody holds a claim on it any more.
        _lives[size_t(d.life)].claims.clear();
    }
    if (_stack.empty()) {
        for (Listener& l : _listeners) {
            if (l.state == Listener::State::Pending) {
                l.state = Listener::State::Filed;
            }
        }
    }
}

void RandomRun::checkCall(int id, bool allAtOnce, Touch* touch, const std::vector<Touch*>* touches) {
    if (broken()) {
        return;
    }
    const Listener& l = _listeners[size_t(id)];
    if (_stack.empty()) {
        fail(describe(id) + " called outside any dispatch");
        return;
    }
    Dispatch& d = _stack.back();
    const Kind expected = d.touch ? (allAtOnce ? Kind::AllAtOnce : Kind::OneByOne) : d.kind;
    if (l.kind != expected) {
        fail(describe(id) + " called for an event of another kind");
        return;
    }
    if (l.state != Listener::State::Filed) {
        fail(describe(id) + (l.state == Listener::State::None
                                 ? " called after it was removed"
                                 : " called before the dispatch it was added in ended"));
        return;
    }
    if (!l.enabled || l.paused) {
        fail(describe(id) + (l.enabled ? " called while paused" : " called while disabled"));
        return;
    }
    if (l.fixed == 0 && !l.node->isRunning()) {
        fail(describe(id) + " called while its node is off the running scene");
        return;
    }
    Walk& w = allAtOnce ? d.allAtOnce : d.primary;
    auto entry =
        std::find_if(w.entries.begin(), w.entries.end(), [id](const Entry& e) { return e.listener == id; });
    if (entry == w.entries.end() || entry->generation != l.generation) {
        fail(describe(id) + " called by a dispatch that began before it was filed");
        return;
    }
    if (w.called.count(id)) {
        fail(describe(id) + " called twice for one event");
        return;
    }
    if (w.over) {
        fail(describe(id) + " called after its walk ended (the touch swallowed or over)");
        return;
    }
    if (d.touch) {
        Life& life = _lives[size_t(d.life)];
        const bool early = d.code == Code::Began || d.code == Code::Moved;
        if (early && life.finished) {
            fail(describe(id) + " offered a touch that has ended");
            return;
        }
        if (!allAtOnce) {
            if (d.allAtOnceStarted) {
                fail(describe(id) + " (one-by-one) called after the all-at-once listeners");
                return;
            }
            if (!d.touchObject) {
                d.touchObject = touch;
                life.object = touch;
            } else if (touch != d.touchObject) {
                fail(describe(id) + " given another touch than the dispatched one");
                return;
            }
            if (d.code != Code::Began) {
                auto claim = life.claims.find(id);
                if (claim == life.claims.end() || claim->second != l.generation) {
                    fail(describe(id) + " given a phase of a touch it did not claim");
                    return;
                }
            }
        } else {
            if (!d.allAtOnceStarted && !d.primary.over && !(early && life.finished)) {
                // The one-by-one walk is over: nobody left in it was to be
                // called.
                checkPassedOver(d, d.primary, false, nullptr);
                d.primary.over = true;
            }
            d.allAtOnceStarted = true;
            if (d.swallowed) {
                fail(describe(id) + " given a touch that was swallowed");
                return;
            }
            if (touches->size() != 1) {
                fail(describe(id) + " given " + std::to_string(touches->size()) + " touches for one");
                return;
            }
            if (!d.touchObject) {
                d.touchObject = (*touches)[0];
                life.object = d.touchObject;
            } else if ((*touches)[0] != d.touchObject) {
                fail(describe(id) + " given another touch than the dispatched one");
                return;
            }
        }
    }
    if (!entry->wildcard) {
        if (w.started && entry->key < w.last) {
            fail(describe(id) + " called out of priority order");
            return;
        }
        checkPassedOver(d, w, allAtOnce, &entry->key);
        w.last = entry->key;
        w.started = true;
    }
    w.called.insert(id);
}

// Callbacks ------------------------------------------------------------------

void RandomRun::onCustom(int id) {
    checkCall(id, false, nullptr, nullptr);
    act(id);
}

bool RandomRun::onBegan(int id, Touch* touch) {
    checkCall(id, false, touch, nullptr);
    const int generation = _listeners[size_t(id)].generation;
    act(id);
    const bool claimed = !_quiet && _random.chance(60);
    afterOneByOne(id, generation, claimed);
    return claimed;
}

void RandomRun::onPhase(int id, Touch* touch, Code code) {
    checkCall(id, false, touch, nullptr);
    if (!_stack.empty() && code != _stack.back().code) {
        fail(describe(id) + " given another phase than the dispatched one");
    }
    const int generation = _listeners[size_t(id)].generation;
    try {
        act(id);
    } catch (const Thrown&) {
        // The end goes on past a listener that throws, as past one that returns.
        if (code == Code::Ended || code == Code::Cancelled) {
            afterOneByOne(id, generation, true);
        }
        throw;
    }
    afterOneByOne(id, generation, true);
}

void RandomRun::onTouches(int id, const std::vector<Touch*>& touches, Code code) {
    checkCall(id, true, nullptr, &touches);
    if (!_stack.empty() && code != _stack.back().code) {
        fail(describe(id) + " given another phase than the dispatched one");
    }
    act(id);
    if (!_stack.empty()) {
        Dispatch& d = _stack.back();
        if ((d.code == Code::Began || d.code == Code::Moved) && _lives[size_t(d.life)].finished) {
            d.allAtOnce.over = true;
        }
    }
}

// What the one-by-one call leaves: a claim when the listener answered yes
// and stays filed while the touch lives; the walk ends when it swallows the
// touch or the touch ended meanwhile.
void RandomRun::afterOneByOne(int id, int generation, bool claimed) {
    if (_stack.empty() || broken()) {
        return;
    }
    Dispatch& d = _stack.back();
    Life& life = _lives[size_t(d.life)];
    const Listener& l = _listeners[size_t(id)];
    const bool live = l.state == Listener::State::Filed && l.generation == generation;
    if (d.code == Code::Began && claimed && live && !life.finished) {
        life.claims[id] = generation;
    }
    if (claimed && live && l.swallows) {
        d.primary.over = true;
        d.swallowed = true;
    }
    if ((d.code == Code::Began || d.code == Code::Moved) && life.finished) {
        d.primary.over = true;
    }
}

// Changes --------------------------------------------------------------------

void RandomRun::act(int caller) {
    if (_quiet || broken()) {
        return;
    }
    struct Calling {
        int& current;
        const int outer;
        ~Calling() { current = outer; }
    } calling{_current, _current};
    _current = caller;
    const int count = _random.below(4) == 0 ? 2 : _random.below(2);
    for (int i = 0; i < count && !broken(); ++i) {
        actOnce();
    }
    if (_throws && !broken() && _random.chance(6)) {
        _threw = true;
        throw Thrown{};
    }
}

void RandomRun::actOnce() {
    const auto registered =
        listenersWhere([](const Listener& l) { return l.state != Listener::State::None; });
    // The listener being called, when there is one, picks itself often.
    auto pickRegistered = [&]() {
        if (_current >= 0 && _listeners[size_t(_current)].state != Listener::State::None &&
            _random.chance(35)) {
            return _current;
        }
        return registered[size_t(_random.below(int(registered.size())))];
    };
    switch (_random.below(17)) {
    case 0:
    case 1:
        if (!registered.empty()) {
            removeListener(pickRegistered());
        }
        break;
    case 2:
    case 3:
        if (registered.size() < kMaxListeners) {
            // Always a new record: a listener's calls name it for good.
            _listeners.emplace_back();
            addListener(int(_listeners.size()) - 1, _random.chance(55));
        }
        break;
    case 4:
    case 5:
        if (!registered.empty()) {
            moveListener(pickRegistered());
        }
        break;
    case 6: {
        const Kind kind = static_cast<Kind>(_random.below(kKinds));
        if (_random.chance(15)) {
            _dispatcher->removeAllListeners();
            for (Listener& l : _listeners) {
                l.state = Listener::State::None;
                l.object = nullptr;
            }
        } else {
            _dispatcher->removeListenersForId(listenerIdOf(kind));
            for (Listener& l : _listeners) {
                if (l.kind == kind) {
                    l.state = Listener::State::None;
                    l.object = nullptr;
                }
            }
        }
        break;
    }
    case 7: {
        // Pause or resume a node of the running scene.
        Node* node = randomNode(true);
        if (node && node->isRunning()) {
            const bool pause = _random.chance(50);
            if (pause) {
                node->pause();
            } else {
                node->resume();
            }
            setNodePaused(node, pause);
        }
        break;
    }
    case 8: {
        // Take a node off its parent, or give a detached one a parent, on or
        // off the scene.
        Node* node = randomNode(false);
        if (!node) {
            break;
        }
        std::vector<Node*> nodes;
        subtree(node, nodes);
        if (node->getParent()) {
            const bool wasRunning = node->isRunning();
            node->removeFromParentAndCleanup(false);
            if (wasRunning) {
                for (Node* n : nodes) {
                    setNodePaused(n, true);
                }
            }
        } else {
            Node* parent = randomNode(true);
            if (!parent || inSubtree(node, parent)) {
                break;
            }
            parent->addChild(node, _random.below(3) - 1);
            if (parent->isRunning()) {
                for (Node* n : nodes) {
                    setNodePaused(n, false);
                }
            }
        }
        break;
    }
    case 9: {
        Node* node = randomNode(false);
        if (node) {
            if (_random.chance(50)) {
                node->setLocalZOrder(_random.below(3) - 1);
            } else {
                node->setGlobalZOrder(static_cast<float>(_random.below(3) - 1));
            }
        }
        break;
    }
    case 10: {
        // Free a node: its listeners go with it; its children, held by the
        // run, stay detached.
        if (_nodes.empty()) {
            break;
        }
        const size_t index = size_t(_random.below(int(_nodes.size())));
        Node* node = _nodes[index];
        std::vector<Node*> nodes;
        subtree(node, nodes);
        const bool wasRunning = node->isRunning();
        node->removeFromParent();
        if (wasRunning) {
            for (Node* n : nodes) {
                setNodePaused(n, true);
            }
        }
        _nodes.erase(_nodes.begin() + long(index));
        forgetNode(node);
        node->release();
        break;
    }
    case 11: {
        Node* node = randomNode(true);
        if (node && _random.chance(30)) {
            _dispatcher->removeListenersForNode(node, false);
            forgetNode(node);
        }
        break;
    }
    case 12:
        if (!registered.empty()) {
            Listener& l = _listeners[size_t(pickRegistered())];
            l.enabled = !l.enabled;
            l.object->setEnabled(l.enabled);
        }
        break;
    default:
        // A nested event: a custom one, or a touch phase through the GL view.
        if (_stack.size() >= kMaxDepth) {
            break;
        }
        if (_random.chance(35)) {
            postCustom(_random.chance(60) ? Kind::Ping : Kind::Pong);
        } else {
            const int finger = _random.below(kFingers);
            if (_fingerLife[finger] < 0) {
                postTouch(finger, Code::Began);
            } else {
                const int phase = _random.below(10);
                postTouch(finger, phase < 4 ? Code::Moved : phase < 7 ? Code::Ended : Code::Cancelled);
            }
        }
        break;
    }
}

TEST(EventDispatcherRandomTest, ListenersChangingTheDispatcherKeepItsPromises) {
    lark::test::DirectorHarness harness;
    GLView* view = harness.installView();
    Director* director = harness.director();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->drawFrame();
    EventDispatcher* dispatcher = director->getEventDispatcher();

    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 3000);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    seeds.playBatch("EventDispatcherRandomTest", [&](uint64_t seed) {
        RandomRun run(seed, dispatcher, view, scene);
        return run.play();
    });
}

} // namespace
