// Hostile subclasses of the scene graph's and the core's classes: every
// member a subclass may override and the engine may call (made from the
// headers at build time, see tests/support/HostileCalls.h) may, at random,
// remove itself, a sibling or its parent, add nodes, switch scenes, let go of
// the test's hold on anything, change colours, run and stop actions, add and
// remove components, or throw. Random scenes of them run frames through the
// director. After every step from outside, what a sound engine keeps holds:
// lists and parents agree, nothing is left half-way out, every node runs
// exactly when it is under the running scene with one enter per exit, a
// component is kept by the node it names, and no action steps after its
// stop; at the end nothing made is left. The seeds are LARK_SEEDS
// (tests/support/Seeds.h); playing one alone shows its steps.

#include "HostileClasses.h"

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "rendering/Texture2D.h"
#include "scene/ActionManager.h"
#include "scene/IMEDispatcher.h"
#include "scene/WhiteTextureFixture.h"
#include "support/SeedInProgress.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using lark::Action;
using lark::Component;
using lark::Node;
using lark::RetainGuard;

// What a hostile call throws.
struct Thrown {};

// Whether a node is on its way out of its parent: none may be between two
// steps from outside, thrown or not.
class WayOutProbe : public Node {
public:
    // Reaches Node's isOnItsWayOut through a subclass, so the checker can ask it of any node.
    static bool leaving(const Node* node) { return isOnItsWayOut(node); }
};

// The classes whose fields the engine's create functions set, made here.
class RepeatOf : public hostile::HostileRepeatForever {
public:
    // Retains the inner action for the repeat itself and sets the field directly. The test's
    // separate hold on inner, from held, is left as it is.
    explicit RepeatOf(lark::ActionInterval* inner) {
        inner->retain();
        _innerAction = inner;
    }
};
class CallOf : public hostile::HostileCallFunc {
public:
    // Sets the stored function directly, since this subclass has no creating function of its own.
    explicit CallOf(std::function<void()> function) { _function = std::move(function); }
};
class CallNOf : public hostile::HostileCallFuncN {
public:
    explicit CallNOf(std::function<void(Node*)> function) { _functionN = std::move(function); }
};
class NamedComponent : public hostile::HostileComponent {
public:
    // A named component, so that getComponent and removeComponent can find it by name.
    explicit NamedComponent(const std::string& name) { _name = name; }
};

// True when text ends with tail. Member names are matched on a "::name" suffix, so the same member
// of any class counts. A tail longer than text gives false rather than reading before the text's
// start.
bool endsWith(const char* text, const char* tail) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// The life of an object as its calls tell it.
struct Life {
    // onEnter and onExit calls counted for nodes and components; check compares their difference
    // with whether the object should be running.
    int enters = 0;
    int exits = 0;
    // Cleared by startWithTarget and set by stop. A step or update while it is set is a problem.
    bool stopped = false; // an action: stopped since its last start
    // Printable name (n, a or k plus a running number) used in notes and failure messages.
    std::string label;
};

// One seed's run: the stage every hostile call reports to.
class Chaos : public hostile::Stage {
public:
    // The generator is seeded with the low 32 bits of the seed. Only seeds divisible by 3 may
    // throw: seed 6 may, seed 7 never does. Constructing the object makes it the stage that every
    // hostile call reports to.
    Chaos(uint64_t seed, lark::Texture2D* texture, bool recording)
        : _random(static_cast<uint32_t>(seed)), _texture(texture), _recording(recording),
          _throws(seed % 3 == 0) {
        hostile::stage() = this;
    }
    // Clears the stage only if this object is still it, so a later Chaos that took the stage is
    // left in place.
    ~Chaos() override {
        if (hostile::stage() == this) {
            hostile::stage() = nullptr;
        }
    }
    Chaos(const Chaos&) = delete;
    Chaos& operator=(const Chaos&) = delete;

    // A first scene of a few nodes, run by the director.
    void start() {
        // Quiet, so the calls made while building the first scene change nothing.
        quietly([&] {
            lark::Scene* scene = makeScene();
            lark::Director::getInstance()->runWithScene(scene);
            for (int i = 0; i < 6; ++i) {
                place(makeNode(), scene);
            }
        });
    }

    // One step from outside, whose calls may make more.
    void step() {
        // A fresh budget each step caps the hostile changes that one step's nested calls can make
        // at kBudget.
        _budget = kBudget;
        ++_steps;
        // A Thrown from any hostile call ends only this step; the caller's check still runs
        // afterwards.
        caught([&] {
            // Cases 0 and 1 both draw, so about a quarter of the steps are frames.
            switch (pick(8)) {
            case 0:
            case 1:
                frame();
                break;
            case 2:
                // A change with no self, which goes straight to anyAct.
                act(static_cast<Node*>(nullptr));
                break;
            case 3:
                if (Node* node = anyNode()) {
                    // The node is held across the setters, whose hostile calls may let go of every
                    // other reference to it.
                    const RetainGuard hold(node);
                    note("change the colour of " + labelOf(node));
                    colour(node);
                }
                break;
            case 4:
                if (Node* node = anyNode()) {
                    const RetainGuard hold(node);
                    note("run an action on " + labelOf(node));
                    node->runAction(makeAction(2));
                }
                break;
            case 5:
                if (Node* node = anyNode()) {
                    const RetainGuard hold(node);
                    components(node);
                }
                break;
            case 6:
                typing();
                break;
            default:
                // Below the node cap, adds a fresh node under a parent that takes children of any
                // kind.
                if (_nodes.size() < kMostNodes) {
                    Node* parent = anyParent();
                    if (parent) {
                        const RetainGuard hold(parent);
                        place(makeNode(), parent);
                    }
                }
                break;
            }
        });
    }

    // The first thing wrong, or "".
    std::string check() {
        // A problem recorded during calls, such as an action stepping after its stop, is reported
        // first.
        if (!_problem.empty()) {
            return _problem;
        }
        for (Node* node : _nodes) {
            // Every child in each of a node's lists must name that node as its parent and appear
            // exactly once in that list.
            for (const lark::Vector<Node*>* list : listsOf(node)) {
                for (Node* child : *list) {
                    if (child->getParent() != node) {
                        return labelOf(node) + " lists " + labelOf(child) + ", which names " +
                               labelOf(child->getParent());
                    }
                    if (std::count(list->begin(), list->end(), child) != 1) {
                        return labelOf(node) + " lists " + labelOf(child) + " twice";
                    }
                }
            }
            if (WayOutProbe::leaving(node)) {
                return labelOf(node) + " is left on its way out";
            }
            Node* parent = node->getParent();
            if (parent) {
                // A parent must still be tracked, unless it is the running scene.
                if (!isLive(parent) && parent != lark::Director::getInstance()->getRunningScene()) {
                    return labelOf(node) + " names a parent that is gone";
                }
                bool listed = false;
                for (const lark::Vector<Node*>* list : listsOf(parent)) {
                    listed = listed || std::find(list->begin(), list->end(), node) != list->end();
                }
                // A clipping node's stencil names the clipping node as its parent without being in
                // its lists, so that link counts as listed.
                const auto* clip = dynamic_cast<const lark::ClippingNode*>(parent);
                if (!listed && !(clip && clip->getStencil() == node)) {
                    return labelOf(node) + " names " + labelOf(parent) + ", which does not list it";
                }
            }
        }
        for (Component* component : _components) {
            Node* owner = component->getOwner();
            // An owned component's owner must be live and return this very component for its name.
            if (owner && (!isLive(owner) || owner->getComponent(component->getName()) != component)) {
                return "a component names " + labelOf(owner) + ", which does not keep it";
            }
            const Life& life = _lives.at(component);
            // Without a throw so far, an owned component has entered once more than it exited, and
            // an unowned one equally often.
            if (!_thrown && life.enters - life.exits != (owner ? 1 : 0)) {
                return "a component of " + labelOf(owner) + " entered " + std::to_string(life.enters) +
                       " times and exited " + std::to_string(life.exits) + " times";
            }
        }
        if (_thrown) {
            // A call that threw leaves its own object where it was: only what
            // the walkers keep is checked from then on.
            return "";
        }
        lark::Scene* running = lark::Director::getInstance()->getRunningScene();
        for (Node* node : _nodes) {
            // A node should run exactly when the root of its tree, through any stencil links, is
            // the running scene and that scene runs.
            const bool under = running && rootOf(node) == running && running->isRunning();
            if (node->isRunning() != under) {
                return labelOf(node) +
                       (under ? " does not run under the running scene" : " runs outside the running scene");
            }
            const Life& life = _lives.at(node);
            // Its enters then exceed its exits by one; otherwise they are equal.
            if (life.enters - life.exits != (under ? 1 : 0)) {
                return labelOf(node) + " entered " + std::to_string(life.enters) + " times and exited " +
                       std::to_string(life.exits) + " times";
            }
        }
        return "";
    }

    // Takes everything down without any call acting; true when every
    // object made is gone then.
    bool end() {
        // Quiet, so that nothing done during teardown triggers a hostile change.
        _quiet = true;
        // A node that never ran keeps its actions, and the action manager
        // keeps it, until it is cleaned up: the test's own nodes are.
        for (Node* node : std::vector<Node*>(_nodes)) {
            if (isLive(node)) {
                const RetainGuard hold(node);
                node->stopAllActions();
            }
        }
        // Gives back every reference the test still holds.
        for (lark::Ref* ref : _held) {
            ref->release();
        }
        _held.clear();
        // Draining the pool drops its references, so objects kept only by it die now and leave the
        // tracking lists.
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        return _nodes.empty() && _actions.empty() && _components.empty();
    }
    std::string leftOver() const {
        std::string left;
        // Each survivor is shown with its reference count, its parent and its dynamic type, to
        // show what still keeps it alive.
        for (Node* node : _nodes) {
            left += " " + labelOf(node) + "(" + std::to_string(node->getReferenceCount()) + ", parent " +
                    labelOf(node->getParent()) + ", " + typeid(*node).name() + ")";
        }
        return std::to_string(_nodes.size()) + " nodes," + left + "; " + std::to_string(_actions.size()) +
               " actions; " + std::to_string(_components.size()) + " components";
    }
    void setQuiet(bool quiet) { _quiet = quiet; }
    const std::string& record() const { return _record; }
    int calls() const { return _acts; }

    // The stage.
    void born(Node* node) override {
        // Labels are numbered across all kinds: the third object made is n3, a3 or k3, depending
        // on what it is.
        _nodes.push_back(node);
        _lives[node].label = "n" + std::to_string(++_made);
    }
    // Expects an object that was born; erasing its Life makes labelOf treat the address as
    // untracked afterwards.
    void died(Node* node) override {
        _nodes.erase(std::find(_nodes.begin(), _nodes.end(), node));
        _lives.erase(node);
    }
    void born(Action* action) override {
        _actions.push_back(action);
        _lives[action].label = "a" + std::to_string(++_made);
    }
    void died(Action* action) override {
        _actions.erase(std::find(_actions.begin(), _actions.end(), action));
        _lives.erase(action);
    }
    void born(Component* component) override {
        _components.push_back(component);
        _lives[component].label = "k" + std::to_string(++_made);
    }
    void died(Component* component) override {
        _components.erase(std::find(_components.begin(), _components.end(), component));
        _lives.erase(component);
    }
    // Counts enters and exits only for tracked live nodes. A visit or draw raises _drawing until
    // its matching ended call, which blocks throws during drawing. Then the call may strike.
    void called(Node* self, const char* member) override {
        if (isLive(self)) {
            Life& life = _lives.at(self);
            if (endsWith(member, "::onEnter")) {
                ++life.enters;
            } else if (endsWith(member, "::onExit")) {
                ++life.exits;
            }
        }
        // The draw pass does not resume after a throw (CONVENTIONS.md): a
        // visit and what it calls change the tree at most.
        if (endsWith(member, "::visit") || endsWith(member, "::draw")) {
            ++_drawing;
        }
        strike(self, member);
    }
    // Only the first step-after-stop is kept as the problem; later ones are ignored.
    void called(Action* self, const char* member) override {
        auto it = _lives.find(self);
        if (it != _lives.end()) {
            Life& life = it->second;
            if (endsWith(member, "::startWithTarget")) {
                life.stopped = false;
            } else if (endsWith(member, "::stop")) {
                life.stopped = true;
            } else if ((endsWith(member, "::step") || endsWith(member, "::update")) && life.stopped &&
                       _problem.empty()) {
                _problem = life.label + " stepped after its stop (" + member + ")";
            }
        }
        strike(self, member);
    }
    void called(Component* self, const char* member) override {
        auto it = _lives.find(self);
        if (it != _lives.end()) {
            if (endsWith(member, "::onEnter")) {
                ++it->second.enters;
            } else if (endsWith(member, "::onExit")) {
                ++it->second.exits;
            }
        }
        strike(self, member);
    }
    // Calls on objects of other kinds strike with no self, so any change they make comes from
    // anyAct.
    void called(const void*, const char* member) override { strike(static_cast<Node*>(nullptr), member); }
    // Lowers _drawing for the same member names that raised it in called.
    void ended(const char* member) noexcept override {
        if (endsWith(member, "::visit") || endsWith(member, "::draw")) {
            --_drawing;
        }
    }

private:
    // The most hostile changes a single step may make.
    static constexpr int kBudget = 12;
    // No new node is placed once this many are tracked.
    static constexpr size_t kMostNodes = 28;
    // Hostile calls nested this deep make no changes, which bounds the recursion.
    static constexpr int kDeepest = 3;

    // One kind for each case in makeNode; pick(13) covers all thirteen.
    enum class Kind {
        Node,
        Layer,
        LayerColor,
        Gradient,
        Sprite,
        Batch,
        Protected,
        Draw,
        Clipping,
        Label,
        Field,
        Light,
        Atlas
    };

    // A number in [0, count); count must be non-zero. chance(12) is true for picks 0 to 11.
    uint32_t pick(uint32_t count) { return _random() % count; }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    // A replay of one seed shows its steps as they come too: a sanitizer's
    // report ends the program before the failure could show them.
    void note(const std::string& line) {
        // Records only when recording, up to 200000 characters, indented two spaces per nesting
        // depth.
        if (_recording && _record.size() < 200000) {
            const std::string text = std::string(static_cast<size_t>(_depth) * 2, ' ') + line + "\n";
            _record += text;
            std::fputs(text.c_str(), stderr);
        }
    }
    template <class Step> void quietly(Step step) {
        // The earlier quiet state is restored on the way out, even if step throws.
        const bool was = _quiet;
        _quiet = true;
        const lark::ScopeExit back([&] { _quiet = was; });
        step();
    }
    // Catches only Thrown; anything else escapes to the test.
    template <class Step> void caught(Step step) {
        try {
            step();
        } catch (const Thrown&) {
            note("(thrown)");
        }
    }

    // Linear search: a pointer is live only while it is in _nodes, that is, after born and before
    // died.
    bool isLive(const Node* node) const {
        return std::find(_nodes.begin(), _nodes.end(), node) != _nodes.end();
    }
    // The top of the node's tree, through the clipping node whose stencil a
    // node is (a stencil runs while its clipping node does).
    const Node* rootOf(const Node* node) const {
        // Walks up through parents. A parentless node that is a tracked clipping node's stencil
        // continues from that clipping node.
        for (;;) {
            const Node* up = node->getParent();
            if (!up) {
                for (const Node* other : _nodes) {
                    const auto* clip = dynamic_cast<const lark::ClippingNode*>(other);
                    if (clip && clip->getStencil() == node) {
                        up = clip;
                        break;
                    }
                }
            }
            if (!up) {
                return node;
            }
            node = up;
        }
    }
    std::string labelOf(const void* object) const {
        if (!object) {
            return "none";
        }
        auto it = _lives.find(object);
        // Anything untracked, such as a node the engine made itself, gets a generic label.
        return it != _lives.end() ? it->second.label : "an engine's own node";
    }
    static std::vector<const lark::Vector<Node*>*> listsOf(const Node* node) {
        // The ordinary children, plus the protected children of a protected node.
        std::vector<const lark::Vector<Node*>*> lists{&node->getChildren()};
        if (const auto* protectedNode = dynamic_cast<const lark::ProtectedNode*>(node)) {
            lists.push_back(&protectedNode->getProtectedChildren());
        }
        return lists;
    }

    Node* anyNode() { return _nodes.empty() ? nullptr : _nodes[pick(static_cast<uint32_t>(_nodes.size()))]; }
    Action* anyAction() {
        return _actions.empty() ? nullptr : _actions[pick(static_cast<uint32_t>(_actions.size()))];
    }
    // A node that takes children of every kind: no batch node (or label),
    // which takes sprites of its texture alone.
    Node* anyParent() {
        // Makes four random tries for a node that is neither a batch node nor a sprite inside a
        // batch. Otherwise it returns the running scene, which place accepts even when it is null.
        for (int tries = 0; tries < 4; ++tries) {
            Node* node = anyNode();
            const auto* sprite = dynamic_cast<lark::Sprite*>(node);
            if (node && !dynamic_cast<lark::SpriteBatchNode*>(node) && !(sprite && sprite->getBatchNode())) {
                return node;
            }
        }
        return lark::Director::getInstance()->getRunningScene();
    }

    // Made objects start with the test's reference, kept in _held, and one
    // of the autorelease pool's until the frame ends: what their making
    // calls (init) and the calls of the step that makes them do cannot take
    // them away under the step.
    template <class T> T* held(T* object) {
        // New gives one reference, owned through _held; retain plus autorelease adds the pool's.
        // So a new node counts 2 until the frame clears the pool.
        _held.push_back(object);
        object->retain();
        object->autorelease();
        return object;
    }
    // Releases the test's reference at most once; a pointer that is no longer held is ignored, so
    // repeated drops do nothing.
    void drop(lark::Ref* ref) {
        auto it = std::find(_held.begin(), _held.end(), ref);
        if (it != _held.end()) {
            _held.erase(it);
            ref->release();
        }
    }

    lark::Scene* makeScene() {
        auto* scene = held(new hostile::HostileScene());
        // Held across init, whose hostile calls may let go of the test's reference.
        const RetainGuard hold(scene);
        scene->init();
        note("make the scene " + labelOf(scene));
        return scene;
    }

    Node* makeNode() {
        Node* node = nullptr;
        switch (static_cast<Kind>(pick(13))) {
        case Kind::Node:
            node = held(new hostile::HostileNode());
            break;
        case Kind::Layer: {
            auto* layer = held(new hostile::HostileLayer());
            const RetainGuard hold(layer);
            layer->init();
            // Keyboard events from typing can then reach this layer.
            layer->setKeyboardEnabled(true);
            node = layer;
            break;
        }
        case Kind::LayerColor: {
            auto* layer = held(new hostile::HostileLayerColor());
            const RetainGuard hold(layer);
            layer->initWithColor(lark::Color4B(10, 20, 30, 200), 8, 8);
            node = layer;
            break;
        }
        case Kind::Gradient: {
            auto* layer = held(new hostile::HostileLayerGradient());
            const RetainGuard hold(layer);
            // Called through LayerGradient so its two-colour init is the one used.
            static_cast<lark::LayerGradient*>(layer)->initWithColor(lark::Color4B::RED, lark::Color4B::BLUE);
            node = layer;
            break;
        }
        case Kind::Sprite: {
            auto* sprite = held(new hostile::HostileSprite());
            const RetainGuard hold(sprite);
            sprite->initWithTexture(_texture);
            node = sprite;
            break;
        }
        case Kind::Batch: {
            auto* batch = held(new hostile::HostileSpriteBatchNode());
            const RetainGuard hold(batch);
            // Two sprites of the batch's own texture, the only kind of child a batch takes.
            batch->initWithTexture(_texture, 2);
            for (int i = 0; i < 2; ++i) {
                auto* sprite = held(new hostile::HostileSprite());
                const RetainGuard holdSprite(sprite);
                sprite->initWithTexture(_texture);
                batch->addChild(sprite);
            }
            node = batch;
            break;
        }
        case Kind::Protected: {
            auto* protectedNode = held(new hostile::HostileProtectedNode());
            const RetainGuard hold(protectedNode);
            // The protected child is tracked too, and check walks the protected list to find it.
            protectedNode->addProtectedChild(held(new hostile::HostileNode()));
            node = protectedNode;
            break;
        }
        case Kind::Draw: {
            auto* draw = held(new hostile::HostileDrawNode());
            const RetainGuard hold(draw);
            draw->init();
            draw->drawPoint(lark::Vec2(2, 2), 2, lark::Color4F::GREEN);
            node = draw;
            break;
        }
        case Kind::Clipping: {
            auto* clip = held(new hostile::HostileClippingNode());
            const RetainGuard hold(clip);
            clip->init();
            // The stencil is tracked, and rootOf links it back to this clipping node.
            clip->setStencil(held(new hostile::HostileNode()));
            node = clip;
            break;
        }
        case Kind::Label: {
            auto* label = held(new hostile::HostileLabel());
            const RetainGuard hold(label);
            label->setSystemFontSize(8);
            label->setString("ab");
            node = label;
            break;
        }
        case Kind::Field: {
            auto* field = held(new hostile::HostileTextFieldTTF());
            const RetainGuard hold(field);
            field->initWithPlaceholder("type", "", 8);
            // Every field shares the one hostile delegate, so its calls strike as well.
            field->setDelegate(&_fieldDelegate);
            node = field;
            break;
        }
        case Kind::Light:
            node = held(new hostile::HostileAmbientLight());
            break;
        case Kind::Atlas: {
            auto* atlas = held(new hostile::HostileLabelAtlas());
            const RetainGuard hold(atlas);
            atlas->initWithString("0110", _texture, 2, 2, '0');
            node = atlas;
            break;
        }
        }
        note("make " + labelOf(node));
        return node;
    }

    lark::FiniteTimeAction* makeAction(int depth) {
        // A duration of 0, 0.05, 0.1 or 0.15 seconds.
        const float duration = static_cast<float>(pick(4)) / 20.0f;
        lark::FiniteTimeAction* action = nullptr;
        // At depth 0, only the eight leaf kinds can come up; above it, sequences and repeats are
        // possible too, so the nesting ends. makeAction(2) nests sequences at most two deep.
        switch (depth > 0 ? pick(10) : pick(8)) {
        case 0: {
            auto* move = held(new hostile::HostileMoveBy());
            move->initWithDuration(duration, lark::Vec3(1, 2, 0));
            action = move;
            break;
        }
        case 1: {
            auto* move = held(new hostile::HostileMoveTo());
            move->initWithDuration(duration, lark::Vec3(3, 4, 0));
            action = move;
            break;
        }
        case 2: {
            auto* fade = held(new hostile::HostileFadeTo());
            fade->initWithDuration(duration, 90);
            action = fade;
            break;
        }
        case 3: {
            auto* fade = held(new hostile::HostileFadeIn());
            fade->initWithDuration(duration, 255);
            action = fade;
            break;
        }
        case 4: {
            auto* fade = held(new hostile::HostileFadeOut());
            fade->initWithDuration(duration, 0);
            action = fade;
            break;
        }
        case 5:
            // Running this action makes a change with no self.
            action = held(new CallOf([this] { act(static_cast<Node*>(nullptr)); }));
            break;
        case 6:
            // Acts on the node the action passes in.
            action = held(new CallNOf([this](Node* node) { act(node); }));
            break;
        case 7:
            action = held(new hostile::HostileExtraAction());
            break;
        case 8: {
            auto* sequence = held(new hostile::HostileSequence());
            // Both parts are made, one depth lower, before the sequence takes them.
            sequence->initWithTwoActions(makeAction(depth - 1), makeAction(depth - 1));
            action = sequence;
            break;
        }
        default: {
            auto* inner = held(new hostile::HostileMoveBy());
            // The inner move lasts at least 0.05 seconds, so the repeat's inner action never has
            // zero duration.
            inner->initWithDuration(0.05f + duration, lark::Vec3(-1, 0, 0));
            action = held(new RepeatOf(inner));
            break;
        }
        }
        note("make " + labelOf(action));
        return action;
    }

    // A null node or parent does nothing. The z order is -1, 0 or 1. Half the time the test lets
    // go of its own reference, leaving the parent and the pool to keep the node.
    void place(Node* node, Node* parent) {
        if (!node || !parent) {
            return;
        }
        // Held across addChild, whose hostile calls may remove the node from anywhere.
        const RetainGuard hold(node);
        note("add " + labelOf(node) + " to " + labelOf(parent));
        parent->addChild(node, static_cast<int32_t>(pick(3)) - 1);
        if (chance(50)) {
            drop(node);
        }
    }

    void colour(Node* node) {
        switch (pick(5)) {
        case 0:
            node->setOpacity(static_cast<uint8_t>(pick(256)));
            break;
        case 1:
            node->setColor(lark::Color3B(static_cast<uint8_t>(pick(256)), 100, 200));
            break;
        case 2:
            node->setCascadeOpacityEnabled(!node->isCascadeOpacityEnabled());
            break;
        case 3:
            node->setCascadeColorEnabled(!node->isCascadeColorEnabled());
            break;
        default:
            node->setVisible(!node->isVisible());
            break;
        }
    }

    void components(Node* node) {
        // Names c0 to c2, so adds and removes often hit the same name.
        const std::string name = "c" + std::to_string(pick(3));
        switch (pick(3)) {
        case 0:
            // Adds only when the name is free on this node.
            if (!node->getComponent(name)) {
                note("add the component " + name + " to " + labelOf(node));
                auto* component = new NamedComponent(name);
                const RetainGuard hold(component);
                // The guard's reference replaces the one from new, so after addComponent only the
                // node's remains once the guard goes. The component is not in _held.
                component->release();
                node->addComponent(component);
            }
            break;
        case 1:
            note("remove the component " + name + " of " + labelOf(node));
            node->removeComponent(name);
            break;
        default:
            note("remove every component of " + labelOf(node));
            node->removeAllComponents();
            break;
        }
    }

    // The text-input dispatcher's calls reach the fields and their delegate.
    void typing() {
        lark::IMEDispatcher* ime = lark::IMEDispatcher::getInstance();
        switch (pick(5)) {
        case 0:
            // Iterates over a copy, because attaching may run hostile calls that change _nodes.
            // Only the first live field found is attached.
            for (Node* node : std::vector<Node*>(_nodes)) {
                if (auto* field = dynamic_cast<lark::TextFieldTTF*>(node); field && isLive(node)) {
                    const RetainGuard hold(field);
                    note("attach " + labelOf(field));
                    field->attachWithIME();
                    break;
                }
            }
            break;
        case 1:
            note("type");
            ime->dispatchInsertText("xy", 2);
            break;
        case 2:
            note("delete backward");
            ime->dispatchDeleteBackward();
            break;
        case 3: {
            note("a key");
            // A press and a release of the Back key, sent through the director's event dispatcher.
            lark::EventKeyboard pressed(lark::EventKeyboard::KeyCode::Back, true);
            lark::EventKeyboard released(lark::EventKeyboard::KeyCode::Back, false);
            lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&pressed);
            lark::Director::getInstance()->getEventDispatcher()->dispatchEvent(&released);
            break;
        }
        default: {
            note("the keyboard shows");
            // A zeroed notification info is enough for the dispatcher to reach the fields.
            lark::KeyboardNotificationInfo info{};
            ime->dispatchKeyboardWillShow(info);
            ime->dispatchKeyboardDidShow(info);
            break;
        }
        }
    }

    void frame() {
        note("draw a frame");
        // Moves the fake clock on by 33333 microseconds, carrying into seconds. For example,
        // 980000 + 33333 = 1013333 becomes 13333 plus one second.
        _time.tv_usec += 33333;
        if (_time.tv_usec >= 1000000) {
            _time.tv_usec -= 1000000;
            ++_time.tv_sec;
        }
        lark::Director::getInstance()->drawFrame();
        // Ends the frame by dropping the pool's references, as the frame's end would.
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // What a hostile call does: most of the time nothing.
    template <class Self> void strike(Self* self, const char* member) {
        // The chance is drawn last, so quiet, out-of-budget or too-deep calls use no random
        // numbers, and each seed replays the same way.
        if (_quiet || _budget <= 0 || _depth >= kDeepest || !chance(12)) {
            return;
        }
        --_budget;
        ++_acts;
        note(std::string("in ") + member + " of " + labelOf(self) + ":");
        // The depth is raised for the change and lowered by the ScopeExit, even when a throw
        // unwinds.
        ++_depth;
        const lark::ScopeExit back([&] { --_depth; });
        // Throws only for throwing seeds, never while drawing, and then on 15 picks of 100.
        // _thrown stays set and relaxes check from then on.
        if (_throws && _drawing == 0 && chance(15)) {
            note("throw");
            _thrown = true;
            throw Thrown{};
        }
        // setParent is the link itself: the override's own step after it
        // names the parent it was given, whatever it changed before. It may
        // throw, or do what it likes and not link; neither is made here.
        if (endsWith(member, "::setParent")) {
            return;
        }
        act(self);
    }

    // A change from inside a call on `self` (a node, an action, a component
    // or none).
    void act(Node* self) {
        // With a live self, 40 picks of 100 remove self, its parent or a random sibling. Every
        // other case falls through to a general change.
        if (self && isLive(self) && chance(40)) {
            const RetainGuard hold(self);
            Node* parent = self->getParent();
            switch (pick(3)) {
            case 0:
                note("remove " + labelOf(self) + " itself");
                self->removeFromParent();
                return;
            case 1:
                if (parent && isLive(parent)) {
                    const RetainGuard holdParent(parent);
                    note("remove its parent " + labelOf(parent));
                    parent->removeFromParent();
                }
                return;
            default:
                if (parent && isLive(parent) && !parent->getChildren().empty()) {
                    const RetainGuard holdParent(parent);
                    // The sibling may turn out to be self.
                    Node* sibling =
                        parent->getChildren().at(pick(static_cast<uint32_t>(parent->getChildrenCount())));
                    const RetainGuard holdSibling(sibling);
                    note("remove the sibling " + labelOf(sibling));
                    parent->removeChild(sibling);
                }
                return;
            }
        }
        anyAct();
    }
    void act(Action* self) {
        // With a tracked action whose original target is live: stops all the target's actions,
        // removes this action, or removes the target from its parent.
        if (self && _lives.count(self) && chance(40)) {
            const RetainGuard hold(self);
            Node* target = self->getOriginalTarget();
            if (target && isLive(target)) {
                const RetainGuard holdTarget(target);
                switch (pick(3)) {
                case 0:
                    note("stop every action of " + labelOf(target));
                    target->stopAllActions();
                    return;
                case 1:
                    note("remove the action " + labelOf(self));
                    target->getActionManager()->removeAction(self);
                    return;
                default:
                    note("remove its target " + labelOf(target));
                    target->removeFromParent();
                    return;
                }
            }
        }
        anyAct();
    }
    void act(Component* self) {
        // With a tracked component and a live owner: removes the component from the owner, or
        // removes the owner from its parent, even odds.
        if (self && _lives.count(self) && chance(40)) {
            Node* owner = self->getOwner();
            if (owner && isLive(owner)) {
                const RetainGuard hold(owner);
                if (chance(50)) {
                    note("remove the component " + labelOf(self) + " from " + labelOf(owner));
                    owner->removeComponent(self);
                } else {
                    note("remove its owner " + labelOf(owner));
                    owner->removeFromParent();
                }
                return;
            }
        }
        anyAct();
    }

    void anyAct() {
        lark::Director* director = lark::Director::getInstance();
        // Ten cases, case 9 among them as the default. Case 8 is written before 7, but both come
        // up.
        switch (pick(10)) {
        case 0:
            if (Node* node = anyNode()) {
                const RetainGuard hold(node);
                note("remove " + labelOf(node));
                node->removeFromParent();
            }
            break;
        case 1:
            if (_nodes.size() < kMostNodes) {
                if (Node* parent = anyParent()) {
                    const RetainGuard hold(parent);
                    place(makeNode(), parent);
                }
            }
            break;
        case 2:
            switch (pick(3)) {
            case 0:
                note("replace the scene");
                // The new scene is made with held, so its lifetime is tracked and checked like any
                // other node's.
                director->replaceScene(makeScene());
                break;
            case 1:
                note("push a scene");
                director->pushScene(makeScene());
                break;
            default:
                note("pop the scene");
                director->popScene();
                break;
            }
            break;
        case 3:
            if (Node* node = anyNode()) {
                const RetainGuard hold(node);
                note("change the colour of " + labelOf(node));
                colour(node);
            }
            break;
        case 4:
            if (Node* node = anyNode()) {
                const RetainGuard hold(node);
                if (chance(50)) {
                    note("run an action on " + labelOf(node));
                    node->runAction(makeAction(1));
                } else {
                    note("stop every action of " + labelOf(node));
                    node->stopAllActions();
                }
            }
            break;
        case 5:
            if (Node* node = anyNode()) {
                const RetainGuard hold(node);
                components(node);
            }
            break;
        case 6:
            // Lets go of a random object the test holds, possibly its last reference.
            if (!_held.empty()) {
                lark::Ref* ref = _held[pick(static_cast<uint32_t>(_held.size()))];
                note("let go of " + labelOf(ref));
                drop(ref);
            }
            break;
        case 8:
            if (Node* node = anyNode()) {
                const RetainGuard hold(node);
                if (chance(70)) {
                    note("schedule the update of " + labelOf(node));
                    // Schedules the update, with the last argument following whether the node
                    // runs.
                    director->getScheduler()->scheduleUpdate(node, 0, !node->isRunning());
                } else {
                    note("unschedule the update of " + labelOf(node));
                    node->unscheduleUpdate();
                }
            }
            break;
        case 7:
            if (Action* action = anyAction()) {
                const RetainGuard hold(action);
                if (Node* target = action->getOriginalTarget(); target && isLive(target)) {
                    note("remove the action " + labelOf(action));
                    target->getActionManager()->removeAction(action);
                }
            }
            break;
        // Case 9 runs a text-input change.
        default:
            typing();
            break;
        }
    }

    // The delegate of every text field: its calls are hostile too.
    hostile::HostileTextFieldDelegate _fieldDelegate;

    std::mt19937 _random;
    lark::Texture2D* _texture;
    bool _recording;
    bool _throws;
    bool _quiet = false;
    // Set by the first throw and never cleared; check then skips its running and enter/exit
    // checks.
    bool _thrown = false;
    int _budget = 0;
    int _depth = 0;
    // Depth of visit and draw calls under way; throws are made only at zero.
    int _drawing = 0;
    // The hostile changes made over the whole run, reported by the test.
    int _acts = 0;
    int _steps = 0;
    int _made = 0;
    std::string _problem;
    std::string _record;
    std::vector<Node*> _nodes;
    std::vector<Action*> _actions;
    std::vector<Component*> _components;
    std::vector<lark::Ref*> _held;
    // Keyed by address across nodes, actions and components; an entry exists only between born and
    // died.
    std::map<const void*, Life> _lives;

public:
    // Public so the test's time source can read it. It starts at zero and moves only in frame.
    struct timeval _time {};
};

class HostileSubclassTest : public lark::test::WhiteTextureFixture {};

TEST_F(HostileSubclassTest, RandomHostileOverridesKeepTheEngineSound) {
    constexpr int kSteps = 24;
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 300);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    // Steps are recorded and echoed only when replaying exactly one seed.
    const bool recording = seeds.replaying && seeds.count == 1;
    int calls = 0;
    for (uint64_t seed = seeds.first; seed < seeds.end(); ++seed) {
        std::string problem;
        std::string record;
        bool clean = true;
        std::string left;
        {
            const lark::test::SeedInProgress playing("HostileSubclassTest", seed,
                                                     lark::test::Seeds::replay(seed));
            Chaos chaos(seed, _texture, recording);
            // The director takes its time from the fake clock, so frame times depend only on the
            // seed.
            _director->setTimeSource([&chaos](struct timeval* now) {
                *now = chaos._time;
                return true;
            });
            chaos.start();
            problem = chaos.check();
            // Stops at the first problem; the check also runs after the setup in start.
            for (int step = 0; step < kSteps && problem.empty(); ++step) {
                chaos.step();
                problem = chaos.check();
            }
            calls += chaos.calls();
            record = recording ? "Its steps:\n" + chaos.record()
                               : "Replay it alone, with its steps: " + lark::test::Seeds::replay(seed) + "\n";
            // The director's scenes go with a fresh director; nothing acts meanwhile.
            chaos.setQuiet(true);
            _director->setTimeSource(nullptr);
            // end, then one mainLoop pass, takes the old director down with its scenes; a fresh
            // one is then set up like the fixture's.
            _director->end();
            _director->mainLoop();
            _director = lark::Director::getInstance();
            auto* view = new lark::test::FakeGLView(nullptr, kSize, kSize);
            _director->setGLView(view);
            // Gives back the reference from new once the view has been handed to the director.
            view->release();
            _director->setProjection(lark::Director::Projection::_2D);
            // Runs after the old scenes are gone, so leftovers show only what the test's own
            // objects still keep alive.
            clean = chaos.end();
            left = chaos.leftOver();
        }
        if (!problem.empty()) {
            // Reports the first failing seed, with its steps or the way to replay it, and stops
            // the test.
            ADD_FAILURE() << "seed " << seed << ": " << problem << "\n" << record;
            return;
        }
        if (!clean) {
            ADD_FAILURE() << "seed " << seed << ": left over: " << left << "\n" << record;
            return;
        }
    }
    std::printf("%llu runs, %d hostile changes from the engine's calls\n",
                static_cast<unsigned long long>(seeds.count), calls);
}

} // namespace
