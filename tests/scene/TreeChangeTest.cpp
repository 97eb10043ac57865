// Changes made from inside the tree's own calls (enter, exit, their
// transitions, cleanup): a table of the faults seen, then random trees whose
// calls make random changes. After every change made from outside, the whole
// tree is checked for what holds in a sound scene graph.

#include "core/AutoreleasePool.h"
#include "core/Component.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "core/RetainGuard.h"
#include "rendering/Camera.h"
#include "rendering/TextureAtlas.h"
#include "scene/ClippingNode.h"
#include "scene/ProtectedNode.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"
#include "scene/WhiteTextureFixture.h"
#include "support/Seeds.h"
#include "widgets/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using lark::ClippingNode;
using lark::Node;
using lark::ProtectedNode;
using lark::Sprite;
using lark::SpriteBatchNode;
using lark::ui::Scale9Sprite;

enum class Call { Enter, Entered, Exiting, Exit, Cleanup, Visit };

const char* nameOf(Call call) {
    switch (call) {
    case Call::Enter:
        return "enter";
    case Call::Entered:
        return "entered";
    case Call::Exiting:
        return "exiting";
    case Call::Exit:
        return "exit";
    case Call::Cleanup:
        return "cleanup";
    case Call::Visit:
        return "visit";
    }
    return "?";
}

// What a node's life-cycle calls did, and what it does when they come.
struct Life {
    int enters = 0;
    int exits = 0;
    int cleanups = 0;
    // Run as each call begins, before the node's own step (as the callbacks
    // set on a node are).
    std::function<void(Call)> hook;
};

class World;
// The world of the test running: every node made there reports to it.
World* g_world = nullptr;

// Whether a node is still on its way out of its parent, or still to leave
// it: none may be between two changes made from outside, thrown or not.
class WayOutProbe : public Node {
public:
    static bool leaving(const Node* node) { return isOnItsWayOut(node); }
};

// A component that reports its calls to the world of the test running.
class TrackedComponent : public lark::Component {
public:
    explicit TrackedComponent(const std::string& name);
    ~TrackedComponent() override;
    void onEnter() override;
    void onExit() override;
    int enters = 0;
    int exits = 0;
};

// A node of one of the engine's classes that reports its birth, its calls
// and its end to the world.
template <class Base> class Tracked : public Base {
public:
    Tracked();
    ~Tracked() override;
    void onEnter() override {
        ++_life.enters;
        call(Call::Enter, true);
        Base::onEnter();
        call(Call::Enter, false);
    }
    void onEnterTransitionFinished() override {
        call(Call::Entered, true);
        Base::onEnterTransitionFinished();
        call(Call::Entered, false);
    }
    void onExitTransitionStarted() override {
        call(Call::Exiting, true);
        Base::onExitTransitionStarted();
        call(Call::Exiting, false);
    }
    void onExit() override {
        ++_life.exits;
        call(Call::Exit, true);
        Base::onExit();
        call(Call::Exit, false);
    }
    void cleanup() override {
        ++_life.cleanups;
        call(Call::Cleanup, true);
        Base::cleanup();
        call(Call::Cleanup, false);
    }
    // A hook of the draw pass, as a text field's visit delegate and a
    // layout's layout pass are: it runs before the node's own visit.
    void visit(lark::Renderer* renderer, const lark::Mat4& parentTransform, uint32_t parentFlags) override {
        call(Call::Visit, true);
        Base::visit(renderer, parentTransform, parentFlags);
    }

private:
    void call(Call which, bool first);
    Life _life;
};

// The nodes of one test: a running scene with a root node under it that
// stays, every node made (live, in the order made), and the test's own
// references to them (a node made starts with one, the test's).
class World {
public:
    explicit World(lark::Texture2D* texture) : _texture(texture) {
        g_world = this;
        _scene = new lark::Scene();
        _scene->init();
        _camera = _scene->getDefaultCamera();
        _root = node("root");
        _scene->addChild(_root);
        _scene->onEnter();
        _scene->onEnterTransitionFinished();
    }

    ~World() {
        if (g_world == this) {
            g_world = nullptr;
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Takes the tree down without any call changing it; true when every
    // node made is gone then.
    bool end() {
        _quiet = true;
        if (_scene->isRunning()) {
            _scene->onExitTransitionStarted();
            _scene->onExit();
        }
        _scene->cleanup();
        _scene->release();
        for (Node* held : _held) {
            held->release();
        }
        _held.clear();
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
        g_world = nullptr;
        return _live.empty() && _components.empty();
    }

    Node* node(const std::string& label) { return made(new Tracked<Node>(), "n", label); }
    ProtectedNode* protectedNode(const std::string& label = "") {
        return made(new Tracked<ProtectedNode>(), "p", label);
    }
    Sprite* sprite(const std::string& label = "") {
        auto* sprite = made(new Tracked<Sprite>(), "s", label);
        sprite->initWithTexture(_texture);
        return sprite;
    }
    // A small atlas, so that it grows.
    SpriteBatchNode* batch(const std::string& label = "") {
        auto* batch = made(new Tracked<SpriteBatchNode>(), "b", label);
        batch->initWithTexture(_texture, 2);
        return batch;
    }

    // A clipping node whose stencil is a node of the world (the test keeps
    // a reference to both).
    ClippingNode* clipping() {
        auto* clip = made(new Tracked<ClippingNode>(), "c", "");
        clip->init();
        clip->setStencil(node(""));
        return clip;
    }
    // A nine-slice sprite of the test's picture, in thirds.
    Scale9Sprite* nineSlice() {
        auto* nine = made(new Tracked<Scale9Sprite>(), "g", "");
        nine->initWithSprite(Sprite::createWithTexture(_texture), lark::Rect::ZERO, lark::Rect::ZERO);
        return nine;
    }

    // The live clipping node whose stencil the node is, or null.
    const ClippingNode* clippingOf(const Node* stencil) const {
        for (const Node* node : _live) {
            const auto* clip = dynamic_cast<const ClippingNode*>(node);
            if (clip && clip->getStencil() == stencil) {
                return clip;
            }
        }
        return nullptr;
    }

    // Lets go of the test's reference to the node; false when it had none.
    bool drop(Node* node) {
        auto it = std::find(_held.begin(), _held.end(), node);
        if (it == _held.end()) {
            return false;
        }
        _held.erase(it);
        node->release();
        return true;
    }

    lark::Scene* scene() const { return _scene; }
    lark::Camera* camera() const { return _camera; }
    Node* root() const { return _root; }
    const std::vector<Node*>& live() const { return _live; }
    const std::vector<Node*>& held() const { return _held; }
    bool isLive(const Node* node) const { return std::find(_live.begin(), _live.end(), node) != _live.end(); }
    // A node the checks may read: a live one, the scene, its camera or a
    // piece of a live nine-slice sprite.
    bool isKnown(const Node* node) const {
        return isLive(node) || node == _scene || node == _camera ||
               (node && std::find(_nodes.begin(), _nodes.end(), node) != _nodes.end());
    }
    Life& life(const Node* node) { return *_lives.at(node); }
    std::string label(const Node* node) const {
        if (!node) {
            return "none";
        }
        if (node == _scene) {
            return "the scene";
        }
        if (node == _camera) {
            return "the camera";
        }
        if (!isLive(node) && isKnown(node) && node->getParent()) {
            return "a piece of " + label(node->getParent());
        }
        auto it = _labels.find(node);
        return it != _labels.end() && isLive(node) ? it->second : "a node that is gone";
    }
    bool quiet() const { return _quiet; }
    void setQuiet(bool quiet) { _quiet = quiet; }
    // What a call of any node does when that node has no hook of its own.
    std::function<void(Node*, Call, bool)> anyCall;
    // What a component's enter or exit does (its owner given).
    std::function<void(Node*, bool)> componentCall;
    const std::vector<TrackedComponent*>& components() const { return _components; }
    void componentBorn(TrackedComponent* component) { _components.push_back(component); }
    void componentDied(TrackedComponent* component) {
        _components.erase(std::find(_components.begin(), _components.end(), component));
    }
    void componentCalled(TrackedComponent* component, bool entering) {
        Node* owner = component->getOwner();
        // Not from the owner's destructor: the owner is gone from the world
        // by then, and nothing may reach it.
        if (!_quiet && componentCall && owner && isLive(owner)) {
            componentCall(owner, entering);
        }
    }
    // Once a callback has thrown, the node whose call it stopped keeps
    // whatever state it had reached: only what the tree's walkers keep is
    // checked from then on.
    void setThrown() { _thrown = true; }
    bool thrown() const { return _thrown; }

    void born(Node* node, Life* life) {
        _live.push_back(node);
        _lives[node] = life;
    }
    void died(Node* node) {
        _live.erase(std::find(_live.begin(), _live.end(), node));
        _lives.erase(node);
    }
    void called(Node* node, Life& life, Call call, bool first) {
        if (_quiet) {
            return;
        }
        if (life.hook) {
            if (first) {
                // The hook may replace itself: it runs from a copy.
                const std::function<void(Call)> hook = life.hook;
                hook(call);
            }
        } else if (anyCall) {
            anyCall(node, call, first);
        }
    }

    // Every list of a node: its children, and its protected children (a
    // nine-slice sprite's pieces).
    static std::vector<const lark::Vector<Node*>*> listsOf(const Node* node) {
        std::vector<const lark::Vector<Node*>*> lists{&node->getChildren()};
        if (const auto* protectedNode = dynamic_cast<const ProtectedNode*>(node)) {
            lists.push_back(&protectedNode->getProtectedChildren());
        }
        if (const auto* nine = dynamic_cast<const Scale9Sprite*>(node)) {
            lists.push_back(&nine->getProtectedChildren());
        }
        return lists;
    }

    // The first property of a sound tree that does not hold, or "". Kept
    // to few allocations: it runs after every change of every random tree.
    std::string check() const {
        _nodes.assign(_live.begin(), _live.end());
        _nodes.push_back(_scene);
        if (_camera) {
            _nodes.push_back(_camera);
        }
        const size_t known = _nodes.size();
        for (size_t i = 0; i < known; ++i) {
            if (const auto* nine = dynamic_cast<const Scale9Sprite*>(_nodes[i])) {
                for (int piece = 0; piece < Scale9Sprite::PIECES; ++piece) {
                    if (Node* sprite = nine->getPiece(static_cast<Scale9Sprite::Piece>(piece))) {
                        _nodes.push_back(sprite);
                    }
                }
                // A slicing that a throw cut short may leave older pieces
                // listed beside the newer ones, until it slices again.
                if (_thrown) {
                    for (Node* sprite : nine->getProtectedChildren()) {
                        if (std::find(_nodes.begin(), _nodes.end(), sprite) == _nodes.end()) {
                            _nodes.push_back(sprite);
                        }
                    }
                }
            }
        }
        // A node listed by a node is listed once, in one list, and names
        // that node as its parent; a node that names a parent is listed by it.
        _times.assign(_nodes.size(), 0);
        _listedBy.assign(_nodes.size(), nullptr);
        for (const Node* node : _nodes) {
            for (const lark::Vector<Node*>* list : listsOf(node)) {
                for (const Node* child : *list) {
                    const auto at = std::find(_nodes.begin(), _nodes.end(), child);
                    if (at == _nodes.end()) {
                        return label(node) + " lists a node that is gone";
                    }
                    ++_times[static_cast<size_t>(at - _nodes.begin())];
                    _listedBy[static_cast<size_t>(at - _nodes.begin())] = node;
                    if (child->getParent() != node) {
                        return label(node) + " lists " + label(child) + ", which names " +
                               label(child->getParent());
                    }
                }
            }
        }
        for (const Node* node : _nodes) {
            if (WayOutProbe::leaving(node)) {
                return label(node) + " is left on its way out";
            }
        }
        for (size_t i = 0; i < _nodes.size(); ++i) {
            const Node* node = _nodes[i];
            if (_times[i] > 1) {
                return label(node) + " is listed " + std::to_string(_times[i]) + " times";
            }
            const Node* parent = node->getParent();
            if (parent && !isKnown(parent)) {
                return label(node) + " names a parent that is gone";
            }
            if (parent && _listedBy[i] != parent) {
                return label(node) + " names " + label(parent) + ", which does not list it";
            }
        }
        // A component is kept by the node it names, and has entered once
        // more than it exited while it is.
        for (const TrackedComponent* component : _components) {
            const Node* owner = component->getOwner();
            if (owner && (!isLive(owner) ||
                          const_cast<Node*>(owner)->getComponent(component->getName()) != component)) {
                return "a component names " + label(owner) + ", which does not keep it";
            }
            if (!_thrown && component->enters - component->exits != (owner ? 1 : 0)) {
                return "a component of " + label(owner) + " entered " + std::to_string(component->enters) +
                       " times and exited " + std::to_string(component->exits) + " times";
            }
        }
        if (_thrown) {
            return batchesChecked();
        }
        // A node runs exactly when it is attached under the running scene
        // (a stencil: when its clipping node is), with one onEnter per onExit.
        for (const Node* node : _nodes) {
            if (isLive(node) || node == _scene) {
                continue;
            }
            const bool under = rootOf(node) == _scene && _scene->isRunning();
            if (node->isRunning() != under) {
                return label(node) +
                       (under ? " does not run under the running scene" : " runs outside the running scene");
            }
        }
        if (_camera) {
            const bool running = _camera->isRunning();
            const std::vector<lark::Camera*>& cameras = _scene->getCameras();
            if (running != (std::find(cameras.begin(), cameras.end(), _camera) != cameras.end())) {
                return std::string("the camera ") +
                       (running ? "runs outside" : "is listed without running in") + " the scene's cameras";
            }
            if (_scene->getDefaultCamera() != _camera) {
                return "the scene names another default camera";
            }
        }
        for (const Node* node : _live) {
            const bool under = rootOf(node) == _scene && _scene->isRunning();
            if (node->isRunning() != under) {
                return label(node) +
                       (under ? " does not run under the running scene" : " runs outside the running scene");
            }
            const Life& life = *_lives.at(node);
            if (life.enters - life.exits != (under ? 1 : 0)) {
                return label(node) + " entered " + std::to_string(life.enters) + " times and exited " +
                       std::to_string(life.exits) + " times";
            }
        }
        return batchesChecked();
    }

    // A batch node holds one quad per sprite it batches, at the sprite's
    // index, and only its descendants name it.
    std::string batchesChecked() const {
        for (const Node* node : _live) {
            const auto* batch = dynamic_cast<const SpriteBatchNode*>(node);
            if (!batch) {
                continue;
            }
            const std::vector<Sprite*>& batched = batch->getDescendants();
            if (batch->getTextureAtlas()->getTotalQuads() != static_cast<int64_t>(batched.size())) {
                return label(batch) + " has " + std::to_string(batch->getTextureAtlas()->getTotalQuads()) +
                       " quads for " + std::to_string(batched.size()) + " sprites";
            }
            for (size_t i = 0; i < batched.size(); ++i) {
                const Sprite* sprite = batched[i];
                if (!isLive(sprite)) {
                    return label(batch) + " batches a sprite that is gone";
                }
                if (sprite->getBatchNode() != batch || sprite->getAtlasIndex() != static_cast<int64_t>(i)) {
                    return label(batch) + " batches " + label(sprite) + " at " + std::to_string(i) +
                           ", which names " + label(sprite->getBatchNode()) + " and index " +
                           std::to_string(sprite->getAtlasIndex());
                }
                if (std::count(batched.begin(), batched.end(), sprite) != 1) {
                    return label(batch) + " batches " + label(sprite) + " twice";
                }
                const Node* above = sprite->getParent();
                while (above && above != batch && isKnown(above) && dynamic_cast<const Sprite*>(above)) {
                    above = above->getParent();
                }
                if (above != batch) {
                    return label(batch) + " batches " + label(sprite) + ", which is not below it";
                }
            }
            std::vector<const Node*> below(batch->getChildren().begin(), batch->getChildren().end());
            while (!below.empty()) {
                const auto* sprite = dynamic_cast<const Sprite*>(below.back());
                below.pop_back();
                if (!sprite) {
                    continue;
                }
                if (sprite->getBatchNode() != batch) {
                    return label(sprite) + " is below " + label(batch) + " and not batched there";
                }
                below.insert(below.end(), sprite->getChildren().begin(), sprite->getChildren().end());
            }
        }
        for (const Node* node : _live) {
            const auto* sprite = dynamic_cast<const Sprite*>(node);
            if (!sprite) {
                continue;
            }
            const SpriteBatchNode* batch = sprite->getBatchNode();
            if (batch && !isLive(batch)) {
                return label(sprite) + " names a batch node that is gone";
            }
            if (batch &&
                std::count(batch->getDescendants().begin(), batch->getDescendants().end(), sprite) != 1) {
                return label(sprite) + " names " + label(batch) + ", which does not batch it";
            }
            if (!batch && sprite->getAtlasIndex() != Sprite::INDEX_NOT_INITIALIZED) {
                return label(sprite) + " keeps atlas index " + std::to_string(sprite->getAtlasIndex());
            }
        }
        return "";
    }

    // The trees, one node a line: its label, whether it runs, its enters
    // and exits, and its protected children marked.
    std::string describe() const {
        std::string text;
        std::function<void(const Node*, int, const char*)> line = [&](const Node* node, int depth,
                                                                      const char* mark) {
            text += std::string(depth * 2, ' ') + mark + label(node) + (node->isRunning() ? " running" : "");
            if (isLive(node)) {
                const Life& life = *_lives.at(node);
                text += " (" + std::to_string(life.enters) + "/" + std::to_string(life.exits) + ")";
            }
            text += "\n";
            if (depth > 12) {
                return;
            }
            const std::vector<const lark::Vector<Node*>*> lists = listsOf(node);
            for (size_t i = 0; i < lists.size(); ++i) {
                for (const Node* child : *lists[i]) {
                    if (isKnown(child)) {
                        line(child, depth + 1, i == 0 ? "" : "protected ");
                    }
                }
            }
            const auto* clip = dynamic_cast<const ClippingNode*>(node);
            if (clip && clip->getStencil() && isKnown(clip->getStencil())) {
                line(clip->getStencil(), depth + 1, "stencil ");
            }
        };
        line(_scene, 0, "");
        for (const Node* node : _live) {
            if (!node->getParent() && !clippingOf(node)) {
                line(node, 0, "");
            }
        }
        return text;
    }

    const Node* rootOf(const Node* node) const {
        for (size_t steps = 0; steps <= _nodes.size() + _live.size() + 2; ++steps) {
            if (node->getParent() && isKnown(node->getParent())) {
                node = node->getParent();
            } else if (const ClippingNode* clip = node->getParent() ? nullptr : clippingOf(node)) {
                node = clip;
            } else {
                break;
            }
        }
        return node;
    }

private:
    template <class T> T* made(T* node, const char* kind, const std::string& label) {
        _labels[node] = label.empty() ? kind + std::to_string(++_made) : label;
        _held.push_back(node);
        return node;
    }

    lark::Texture2D* _texture;
    lark::Scene* _scene = nullptr;
    lark::Camera* _camera = nullptr;
    Node* _root = nullptr;
    std::vector<Node*> _live;
    std::map<const Node*, Life*> _lives;
    std::map<const Node*, std::string> _labels;
    // The checks' room, kept between them.
    mutable std::vector<const Node*> _nodes;
    mutable std::vector<int> _times;
    mutable std::vector<const Node*> _listedBy;
    std::vector<Node*> _held;
    std::vector<TrackedComponent*> _components;
    int _made = 0;
    bool _quiet = false;
    bool _thrown = false;
};

TrackedComponent::TrackedComponent(const std::string& name) {
    _name = name;
    if (g_world) {
        g_world->componentBorn(this);
    }
}

TrackedComponent::~TrackedComponent() {
    if (g_world) {
        g_world->componentDied(this);
    }
}

void TrackedComponent::onEnter() {
    ++enters;
    if (g_world) {
        g_world->componentCalled(this, true);
    }
}

void TrackedComponent::onExit() {
    ++exits;
    if (g_world) {
        g_world->componentCalled(this, false);
    }
}

template <class Base> Tracked<Base>::Tracked() {
    g_world->born(this, &_life);
}

// A node that outlives its world (a test that stopped early) reports to none.
template <class Base> Tracked<Base>::~Tracked() {
    if (g_world) {
        g_world->died(this);
    }
}

template <class Base> void Tracked<Base>::call(Call which, bool first) {
    if (g_world) {
        g_world->called(this, _life, which, first);
    }
}

// Holds a node while a test step uses it.
class Hold {
public:
    explicit Hold(Node* node) : _node(node) { _node->retain(); }
    ~Hold() { _node->release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Node* _node;
};

using TreeChangeFixture = lark::test::WhiteTextureFixture;

// ---------------------------------------------------------------------------
// The faults seen, one case each.

// The ways a node holds children in a list: a node's own list, a protected
// node's protected list, a batch node's list of sprites, and a batched
// sprite's list of sprites (batched with it).
enum class Holder { Node, Protected, Batch, BatchedSprite };

struct ListOf {
    Holder holder;
    Node* node;
    // What the holder is added under: the root, or the batched sprite's batch.
    Node* above;

    static ListOf make(World& world, Holder holder, const std::string& label) {
        switch (holder) {
        case Holder::Node:
            return {holder, world.node(label), world.root()};
        case Holder::Protected:
            return {holder, world.protectedNode(label), world.root()};
        case Holder::Batch:
            return {holder, world.batch(label), world.root()};
        case Holder::BatchedSprite: {
            Node* batch = world.batch(label + " batch");
            world.root()->addChild(batch);
            return {holder, world.sprite(label), batch};
        }
        }
        return {holder, nullptr, nullptr};
    }
    bool holdsSprites() const { return holder == Holder::Batch || holder == Holder::BatchedSprite; }
    Node* child(World& world, const std::string& label) const {
        return holdsSprites() ? static_cast<Node*>(world.sprite(label)) : world.node(label);
    }
    void add(Node* child) const {
        if (holder == Holder::Protected) {
            static_cast<ProtectedNode*>(node)->addProtectedChild(child);
        } else {
            node->addChild(child);
        }
    }
    void remove(Node* child) const {
        if (holder == Holder::Protected) {
            static_cast<ProtectedNode*>(node)->removeProtectedChild(child, true);
        } else {
            node->removeChild(child, true);
        }
    }
    void removeAll() const {
        if (holder == Holder::Protected) {
            static_cast<ProtectedNode*>(node)->removeAllProtectedChildren();
        } else {
            node->removeAllChildren();
        }
    }
    const lark::Vector<Node*>& children() const {
        return holder == Holder::Protected ? static_cast<ProtectedNode*>(node)->getProtectedChildren()
                                           : node->getChildren();
    }
};

const char* nameOf(Holder holder) {
    switch (holder) {
    case Holder::Node:
        return "Node";
    case Holder::Protected:
        return "ProtectedList";
    case Holder::Batch:
        return "Batch";
    case Holder::BatchedSprite:
        return "BatchedSprite";
    }
    return "?";
}

// A holder under the root with the children a, b and c; the test keeps its
// references to all of them unless a case drops them.
struct Family {
    ListOf list;
    Node* a;
    Node* b;
    Node* c;

    Family(World& world, Holder holder) : list(ListOf::make(world, holder, "parent")) {
        list.above->addChild(list.node);
        a = list.child(world, "a");
        b = list.child(world, "b");
        c = list.child(world, "c");
        for (Node* child : {a, b, c}) {
            list.add(child);
        }
    }
};

std::vector<std::string> labelsOf(World& world, const lark::Vector<Node*>& list) {
    std::vector<std::string> labels;
    for (const Node* node : list) {
        labels.push_back(world.label(node));
    }
    return labels;
}

using Labels = std::vector<std::string>;

struct Case {
    const char* name;
    Holder holder;
    // Builds, changes and checks what is particular to the case; the whole
    // tree is checked afterwards.
    std::function<void(World&, Family&)> run;
};

// For a family of sprites: whether the sprite is batched with its holder
// (the holder alive), or by none.
void expectBatched(const Family& family, const Node* sprite, bool batched) {
    if (!family.list.holdsSprites()) {
        return;
    }
    const SpriteBatchNode* batch = static_cast<const Sprite*>(sprite)->getBatchNode();
    if (batched) {
        EXPECT_EQ(batch, family.list.holder == Holder::Batch
                             ? static_cast<const SpriteBatchNode*>(family.list.node)
                             : static_cast<const Sprite*>(family.list.node)->getBatchNode());
        EXPECT_NE(batch, nullptr);
    } else {
        EXPECT_EQ(batch, nullptr);
    }
}

// B's exit adds back A, which has left already, while every child is removed.
void addsBackOneThatLeft(World& world, Family& family) {
    world.life(family.b).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.add(family.a);
        }
    };
    family.list.removeAll();
    EXPECT_EQ(labelsOf(world, family.list.children()), Labels{"a"});
    EXPECT_EQ(family.a->getParent(), family.list.node);
    EXPECT_TRUE(family.a->isRunning());
    expectBatched(family, family.a, true);
    family.list.remove(family.a);
    EXPECT_TRUE(family.list.children().empty());
    EXPECT_EQ(family.a->getParent(), nullptr);
    expectBatched(family, family.a, false);
}

// A's exit removes C, not yet removed, and adds it back, while every child
// is removed; then the holder goes while C is held elsewhere.
void removesAndAddsBackOneStillToLeave(World& world, Family& family) {
    world.life(family.a).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.remove(family.c);
            family.list.add(family.c);
        }
    };
    family.list.removeAll();
    EXPECT_EQ(labelsOf(world, family.list.children()), Labels{"c"});
    EXPECT_EQ(family.c->getParent(), family.list.node);
    EXPECT_TRUE(family.c->isRunning());
    EXPECT_EQ(world.life(family.c).exits, 1);
    EXPECT_EQ(world.life(family.c).cleanups, 1);
    expectBatched(family, family.c, true);
    EXPECT_EQ(world.check(), "");
    // The holder goes; C, held by the test, no longer reaches into it.
    family.list.node->removeFromParent();
    ASSERT_TRUE(world.drop(family.list.node));
    EXPECT_EQ(family.c->getParent(), nullptr);
    expectBatched(family, family.c, false);
    family.c->setOpacity(128);
    family.c->setPosition(3, 4);
}

// C's exit adds E with tag 7, then removes the child of tag 7, while every
// child is removed; A, which has left, carried tag 7 before.
void removesByTagWhatItAdded(World& world, Family& family) {
    family.a->setTag(7);
    family.a->setName("x");
    Labels shown;
    Node* e = nullptr;
    world.life(family.c).hook = [&](Call call) {
        if (call != Call::Exit) {
            return;
        }
        for (Node* child : family.list.node->getChildren()) {
            if (child->getParent() != family.list.node) {
                shown.push_back(world.label(child));
            }
        }
        if (Node* found = family.list.node->getChildByTag(7)) {
            shown.push_back(world.label(found));
        }
        if (Node* found = family.list.node->getChildByName("x")) {
            shown.push_back(world.label(found));
        }
        e = family.list.child(world, "e");
        family.list.node->addChild(e, 0, 7);
        family.list.node->removeChildByTag(7);
    };
    family.list.removeAll();
    EXPECT_EQ(shown, Labels{}) << "children that left, shown to C's exit";
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getParent(), nullptr);
    EXPECT_EQ(world.life(e).enters, 1);
    EXPECT_EQ(world.life(e).exits, 1);
    EXPECT_TRUE(family.list.children().empty());
}

// B's exit moves B to Q, running or not, while B (or every child) is removed.
void movesItselfElsewhere(World& world, Family& family, bool all, bool running) {
    Node* q = world.node("q");
    if (running) {
        world.root()->addChild(q);
    }
    world.life(family.b).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.remove(family.b);
            q->addChild(family.b);
        }
    };
    if (all) {
        family.list.removeAll();
    } else {
        family.list.remove(family.b);
    }
    EXPECT_EQ(family.b->getParent(), q);
    EXPECT_EQ(labelsOf(world, q->getChildren()), Labels{"b"});
    EXPECT_EQ(family.b->isRunning(), running);
    EXPECT_EQ(labelsOf(world, family.list.children()), all ? Labels{} : (Labels{"a", "c"}));
}

// B's exit removes its parent from the root, which held the parent alone,
// while B (or every child) is removed.
void removesTheParentHeldByTheGrandparentAlone(World& world, Family& family, bool all) {
    world.life(family.b).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.node->removeFromParent();
        }
    };
    ASSERT_TRUE(world.drop(family.list.node));
    if (all) {
        family.list.removeAll();
    } else {
        family.list.remove(family.b);
    }
    EXPECT_FALSE(world.isLive(family.list.node));
    for (Node* child : {family.a, family.b, family.c}) {
        EXPECT_EQ(child->getParent(), nullptr) << world.label(child);
        EXPECT_EQ(world.life(child).exits, 1) << world.label(child);
    }
}

// B's exit removes its parent from the root while every child is removed;
// the test holds the parent.
void removesTheParentDuringRemoveAll(World& world, Family& family) {
    world.life(family.b).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.node->removeFromParent();
        }
    };
    family.list.removeAll();
    EXPECT_EQ(family.list.node->getParent(), nullptr);
    for (Node* child : {family.a, family.b, family.c}) {
        EXPECT_EQ(world.life(child).exits, 1) << world.label(child);
        EXPECT_EQ(world.life(child).cleanups, 1) << world.label(child);
    }
}

// A's exit takes A out of its parent while the parent exits: the walk over
// the children still exits B and C.
void leavesWhileTheParentExits(World& world, Family& family) {
    world.life(family.a).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.remove(family.a);
        }
    };
    family.list.above->removeChild(family.list.node, true);
    EXPECT_EQ(family.a->getParent(), nullptr);
    EXPECT_EQ(labelsOf(world, family.list.children()), (Labels{"b", "c"}));
    for (Node* child : {family.a, family.b, family.c}) {
        EXPECT_FALSE(child->isRunning()) << world.label(child);
        EXPECT_EQ(world.life(child).exits, 1) << world.label(child);
    }
}

// D's enter moves D under a node that is not in the scene as D is added.
void movesItselfFromItsEnter(World& world, Family& family) {
    Node* away = world.node("away");
    Node* d = family.list.child(world, "d");
    world.life(d).hook = [&](Call call) {
        if (call == Call::Enter) {
            world.life(d).hook = nullptr;
            family.list.remove(d);
            away->addChild(d);
        }
    };
    family.list.add(d);
    EXPECT_EQ(d->getParent(), away);
    EXPECT_FALSE(d->isRunning());
    EXPECT_EQ(world.life(d).enters, world.life(d).exits);
    expectBatched(family, d, false);
    EXPECT_EQ(labelsOf(world, family.list.children()), (Labels{"a", "b", "c"}));
}

// B's exit sorts the batch node while B is removed: the half-removed sprite
// counts in no new atlas order.
void sortsWhileAChildLeaves(World& world, Family& family) {
    for (int i = 0; i < 6; ++i) {
        family.list.add(family.list.child(world, "z" + std::to_string(i)));
    }
    family.c->setLocalZOrder(-1);
    family.a->setLocalZOrder(2);
    world.life(family.b).hook = [&](Call call) {
        if (call == Call::Exit) {
            family.list.node->sortAllChildren();
        }
    };
    family.list.remove(family.b);
    family.list.node->sortAllChildren();
    EXPECT_EQ(family.list.children().size(), 8u);
    EXPECT_FALSE(family.list.children().contains(family.b));
    expectBatched(family, family.b, false);
}

// What a callback throws in these tests.
struct Thrown {};

// Whether any node of the world is on its way out of its parent.
bool anyLeaving(const World& world) {
    for (const Node* node : world.live()) {
        if (WayOutProbe::leaving(node)) {
            return true;
        }
    }
    return false;
}

// B's exit throws while B is removed (or every child is, or the parent is
// removed from the root and B's exit comes in the parent's own): the
// removal under way is done as far as it went, B has left its list, the
// children whose turn had not come stay, and nothing is left half-way. Put
// back under the running tree, every node runs again as it should.
void anExitThrows(World& world, Family& family, Call when, int where) {
    world.life(family.b).hook = [&, when](Call call) {
        if (call == when) {
            world.life(family.b).hook = nullptr;
            throw Thrown{};
        }
    };
    Node* const holder = family.list.node;
    if (where == 0) {
        EXPECT_THROW(family.list.remove(family.b), Thrown);
        EXPECT_EQ(labelsOf(world, family.list.children()), (Labels{"a", "c"}));
        EXPECT_EQ(family.b->getParent(), nullptr);
    } else if (where == 1) {
        EXPECT_THROW(family.list.removeAll(), Thrown);
        EXPECT_EQ(labelsOf(world, family.list.children()), Labels{"c"}) << "C's turn had not come";
        EXPECT_EQ(family.a->getParent(), nullptr);
        EXPECT_EQ(family.b->getParent(), nullptr);
        EXPECT_TRUE(family.c->isRunning());
    } else {
        EXPECT_THROW(family.list.above->removeChild(holder, true), Thrown);
        EXPECT_EQ(holder->getParent(), nullptr);
        EXPECT_EQ(labelsOf(world, family.list.children()), (Labels{"a", "b", "c"}));
    }
    EXPECT_FALSE(anyLeaving(world));
    // The tree takes more changes, and comes back whole.
    if (where == 2) {
        family.list.above->addChild(holder);
    } else {
        family.list.add(family.b);
    }
    EXPECT_EQ(world.check(), "");
    family.list.remove(family.a);
    family.list.add(family.a);
}

// D's enter throws as D is added: D is listed and named by the holder; taken
// out again, it exits as many times as it entered.
void anEnterThrows(World& world, Family& family) {
    Node* d = family.list.child(world, "d");
    world.life(d).hook = [&](Call call) {
        if (call == Call::Enter) {
            world.life(d).hook = nullptr;
            throw Thrown{};
        }
    };
    EXPECT_THROW(family.list.add(d), Thrown);
    EXPECT_EQ(d->getParent(), family.list.node);
    EXPECT_EQ(labelsOf(world, family.list.children()), (Labels{"a", "b", "c", "d"}));
    EXPECT_FALSE(anyLeaving(world));
    family.list.remove(d);
    EXPECT_EQ(world.life(d).enters, world.life(d).exits);
    family.list.add(d);
}

std::vector<Case> cases() {
    std::vector<Case> table;
    for (Holder holder : {Holder::Node, Holder::Protected, Holder::Batch, Holder::BatchedSprite}) {
        table.push_back({"AnExitAddsBackAChildThatLeftDuringRemoveAll", holder, addsBackOneThatLeft});
        table.push_back(
            {"AnExitRemovesAndAddsBackAChildStillToLeave", holder, removesAndAddsBackOneStillToLeave});
        table.push_back({"AnExitMovesItselfElsewhere", holder, [](World& world, Family& family) {
                             movesItselfElsewhere(world, family, false, true);
                         }});
        table.push_back(
            {"AnExitMovesItselfOutOfTheSceneDuringRemoveAll", holder,
             [](World& world, Family& family) { movesItselfElsewhere(world, family, true, false); }});
        table.push_back(
            {"AnExitRemovesTheParentOnlyTheGrandparentHeld", holder, [](World& world, Family& family) {
                 removesTheParentHeldByTheGrandparentAlone(world, family, false);
             }});
        table.push_back({"AnExitRemovesTheParentOnlyTheGrandparentHeldDuringRemoveAll", holder,
                         [](World& world, Family& family) {
                             removesTheParentHeldByTheGrandparentAlone(world, family, true);
                         }});
        table.push_back({"AnExitRemovesTheParentDuringRemoveAll", holder, removesTheParentDuringRemoveAll});
        table.push_back({"AChildLeavesFromItsExitWhileTheParentExits", holder, leavesWhileTheParentExits});
        table.push_back({"AChildMovesItselfFromItsEnter", holder, movesItselfFromItsEnter});
        table.push_back({"AnExitThatThrowsLeavesTheChildOut", holder,
                         [](World& world, Family& family) { anExitThrows(world, family, Call::Exit, 0); }});
        table.push_back(
            {"AnExitingCallThatThrowsLeavesTheChildOut", holder,
             [](World& world, Family& family) { anExitThrows(world, family, Call::Exiting, 0); }});
        table.push_back({"ACleanupThatThrowsLeavesTheChildOut", holder, [](World& world, Family& family) {
                             anExitThrows(world, family, Call::Cleanup, 0);
                         }});
        table.push_back({"AnExitThatThrowsDuringRemoveAllKeepsTheRest", holder,
                         [](World& world, Family& family) { anExitThrows(world, family, Call::Exit, 1); }});
        table.push_back({"AnExitThatThrowsWhileTheParentLeaves", holder,
                         [](World& world, Family& family) { anExitThrows(world, family, Call::Exit, 2); }});
        table.push_back({"AnEnterThatThrowsLeavesTheChildListed", holder, anEnterThrows});
    }
    // The batch node's atlas order.
    table.push_back({"AnExitSortsWhileAChildLeaves", Holder::Batch, sortsWhileAChildLeaves});
    // Tags and names are the ordinary list's.
    table.push_back({"AnExitRemovesByTagWhatItAdded", Holder::Node, removesByTagWhatItAdded});
    table.push_back({"AnExitRemovesByTagWhatItAdded", Holder::Batch, removesByTagWhatItAdded});
    return table;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << " (" << nameOf(c.holder) << ")";
}

class TreeChangeCaseTest : public TreeChangeFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(TreeChangeCaseTest, LeavesTheTreeSound) {
    const Case& c = GetParam();
    World world(_texture);
    {
        Family family(world, c.holder);
        c.run(world, family);
    }
    EXPECT_EQ(world.check(), "");
    EXPECT_TRUE(world.end()) << "nodes left over: " << world.live().size();
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeChangeCaseTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name) + "_" + nameOf(info.param.holder);
                         });

// ---------------------------------------------------------------------------
// Random trees whose calls make random changes.

class Chaos {
public:
    // Every fourth tree's callbacks throw now and then.
    Chaos(World& world, uint32_t seed, bool recording)
        : _world(world), _random(seed), _recording(recording), _throws(seed % 4 == 0) {
        _world.anyCall = [this](Node* node, Call call, bool first) { onCall(node, call, first); };
        _world.componentCall = [this](Node* owner, bool entering) {
            onCall(owner, entering ? Call::Enter : Call::Exit, true);
        };
    }
    ~Chaos() {
        _world.anyCall = nullptr;
        _world.componentCall = nullptr;
    }

    // A tree of a few nodes of every kind under the root; the test lets go
    // of some of them, which the tree then holds alone.
    void grow(int count) {
        _budget = 0;
        for (int i = 0; i < count; ++i) {
            Node* node = make(i == 0);
            place(node, pickTarget(node));
        }
        for (Node* node : std::vector<Node*>(_world.held())) {
            if (node != _world.root() && node->getParent() && chance(50)) {
                _world.drop(node);
            }
        }
    }

    // One change made from outside: a random step on a random node, whose
    // calls may make more.
    void change() {
        _budget = kBudget;
        if (chance(12)) {
            drawFrame();
            return;
        }
        Node* self = any();
        note([&] { return std::string("change on " + _world.label(self)); });
        caught([&] { step(self); });
    }

    // Takes the scene out of the director's run, as a scene change does.
    void exitScene() {
        _budget = kBudget;
        note([&] { return std::string("the scene exits"); });
        caught([&] {
            _world.scene()->onExitTransitionStarted();
            _world.scene()->onExit();
        });
    }

    const std::string& record() const { return _record; }
    int steps() const { return _steps; }

private:
    static constexpr int kBudget = 24;
    static constexpr int kMostNodes = 24;

    // A change from outside, whose callbacks may throw: the exception
    // reaches the caller, here.
    template <class Change> void caught(Change&& change) {
        try {
            change();
        } catch (const Thrown&) {
            note([] { return std::string("(caught)"); });
            _depth = 0;
            _world.setThrown();
        }
    }

    // A frame's draw pass over the scene, whose visits make changes as the
    // hooks of the pass may; what the changes let go of goes as the frame
    // ends.
    void drawFrame() {
        note([] { return std::string("draw a frame"); });
        {
            const lark::Node::DrawPass pass;
            _drawing = true;
            _world.scene()->render(lark::Director::getInstance()->getRenderer());
            _drawing = false;
        }
        lark::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    uint32_t pick(uint32_t count) { return _random() % count; }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    // Only a replay of one tree keeps its steps.
    template <class Line> void note(Line line) {
        if (_recording && _record.size() < 50000) {
            _record += std::string(static_cast<size_t>(_depth) * 2, ' ') + line() + "\n";
        }
    }

    void onCall(Node* node, Call call, bool first) {
        if (_budget <= 0 || _depth >= 5 || !chance(30)) {
            return;
        }
        --_budget;
        // Not from inside a frame's draw pass (see Node::DrawPass).
        if (_throws && !_drawing && chance(8)) {
            note([&] { return std::string(nameOf(call)) + " of " + _world.label(node) + " throws"; });
            throw Thrown{};
        }
        note([&] {
            return std::string(std::string(nameOf(call)) + (first ? " of " : " (after) of ") +
                               _world.label(node));
        });
        ++_depth;
        step(node);
        --_depth;
    }

    // A live node, the root included.
    Node* any() { return _world.live()[pick(static_cast<uint32_t>(_world.live().size()))]; }
    // A live node other than the root.
    Node* other() {
        if (_world.live().size() < 2) {
            return nullptr;
        }
        Node* node = any();
        return node == _world.root() ? nullptr : node;
    }

    // A node of a random kind; batch nodes are fewer (each makes GL
    // buffers, the most of a tree's time), and each tree starts with one.
    Node* make(bool batch = false) {
        const uint32_t kind = batch ? 0 : pick(24);
        Node* node = nullptr;
        if (kind < 2) {
            node = _world.batch();
        } else if (kind < 8) {
            node = _world.node("");
        } else if (kind < 13) {
            node = _world.protectedNode();
        } else if (kind < 20) {
            node = _world.sprite();
        } else if (kind < 22) {
            node = _world.clipping();
        } else {
            node = _world.nineSlice();
            hookPieces(static_cast<Scale9Sprite*>(node));
        }
        node->setTag(static_cast<int32_t>(pick(4)));
        node->setName(std::string(1, static_cast<char>('a' + pick(4))));
        return node;
    }

    // Whether `child` may go under `target`: no circle (a stencil's above
    // is its clipping node), and sprites alone under sprites and batch nodes.
    bool fits(const Node* child, const Node* target) const {
        for (const Node* above = target; above;
             above = above->getParent() ? above->getParent() : _world.clippingOf(above)) {
            if (above == child) {
                return false;
            }
        }
        const bool spritesOnly =
            dynamic_cast<const Sprite*>(target) || dynamic_cast<const SpriteBatchNode*>(target);
        return !spritesOnly || dynamic_cast<const Sprite*>(child);
    }

    Node* pickTarget(const Node* child) {
        for (int tries = 0; tries < 4; ++tries) {
            Node* target = any();
            if (fits(child, target)) {
                return target;
            }
        }
        return fits(child, _world.root()) ? _world.root() : nullptr;
    }

    // Adds `child` under `target` through one of its ways in.
    void place(Node* child, Node* target) {
        if (!target) {
            return;
        }
        const auto z = static_cast<int32_t>(pick(5)) - 2;
        auto* protectedTarget = dynamic_cast<ProtectedNode*>(target);
        if (protectedTarget && chance(40)) {
            note([&] {
                return std::string("add " + _world.label(child) + " to " + _world.label(target) +
                                   " as a protected child");
            });
            protectedTarget->addProtectedChild(child, z, static_cast<int32_t>(pick(4)));
            return;
        }
        note([&] { return std::string("add " + _world.label(child) + " to " + _world.label(target)); });
        switch (pick(4)) {
        case 0:
            target->addChild(child);
            break;
        case 1:
            target->addChild(child, z);
            break;
        case 2:
            target->addChild(child, z, static_cast<int32_t>(pick(4)));
            break;
        default:
            target->addChild(child, z, std::string(1, static_cast<char>('a' + pick(4))));
            break;
        }
    }

    // Removes `child` from `parent` through the list that holds it.
    void remove(Node* parent, Node* child) {
        const bool cleanup = chance(70);
        note([&] {
            return std::string("remove " + _world.label(child) + " from " + _world.label(parent) +
                               (cleanup ? "" : " keeping it"));
        });
        auto* protectedParent = dynamic_cast<ProtectedNode*>(parent);
        if (protectedParent && protectedParent->getProtectedChildren().contains(child)) {
            protectedParent->removeProtectedChild(child, cleanup);
        } else if (chance(50)) {
            parent->removeChild(child, cleanup);
        } else {
            child->removeFromParentAndCleanup(cleanup);
        }
    }

    // Takes `node` out of wherever it is, without its calls changing
    // anything more: it may then go anywhere (unless its way out is under
    // way, which ends where it is added).
    void take(Node* node) {
        if (!node->getParent()) {
            return;
        }
        const bool quiet = _world.quiet();
        _world.setQuiet(true);
        remove(node->getParent(), node);
        _world.setQuiet(quiet);
    }

    void step(Node* self) {
        const Hold holdSelf(self);
        ++_steps;
        Node* parent = self->getParent();
        switch (pick(17)) {
        case 0: { // a sibling
            if (!parent || !_world.isLive(parent)) {
                break;
            }
            std::vector<Node*> siblings;
            for (const lark::Vector<Node*>* list : World::listsOf(parent)) {
                for (Node* node : *list) {
                    if (node != self && _world.isLive(node)) {
                        siblings.push_back(node);
                    }
                }
            }
            if (!siblings.empty()) {
                Node* sibling = siblings[pick(static_cast<uint32_t>(siblings.size()))];
                const Hold hold(sibling);
                remove(parent, sibling);
            }
            break;
        }
        case 1: // the parent
            if (parent && parent != _world.root() && _world.isLive(parent) && parent->getParent()) {
                const Hold hold(parent);
                remove(parent->getParent(), parent);
            }
            break;
        case 2: // itself
            if (parent && self != _world.root()) {
                remove(parent, self);
            }
            break;
        case 3: // a stranger
            if (Node* stranger = other(); stranger && stranger->getParent()) {
                const Hold hold(stranger);
                remove(stranger->getParent(), stranger);
            }
            break;
        case 4: { // every child of a list
            Node* target = chance(40) ? self : chance(50) && parent && _world.isLive(parent) ? parent : any();
            const Hold hold(target);
            const bool cleanup = chance(70);
            auto* protectedTarget = dynamic_cast<ProtectedNode*>(target);
            if (protectedTarget && chance(40)) {
                note([&] { return std::string("remove every protected child of " + _world.label(target)); });
                protectedTarget->removeAllProtectedChildrenWithCleanup(cleanup);
            } else {
                note([&] { return std::string("remove every child of " + _world.label(target)); });
                target->removeAllChildrenWithCleanup(cleanup);
            }
            break;
        }
        case 5: // a new node
            if (_world.live().size() < kMostNodes) {
                Node* node = make();
                const Hold hold(node);
                place(node, pickTarget(node));
                if (chance(50)) {
                    _world.drop(node);
                }
            }
            break;
        case 6: { // a detached node, one that left perhaps just now
            std::vector<Node*> detached;
            for (Node* node : _world.live()) {
                if (!node->getParent() && node != _world.root() && !_world.clippingOf(node)) {
                    detached.push_back(node);
                }
            }
            if (!detached.empty()) {
                Node* node = detached[pick(static_cast<uint32_t>(detached.size()))];
                const Hold hold(node);
                place(node, pickTarget(node));
            }
            break;
        }
        case 7: // one taken from elsewhere
            if (Node* node = other(); node && !_world.clippingOf(node)) {
                const Hold hold(node);
                take(node);
                place(node, pickTarget(node));
            }
            break;
        case 8: // itself, moved
            if (self != _world.root() && !_world.clippingOf(self)) {
                take(self);
                place(self, pickTarget(self));
            }
            break;
        case 9: { // a new z order
            Node* node = other();
            if (!node || !node->getParent()) {
                break;
            }
            const auto z = static_cast<int32_t>(pick(5)) - 2;
            note([&] { return std::string("reorder " + _world.label(node)); });
            auto* protectedParent = dynamic_cast<ProtectedNode*>(node->getParent());
            if (protectedParent && protectedParent->getProtectedChildren().contains(node)) {
                protectedParent->reorderProtectedChild(node, z);
            } else if (chance(50)) {
                node->setLocalZOrder(z);
            } else {
                node->getParent()->reorderChild(node, z);
            }
            break;
        }
        case 10: { // sorted
            Node* target = chance(50) && parent && _world.isLive(parent) ? parent : any();
            note([&] { return std::string("sort " + _world.label(target)); });
            target->sortAllChildren();
            if (auto* protectedTarget = dynamic_cast<ProtectedNode*>(target)) {
                protectedTarget->sortAllProtectedChildren();
            }
            break;
        }
        case 11: { // by tag or name
            Node* target = chance(50) && parent && _world.isLive(parent) ? parent : any();
            const Hold hold(target);
            const bool cleanup = chance(70);
            note([&] { return std::string("remove by tag or name under " + _world.label(target)); });
            auto* protectedTarget = dynamic_cast<ProtectedNode*>(target);
            if (protectedTarget && chance(30)) {
                protectedTarget->removeProtectedChildByTag(static_cast<int32_t>(pick(4)), cleanup);
            } else if (chance(50)) {
                target->removeChildByTag(static_cast<int32_t>(pick(4)), cleanup);
            } else {
                target->removeChildByName(std::string(1, static_cast<char>('a' + pick(4))), cleanup);
            }
            break;
        }
        case 12: // the test's last reference to a node
            if (!_world.held().empty()) {
                Node* node = _world.held()[pick(static_cast<uint32_t>(_world.held().size()))];
                if (node != _world.root()) {
                    note([&] { return std::string("drop " + _world.label(node)); });
                    _world.drop(node);
                }
            }
            break;
        case 13: // what the node classes keep of their own
            ownNodes(self);
            break;
        case 14: // a search by name, whose callback changes the tree
            search(chance(50) ? self : any());
            break;
        case 15: // components, whose enter and exit change the tree
            components(chance(50) ? self : any());
            break;
        default: // the cascade of opacity reaches every child
            if (Node* node = other()) {
                node->setCascadeOpacityEnabled(true);
                node->setOpacity(static_cast<uint8_t>(pick(256)));
            }
            break;
        }
    }

    // A clipping node gets a new stencil (or none), a nine-slice sprite is
    // sliced again, or the scene loses every child, its camera too (the
    // root and the camera then come back).
    void ownNodes(Node* self) {
        Node* node = chance(50) ? self : any();
        if (auto* clip = dynamic_cast<ClippingNode*>(node)) {
            Node* stencil = chance(80) && _world.live().size() < kMostNodes ? _world.node("") : nullptr;
            note([&] {
                return std::string("give " + _world.label(clip) + " the stencil " + _world.label(stencil));
            });
            const Hold hold(clip);
            clip->setStencil(stencil);
            if (stencil && chance(50)) {
                _world.drop(stencil);
            }
        } else if (auto* nine = dynamic_cast<Scale9Sprite*>(node)) {
            const Hold hold(nine);
            if (chance(70)) {
                const auto inset = static_cast<float>(pick(2));
                note([&] { return std::string("slice " + _world.label(nine) + " again"); });
                nine->setCapInsets(lark::Rect(inset, inset, 1, 1));
            } else {
                note([&] { return std::string("switch the slicing of " + _world.label(nine)); });
                nine->setScale9Enabled(!nine->isScale9Enabled());
            }
            hookPieces(nine);
        } else {
            lark::Scene* scene = _world.scene();
            const bool cleanup = chance(70);
            note([&] { return std::string("remove every child of the scene"); });
            scene->removeAllChildrenWithCleanup(cleanup);
            for (Node* back : {_world.root(), static_cast<Node*>(_world.camera())}) {
                if (!back->getParent()) {
                    scene->addChild(back);
                }
            }
        }
    }

    void search(Node* target) {
        static const char* const paths[] = {"a", "[bc]", "//a", "//[cd]", "a/..", "b/c"};
        const char* path = paths[pick(6)];
        note([&] { return std::string("search ") + path + " under " + _world.label(target); });
        const Hold hold(target);
        target->enumerateChildren(path, [this](Node* match) {
            if (_budget <= 0 || _depth >= 5) {
                return true;
            }
            --_budget;
            note([&] { return std::string("found ") + _world.label(match); });
            if (_throws && !_drawing && chance(5)) {
                note([] { return std::string("the search's callback throws"); });
                throw Thrown{};
            }
            ++_depth;
            step(match);
            --_depth;
            return chance(10);
        });
    }

    // Adds a component to the node, or removes one or all of its own.
    void components(Node* node) {
        const Hold hold(node);
        const std::string name = "k" + std::to_string(pick(3));
        switch (pick(3)) {
        case 0:
            if (!node->getComponent(name) && _world.components().size() < 12) {
                note([&] { return "add the component " + name + " to " + _world.label(node); });
                // Held by a guard: its enter may throw.
                auto* component = new TrackedComponent(name);
                const lark::RetainGuard held(component);
                component->release();
                node->addComponent(component);
            }
            break;
        case 1:
            note([&] { return "remove the component " + name + " of " + _world.label(node); });
            node->removeComponent(name);
            break;
        default:
            note([&] { return "remove every component of " + _world.label(node); });
            node->removeAllComponents();
            break;
        }
    }

    // A nine-slice sprite's pieces are sprites of its own: their calls make
    // changes as the sprite's own calls do.
    static void hookPieces(Scale9Sprite* nine) {
        for (Node* piece : nine->getProtectedChildren()) {
            piece->setOnEnterCallback([nine] { pieceCalled(nine, Call::Enter); });
            piece->setOnExitCallback([nine] { pieceCalled(nine, Call::Exit); });
        }
    }
    static void pieceCalled(Scale9Sprite* nine, Call call) {
        if (g_world && !g_world->quiet() && g_world->anyCall) {
            g_world->anyCall(nine, call, true);
        }
    }

    World& _world;
    std::mt19937 _random;
    bool _recording;
    bool _throws;
    bool _drawing = false;
    std::string _record;
    int _budget = 0;
    int _depth = 0;
    int _steps = 0;
};

class TreeChangeRandomTest : public TreeChangeFixture {};

// Trees of a few nodes, protected nodes, batch nodes, sprites, clipping
// nodes and nine-slice sprites under a running scene, whose calls change the
// tree at random: the life-cycle calls, the searches' callbacks, the
// components' enter and exit, the visits of a frame's draw pass; and in
// every fourth tree some of those callbacks throw. After every change from
// outside (and the scene's own exit at the end) the tree is sound, and once
// taken down nothing is left. The seeds are LARK_SEEDS (tests/support/Seeds.h);
// playing one seed alone shows its steps.
TEST_F(TreeChangeRandomTest, RandomChangesFromTheTreesOwnCallsKeepItSound) {
    constexpr int kChanges = 16;
    const lark::test::Seeds seeds = lark::test::Seeds::toPlay(1, 2000);
    ASSERT_TRUE(seeds.error.empty()) << seeds.error;
    const bool recording = seeds.replaying && seeds.count == 1;
    int steps = 0;
    for (uint64_t seed = seeds.first; seed < seeds.end(); ++seed) {
        World world(_texture);
        std::string problem;
        std::string record;
        {
            Chaos chaos(world, static_cast<uint32_t>(seed), recording);
            chaos.grow(8);
            problem = world.check();
            for (int change = 0; change < kChanges && problem.empty(); ++change) {
                chaos.change();
                problem = world.check();
            }
            if (problem.empty()) {
                chaos.exitScene();
                problem = world.check();
            }
            steps += chaos.steps();
            // Each tree is its own; the rig they share keeps nothing of one
            // that another reads.
            record = recording ? "Its steps:\n" + chaos.record()
                               : "Replay it alone, with its steps: " + lark::test::Seeds::replay(seed) + "\n";
        }
        if (!problem.empty()) {
            ADD_FAILURE() << "seed " << seed << ": " << problem << "\n"
                          << record << "The trees then:\n"
                          << world.describe();
            return;
        }
        if (!world.end()) {
            std::string left;
            for (const Node* node : world.live()) {
                left += " " + world.label(node);
            }
            ADD_FAILURE() << "seed " << seed << ": " << world.live().size() << " nodes and "
                          << world.components().size() << " components left over:" << left << "\n"
                          << record;
            return;
        }
    }
    std::printf("%llu trees, %d steps from their calls\n", static_cast<unsigned long long>(seeds.count),
                steps);
}

} // namespace
