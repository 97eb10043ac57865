/*
 * Implements the scene-graph node: its place in a parent's child list ordered by z and arrival,
 * its geometry, and the cached transforms built from that geometry. It also runs the enter and
 * exit life cycle, registers with a scheduler, action manager and event dispatcher, owns
 * components, and passes colour and opacity down. Calls out to overridable methods and callbacks
 * can change or free the tree. So each walk holds the nodes it visits (HeldChildren, RetainGuard),
 * and each step checks _parent, _leaving or the life turn again after every call. LifeCall's turn
 * counter lets a later enter or exit overtake one under way, and Departures with takeOut let
 * children leave a list step by step, even when a call throws.
 */
#include "scene/Node.h"

#include "core/ComponentContainer.h"
#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/ScopeExit.h"
#include "core/ScriptEngine.h"
#include "core/ScriptEngineManager.h"
#include "core/StringUtils.h"
#include "core/Touch.h"
#include "core/Vec4.h"
#include "rendering/Camera.h"
#include "rendering/GLProgramState.h"
#include "scene/Action.h"
#include "scene/ActionManager.h"
#include "scene/ChildrenVisit.h"
#include "scene/NamePattern.h"
#include "scene/NodeArea.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace lark {

// Stamped on a child at each add and each reorder, then incremented. childOrderLess uses it to
// order children of equal z by when they were stamped.
int32_t Node::s_globalOrderOfArrival = 1;
// While this is above 0, a node let go of through letGo or Departures is autoreleased instead of
// released at once.
uint32_t Node::s_drawPasses = 0;

static_assert(alignof(Node) <= NodeArea::kSlotAlignment,
              "the node area's slots and heap blocks start on lines");

void Node::prepareArea() {
    NodeArea::prepareNodes();
}

// The throwing form turns NodeArea's null into std::bad_alloc; the nothrow form below hands the
// null back.
void* Node::operator new(std::size_t size) {
    if (void* pointer = NodeArea::allocateNode(size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void* Node::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NodeArea::allocateNode(size);
}

// Both forms return the block to NodeArea. The nothrow one is the delete the language calls when a
// constructor throws after a nothrow new.
void Node::operator delete(void* pointer, std::size_t) noexcept {
    NodeArea::freeNode(pointer);
}

void Node::operator delete(void* pointer, const std::nothrow_t&) noexcept {
    NodeArea::freeNode(pointer);
}

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Room reserved when the first child arrives into an empty list.
constexpr size_t kInitialChildRoom = 4;

// Takes the 2D part of a column-major matrix: the first two entries of the first two columns, and
// the x and y of the translation column.
AffineTransform affineOf(const Mat4& m) {
    return AffineTransform{m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]};
}

// Runs a life-cycle callback through a copy: the callback may set another
// one in its place, which would destroy the one running.
void runLifeCallback(const std::function<void()>& callback) {
    // The copy stays alive through the call, even if the stored callback is replaced meanwhile.
    const std::function<void()> running = callback;
    running();
}

// The children of a list as a walk over them begins, each held until the
// walk ends: the calls the walk makes may change the list and let go of
// what leaves it. Short lists stay on the stack.
class HeldChildren {
public:
    // Copies the pointers and retains each one, so every child stays alive until the destructor
    // releases it. Up to 16 pointers fit in the array on the stack; more take a heap array.
    explicit HeldChildren(const Vector<Node*>& list) : _count(list.size()) {
        if (_count > kOnStack) {
            // The heap array is taken before the copy, so _nodes points at room for all of them.
            _heap.reset(new Node*[_count]);
            _nodes = _heap.get();
        }
        std::copy(list.begin(), list.end(), _nodes);
        for (size_t i = 0; i < _count; ++i) {
            _nodes[i]->retain();
        }
    }
    ~HeldChildren() {
        for (size_t i = 0; i < _count; ++i) {
            _nodes[i]->release();
        }
    }
    HeldChildren(const HeldChildren&) = delete;
    HeldChildren& operator=(const HeldChildren&) = delete;
    Node* const* begin() const { return _nodes; }
    Node* const* end() const { return _nodes + _count; }

private:
    static constexpr size_t kOnStack = 16;
    size_t _count;
    Node* _onStack[kOnStack];
    Node** _nodes = _onStack;
    std::unique_ptr<Node*[]> _heap;
};

} // namespace

// A call of onEnter or onExit under way on a node, for its scope: the node
// keeps the turn at which the call began, and has the outer call's back as
// it ends. Nodes live on the main thread alone.
class Node::LifeCall {
public:
    // Saves the outer call's turn and stamps the node with its current _lifeTurn. A later turn
    // makes the stamp stale.
    explicit LifeCall(Node* node) : _node(node), _outer(node->_lifeCallTurn) {
        node->_lifeCallTurn = node->_lifeTurn;
    }
    // Restores the outer turn also when the call throws.
    ~LifeCall() { _node->_lifeCallTurn = _outer; }
    LifeCall(const LifeCall&) = delete;
    LifeCall& operator=(const LifeCall&) = delete;

    /// Turns the node entered or not, which overtakes the calls under way
    /// on it. The count never comes back to 0, which stands for no call.
    static void turn(Node* node, bool entered) {
        node->_entered = entered;
        // When the count wraps past its largest value it lands on 0, and is moved to 1.
        if (++node->_lifeTurn == 0) {
            node->_lifeTurn = 1;
        }
    }
    /// Whether a call of onEnter (onExit) that Node's step finds is one of
    /// its own, from outside the tree's calls, rather than the call that
    /// enterNode (exitNode) began: no call is under way on the node, or the
    /// one under way is current and went the other way.
    static bool isOwn(const Node* node, bool entering) {
        // Example: a direct call of onEnter on an idle node finds _lifeCallTurn at 0, so the call
        // is its own. The onEnter that enterNode starts finds the current turn with _entered
        // already true, so that call is not.
        return node->_lifeCallTurn == 0 ||
               (node->_lifeCallTurn == node->_lifeTurn && node->_entered != entering);
    }

private:
    Node* _node;
    uint16_t _outer;
};

// The children that a removal of every child took out of a list, with the
// list's references, for its scope. Each is marked still to leave; should a
// call throw, those whose turn has not come go back to the list, in order,
// as the scope ends. Then all are let go (letGo), and a list left empty
// takes the room back.
class Node::Departures {
public:
    // Moves every pointer out of the list, leaving it empty. It marks the children still parented
    // here with the list they leave, so lookups and detachChild can tell them apart.
    Departures(Node* parent, Vector<Node*>& list)
        : _parent(parent), _list(list), _children(std::move(list)),
          _mark(&list == &parent->_children ? Leaving::WithTheChildren : Leaving::WithTheOtherList) {
        for (Node* child : _children) {
            if (child->_parent == parent) {
                child->_leaving = _mark;
            }
        }
    }
    ~Departures() {
        // back counts the children put back, which return to the front in their old order. If
        // taking out the first of A, B and C throws, B and C return at positions 0 and 1, ahead of
        // anything added meanwhile.
        size_t back = 0;
        for (Node* child : _children) {
            if (stillToLeave(child)) {
                child->_leaving = Leaving::No;
                _list.insert(back++, child);
            }
        }
        // During a draw pass each child is retained and autoreleased, so the clear below does not
        // free it before the pass ends.
        if (s_drawPasses > 0) {
            for (Node* child : _children) {
                child->retain();
                child->autorelease();
            }
        }
        // The clear drops the references the list held.
        _children.clear();
        if (_list.empty()) {
            _list = std::move(_children);
        }
    }
    Departures(const Departures&) = delete;
    Departures& operator=(const Departures&) = delete;

    bool stillToLeave(const Node* child) const {
        // A child added elsewhere has another parent, and one taken out through detachChild has
        // lost its mark.
        return child->_parent == _parent && child->_leaving == _mark;
    }
    const Vector<Node*>& children() const { return _children; }

private:
    Node* _parent;
    Vector<Node*>& _list;
    Vector<Node*> _children;
    Leaving _mark;
};

// A search by a path of names: one regular expression a segment, compiled
// once; the lists walked as they were when the search got there.
class Node::NameSearch {
public:
    // Splits the path at each '/' and compiles one NamePattern per segment. "a//b" has an empty
    // middle segment, which matches only an empty name.
    NameSearch(const std::string& path, const std::function<bool(Node*)>& callback) : _callback(callback) {
        size_t begin = 0;
        while (true) {
            const size_t slash = path.find('/', begin);
            const std::string segment =
                path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
            std::string why;
            _segments.emplace_back();
            if (!_segments.back().compile(segment, &why)) {
                // The path matches no name.
                log("Node::enumerateChildren: \"%s\" (%zu bytes) is refused: %s",
                    shownInLog(segment.substr(0, kSegmentShown)).c_str(), segment.size(), why.c_str());
                // With no segments, children and subtree return false at once.
                _segments.clear();
                return;
            }
            if (slash == std::string::npos) {
                return;
            }
            begin = slash + 1;
        }
    }

    /// The matches of the path among the children of `node`, from the
    /// segment at `depth`; true once the callback answered true.
    bool children(const Node* node, size_t depth = 0) const {
        if (_segments.empty() || node->_children.empty()) {
            return false;
        }
        // The node is held because the callback may let go of it. RetainGuard takes a non-const
        // pointer, hence the cast.
        const RetainGuard hold(const_cast<Node*>(node));
        const HeldChildren children(node->_children);
        for (Node* child : children) {
            // The snapshot may hold children that have since left or are marked to leave; they are
            // skipped.
            if (!isChildOf(child, node) || !_segments[depth].matches(child->_name)) {
                continue;
            }
            // Each segment but the last descends to the next one, and the last hands the node to
            // the callback. For example, "a/b" calls back with each child named "b" of each child
            // named "a". A true from anywhere below ends the whole search.
            if (depth + 1 < _segments.size() ? this->children(child, depth + 1) : _callback(child)) {
                return true;
            }
        }
        return false;
    }

    /// The matches of the path below `node` and below each of its
    /// descendants.
    bool subtree(const Node* node) const {
        // The path is tried from this node first, then from each descendant, depth-first in list
        // order. The first true ends the search.
        if (children(node)) {
            return true;
        }
        if (_segments.empty() || node->_children.empty()) {
            return false;
        }
        const RetainGuard hold(const_cast<Node*>(node));
        const HeldChildren children(node->_children);
        for (Node* child : children) {
            if (isChildOf(child, node) && subtree(child)) {
                return true;
            }
        }
        return false;
    }

private:
    static bool isChildOf(const Node* child, const Node* node) {
        return child->_parent == node && child->_leaving == Leaving::No;
    }

    // The bytes of a refused segment a log line shows.
    static constexpr size_t kSegmentShown = 64;

    // A reference to the caller's callback; a NameSearch lives only within the enumerateChildren
    // call that makes it.
    const std::function<bool(Node*)>& _callback;
    std::vector<NamePattern> _segments;
};

// Construction and destruction.

Node::Node() {
    // Takes the director's scheduler, action manager and event dispatcher, retaining each. The
    // script type is 0 when there is no script engine.
    _director = Director::getInstance();
    _scheduler = _director->getScheduler();
    safeRetain(_scheduler);
    // The scheduler's registration count at birth. If the count has not moved when the node dies,
    // the destructor skips unscheduleAllForTarget.
    _unscheduledAt = _scheduler ? _scheduler->registrations() : 0;
    _actionManager = _director->getActionManager();
    safeRetain(_actionManager);
    _eventDispatcher = _director->getEventDispatcher();
    safeRetain(_eventDispatcher);
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getScriptType() : 0;
}

// The destructor runs in this order: the script handler, the user object and program state, the
// children's parent pointers, the components, the action manager, then the scheduler and the
// dispatcher.
Node::~Node() {
    if (_updateScriptHandler) {
        if (ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
            engine->removeScriptHandler(_updateScriptHandler);
        }
    }
    safeRelease(_userObject);
    safeRelease(_glProgramState);
    // Each child's parent pointer is cleared so that none points at this node once it is gone.
    for (Node* child : _children) {
        child->_parent = nullptr;
    }
    if (_componentContainer) {
        // The components' exits may hold the node, their owner. A destructor
        // lets no exception out: an exit that throws is logged and dropped,
        // and the components whose exit has not run still exit. An exit
        // that gives the node a component (itself again, or another) is
        // refused: each round exits one component at least, and none
        // comes back.
        _destroying = true;
        countOneWhileDestroyed();
        // The loop repeats removeAllComponents until one call returns normally.
        for (bool done = false; !done;) {
            try {
                removeAllComponents();
                done = true;
            } catch (...) {
                log("Node: a component's exit threw as its node was destroyed; the exception is dropped");
            }
        }
        delete _componentContainer;
        _componentContainer = nullptr;
    }
    safeRelease(_actionManager);
    // Also skipped when cleanup ran last and nothing was registered since, because cleanup stores
    // the count too.
    if (_scheduler && _scheduler->registrations() != _unscheduledAt) {
        // A target unschedules everything before it dies, also when it dies
        // in one of its own timers (the scheduler holds a running timer).
        _scheduler->unscheduleAllForTarget(this);
    }
    safeRelease(_scheduler);
    if (_eventDispatcher) {
        _eventDispatcher->removeListenersForNode(this, false);
    }
    safeRelease(_eventDispatcher);
    // The children go with the list.
}

std::string Node::description() const {
    return formatString("<Node | Tag = %d", _tag);
}

// Z orders.

void Node::setLocalZOrder(int32_t localZOrder) {
    // An unchanged z does nothing, not even a dirty mark.
    if (_localZOrder == localZOrder) {
        return;
    }
    _localZOrder = localZOrder;
    SceneChanges::note();
    Node* const parent = _parent;
    // With no parent there is no list to reorder, only the listener priority to mark.
    if (!parent) {
        _eventDispatcher->markNodePriorityDirty(this);
        return;
    }
    // The parent's reorderChild is overridable: it may take either of them
    // away. Both are held through it; the node's listeners are sorted again
    // wherever it stands then.
    const RetainGuard self(this);
    const RetainGuard hold(parent);
    // The base reorderChild only stamps the child. sortAllChildren does the sorting at the next
    // visit.
    parent->reorderChild(this, localZOrder);
    _eventDispatcher->markNodePriorityDirty(this);
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (_globalZOrder != globalZOrder) {
        _globalZOrder = globalZOrder;
        SceneChanges::note();
        _eventDispatcher->markNodePriorityDirty(this);
    }
}

// Geometry.

void Node::setScaleX(float scaleX) {
    if (_scaleX == scaleX) {
        return;
    }
    _scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    if (_scaleY == scaleY) {
        return;
    }
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
    if (_scaleZ == scaleZ) {
        return;
    }
    _scaleZ = scaleZ;
    markTransformDirty();
}

void Node::setScale(float scale) {
    // Skips only when all three scales already equal the value.
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) {
        return;
    }
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) {
        return;
    }
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

// Both pointers must be non-null.
void Node::getPosition(float* x, float* y) const {
    *x = _position.x;
    *y = _position.y;
}

void Node::setNormalizedPosition(const Vec2& position) {
    if (_normalizedPosition.equals(position)) {
        return;
    }
    // Example: (0.5, 0.5) under a parent of 200 by 100 becomes the position (100, 50) in
    // applyParentFlags at the next visit.
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& position) {
    // Both setters are overridable: the first may let go of the node.
    const RetainGuard self(this);
    // z is set first, then x and y; MoveBy and MoveTo set positions through this method.
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setPositionZ(float positionZ) {
    if (_positionZ == positionZ) {
        return;
    }
    _positionZ = positionZ;
    markTransformDirty();
}

void Node::setSkewX(float skewX) {
    if (_skewX == skewX) {
        return;
    }
    _skewX = skewX;
    markTransformDirty();
}

void Node::setSkewY(float skewY) {
    if (_skewY == skewY) {
        return;
    }
    _skewY = skewY;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchorPoint) {
    if (anchorPoint.equals(_anchorPoint)) {
        return;
    }
    _anchorPoint = anchorPoint;
    // Example: content of 100 by 40 with anchor (0.5, 0.5) gives (50, 20) in points.
    _anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& contentSize) {
    if (contentSize.equals(_contentSize)) {
        return;
    }
    _contentSize = contentSize;
    _anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    // This flag goes down the next visit as FLAGS_CONTENT_SIZE_DIRTY, so children using normalized
    // positions recompute them.
    _contentSizeDirty = true;
    markTransformDirty();
}

void Node::setVisible(bool visible) {
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    SceneChanges::note();
    // Only showing marks the transform. visit returns before applyParentFlags while the node is
    // hidden, so parent changes made meanwhile are picked up at the first visit after it shows.
    if (_visible) {
        markTransformDirty();
    }
}

void Node::setRotation(float rotation) {
    // Compares only the x part of the z rotation and then sets both parts, which undoes a skewing
    // rotation.
    if (_rotationZ_X == rotation) {
        return;
    }
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation) {
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) {
        return;
    }
    markTransformDirty();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_X = _rotationZ_Y = rotation.z;
    updateRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat) {
    _rotationQuat = quat;
    // True when any of x, y and z is non-zero.
    _rotationQuatTurns = quat.x != 0.0f || quat.y != 0.0f || quat.z != 0.0f;
    // The Euler angles are derived back so that the getters agree with the quaternion.
    updateRotation3D();
    markTransformDirty();
}

void Node::setRotationSkewX(float rotationX) {
    if (_rotationZ_X == rotationX) {
        return;
    }
    _rotationZ_X = rotationX;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float rotationY) {
    if (_rotationZ_Y == rotationY) {
        return;
    }
    _rotationZ_Y = rotationY;
    markTransformDirty();
    updateRotationQuat();
}

// Builds the quaternion from the three angles in degrees, each halved, with z negated. When the
// two z angles differ, z is left out here and applied as a skew in getNodeToParentTransform. For
// example, setRotation(90) gives halfRadZ of -π/4 and the quaternion (0, 0, -0.707, 0.707).
void Node::updateRotationQuat() {
    float halfRadX = _rotationX * kDegreesToRadians / 2.0f;
    float halfRadY = _rotationY * kDegreesToRadians / 2.0f;
    float halfRadZ = _rotationZ_X == _rotationZ_Y ? -_rotationZ_X * kDegreesToRadians / 2.0f : 0.0f;
    float sx = std::sin(halfRadX), cx = std::cos(halfRadX);
    float sy = std::sin(halfRadY), cy = std::cos(halfRadY);
    float sz = std::sin(halfRadZ), cz = std::cos(halfRadZ);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = cx * sy * cz + sx * cy * sz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = cx * cy * cz + sx * sy * sz;
    _rotationQuatTurns = _rotationQuat.x != 0.0f || _rotationQuat.y != 0.0f || _rotationQuat.z != 0.0f;
}

void Node::updateRotation3D() {
    float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadiansToDegrees;
    _rotationY = std::asin(2.0f * (y * w - x * z)) * kRadiansToDegrees;
    _rotationZ_X = -std::atan(2.0f * (x * y + z * w) / (1.0f - 2.0f * (y * y + z * z))) * kRadiansToDegrees;
    // Both z angles come out equal, so a quaternion never sets a skewing rotation.
    _rotationZ_Y = _rotationZ_X;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == _ignoreAnchorPointForPosition) {
        return;
    }
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

// Children.

bool Node::childOrderLess(const Node* a, const Node* b) {
    // Compares z first, then arrival. Two children at z 0 keep the order in which they were last
    // added or reordered.
    int32_t za = a->getLocalZOrder();
    int32_t zb = b->getLocalZOrder();
    return za < zb || (za == zb && a->_orderOfArrival < b->_orderOfArrival);
}

void Node::addChild(Node* child) {
    if (!child) {
        log("Node::addChild: no child given");
        return;
    }
    // Keeps the child's own z and name.
    addChild(child, child->getLocalZOrder(), child->_name);
}

void Node::addChild(Node* child, int32_t localZOrder) {
    if (!child) {
        log("Node::addChild: no child given");
        return;
    }
    addChild(child, localZOrder, child->_name);
}

void Node::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    // One of tag and name is set by its setter; the other stays as the child had it.
    addChildInternal(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    addChildInternal(child, localZOrder, INVALID_TAG, name, false);
}

bool Node::wouldEncloseItself(const Node* child, const char* who) const {
    // Walks from this node up through its ancestors. Adding a child that is this node or one of
    // its ancestors would make a cycle.
    for (const Node* node = this; node; node = node->_parent) {
        if (node == child) {
            log("%s: a node cannot be added below itself", who);
            return true;
        }
    }
    return false;
}

void Node::addChildInternal(Node* child, int32_t localZOrder, int32_t tag, const std::string& name,
                            bool setTag) {
    if (!child) {
        log("Node::addChild: no child given");
        return;
    }
    if (wouldEncloseItself(child, "Node::addChild")) {
        return;
    }
    if (_children.empty()) {
        _children.reserve(kInitialChildRoom);
    }
    _transformUpdated = true;
    _reorderChildDirty = true;
    SceneChanges::note();
    // The tag, the name and the parent are set through the child's own
    // setters, which a subclass may override: they may move the child, take
    // it away or throw. The tag or name comes before the child is listed;
    // listing and naming its parent are one step, the setter told after.
    const RetainGuard self(this);
    const RetainGuard held(child);
    // The parent before the setters run, so a setter that moves the child can be detected.
    Node* const before = child->_parent;
    // The z is set directly; reorderChild is not called because the child is not listed yet.
    child->_localZOrder = localZOrder;
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    // The setters may also have moved this node below the child.
    if (child->_parent != before || wouldEncloseItself(child, "Node::addChild")) {
        return;
    }
    beforeAddingChild(child);
    _children.pushBack(child);
    // Node's own setParent runs together with the listing, so list and parent agree before any
    // override runs. The override is told afterwards.
    child->Node::setParent(this);
    child->_orderOfArrival = s_globalOrderOfArrival++;
    child->setParent(this);
    // An overriding setParent may have taken the child away, in which case it is not entered here.
    if (child->_parent != this) {
        return;
    }
    finishAddingChild(child);
}

// Brings the child's entered state in line with this node's. A new child of an entered node
// enters, and finishes its transition if this node's transition has finished. An entered child
// added to a node that is not entered exits. Colour and opacity cascade last.
void Node::finishAddingChild(Node* child) {
    const auto cascade = [this] {
        if (!_cascadeColorEnabled && !_cascadeOpacityEnabled) {
            return;
        }
        // The cascade calls out to the subclasses' colour steps.
        const RetainGuard self(this);
        if (_cascadeColorEnabled) {
            updateCascadeColor();
        }
        if (_cascadeOpacityEnabled) {
            updateCascadeOpacity();
        }
    };
    if (child->_entered == _entered) {
        cascade();
        return;
    }
    // The calls may let go of either of them, and move either: both are
    // held, and each step looks again.
    const RetainGuard self(this);
    const RetainGuard held(child);
    if (_entered) {
        enterNode(child);
        // Each condition is checked again, since onEnter may have changed any of them.
        if (_entered && _isTransitionFinished && child->_entered && child->_parent == this) {
            child->onEnterTransitionFinished();
        }
    } else {
        child->onExitTransitionStarted();
        if (!_entered && child->_entered && child->_parent == this) {
            exitNode(child);
        }
    }
    cascade();
}

// Returns the first child in list order with the tag; the list is sorted only during visits.
Node* Node::getChildByTag(int32_t tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // The cached hash is compared first; the string comparison then rules out collisions.
    size_t hash = std::hash<std::string>()(name);
    for (Node* child : _children) {
        if (child->_hashOfName == hash && child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& path, const std::function<bool(Node*)>& callback) const {
    if (!callback) {
        return;
    }
    std::string pattern = path;
    bool recursive = false;
    // Example: "//enemy" searches the whole subtree for nodes named "enemy". "item/.." passes the
    // callback each child named "item" of a child whose name is one or more letters and digits.
    if (pattern.size() >= 3) {
        if (pattern[0] == '/' && pattern[1] == '/') {
            recursive = true;
            pattern = pattern.substr(2);
        }
        if (pattern.size() >= 4 && pattern.compare(pattern.size() - 3, 3, "/..") == 0) {
            pattern = "[[:alnum:]]+/" + pattern.substr(0, pattern.size() - 3);
        }
    }
    // Each segment is compiled once here and reused for every node the search visits.
    const NameSearch search(pattern, callback);
    if (recursive) {
        search.subtree(this);
    } else {
        search.children(this);
    }
}

// Node's own parent step. Marking the transform dirty makes the next visit rebuild it under the
// new parent.
void Node::setParent(Node* parent) {
    _parent = parent;
    markTransformDirty();
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    // The parent's removeChild is overridable: held through it.
    if (Node* parent = _parent) {
        const RetainGuard hold(parent);
        parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (detachChild(_children, child, cleanup)) {
        SceneChanges::note();
    }
}

bool Node::detachChild(Vector<Node*>& list, Node* child, bool cleanup) {
    // Returns true when the child was taken out or dropped from the list. It returns false when
    // the child is null, or is neither listed nor marked to leave this list.
    if (!child) {
        return false;
    }
    const ptrdiff_t index = list.empty() ? -1 : list.getIndex(child);
    if (index == -1) {
        // Still to leave in a removal of every child of the list: that
        // removal holds it, and passes it over once it has left.
        const Leaving mark = &list == &_children ? Leaving::WithTheChildren : Leaving::WithTheOtherList;
        // An unlisted child may still be waiting in a removal of every child, which moved the list
        // out. Such a child is taken out now, ahead of its turn, and that removal skips it
        // afterwards.
        if (child->_parent != this || child->_leaving != mark) {
            return false;
        }
        const RetainGuard self(this);
        const RetainGuard held(child);
        takeOut(child, cleanup);
        return true;
    }
    // The calls may let go of this node: it is held. The child leaves the
    // list at once, its reference with it, and is let go when done with.
    const RetainGuard self(this);
    // The retain keeps the child alive past the erase, which drops the list's reference; letGo at
    // scope end balances it.
    child->retain();
    list.erase(static_cast<size_t>(index));
    const ScopeExit release([child] { letGo(child); });
    // A listed child whose parent is already another node is only dropped from the list.
    if (child->_parent == this) {
        takeOut(child, cleanup);
    }
    return true;
}

// The steps run in order: exit transition, exit, cleanup, then the overridable setParent(nullptr).
// Each step first checks again, because any call may add the child elsewhere (changing its parent)
// or take it out another way (changing its mark).
void Node::takeOut(Node* child, bool cleanup) {
    child->_leaving = Leaving::Now;
    const auto stillLeaving = [child, this] {
        return child->_leaving == Leaving::Now && child->_parent == this;
    };
    // A call that adds the child somewhere has ended its way out; one that
    // throws leaves it out of the list with its parent cleared, by Node's
    // own step: a guard's end calls out to nothing.
    const ScopeExit settle([child, stillLeaving] {
        // After a normal run the last step has already cleared the parent, so this acts only after
        // a throw.
        if (stillLeaving()) {
            child->Node::setParent(nullptr);
        }
        // The mark is cleared unless something else replaced it meanwhile.
        if (child->_leaving == Leaving::Now) {
            child->_leaving = Leaving::No;
        }
    });
    if (child->_entered) {
        child->onExitTransitionStarted();
    }
    if (stillLeaving() && child->_entered) {
        exitNode(child);
    }
    if (stillLeaving() && cleanup) {
        child->cleanup();
    }
    // The last step, through the child's overridable setter.
    if (stillLeaving()) {
        child->setParent(nullptr);
    }
}

bool Node::detachAllChildren(Vector<Node*>& list, bool cleanup) {
    // An empty list changes nothing, so the caller notes no change.
    if (list.empty()) {
        return false;
    }
    const RetainGuard self(this);
    // Whatever the calls below look up or add, the list shows no child that
    // has left or is still to leave.
    const Departures departures(this, list);
    for (Node* child : departures.children()) {
        // A child taken out meanwhile by detachChild, or added elsewhere, is skipped.
        if (departures.stillToLeave(child)) {
            takeOut(child, cleanup);
        }
    }
    return true;
}

void Node::letGo(Node* node) {
    // During a draw pass the node may outlive the current pass instead of being freed at this
    // release.
    if (s_drawPasses > 0) {
        node->autorelease();
    } else {
        node->release();
    }
}

void Node::removeChildByTag(int32_t tag, bool cleanup) {
    // Only the first child with the tag is removed.
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    if (detachAllChildren(_children, cleanup)) {
        SceneChanges::note();
    }
}

void Node::reorderChild(Node* child, int32_t localZOrder) {
    if (!child) {
        return;
    }
    _reorderChildDirty = true;
    SceneChanges::note();
    // A fresh stamp puts the child after the others of its new z. With children A and B at z 0,
    // reorderChild(A, 0) sorts them to B, A.
    child->_orderOfArrival = s_globalOrderOfArrival++;
    child->_localZOrder = localZOrder;
}

void Node::sortAllChildren() {
    if (_reorderChildDirty) {
        // Sorts only when an add or a reorder marked the list.
        std::stable_sort(_children.begin(), _children.end(), childOrderLess);
        _reorderChildDirty = false;
    }
}

void Node::setName(const std::string& name) {
    _name = name;
    // The hash is cached for getChildByName.
    _hashOfName = std::hash<std::string>()(name);
}

void Node::setUserObject(Ref* userObject) {
    // Retaining first keeps an object set a second time from being freed by its own release.
    safeRetain(userObject);
    safeRelease(_userObject);
    _userObject = userObject;
}

void Node::setGLProgramState(GLProgramState* state) {
    if (state == _glProgramState) {
        return;
    }
    safeRelease(_glProgramState);
    _glProgramState = state;
    safeRetain(_glProgramState);
    SceneChanges::note();
}

void Node::setGLProgram(GLProgram* program) {
    if (_glProgramState && _glProgramState->getGLProgram() == program) {
        return;
    }
    safeRelease(_glProgramState);
    _glProgramState = GLProgramState::getOrCreateForProgram(program);
    safeRetain(_glProgramState);
}

GLProgram* Node::getGLProgram() const {
    return _glProgramState ? _glProgramState->getGLProgram() : nullptr;
}

// Life cycle.

void Node::enterNode(Node* node) {
    // The turn comes before the call, so _entered is already true inside onEnter, and the LifeCall
    // marks the call as the tree's rather than the node's own.
    LifeCall::turn(node, true);
    const LifeCall call(node);
    node->onEnter();
}

void Node::exitNode(Node* node) {
    LifeCall::turn(node, false);
    const LifeCall call(node);
    node->onExit();
}

void Node::onEnter() {
    // A call from outside the tree's own turns the node itself.
    std::optional<LifeCall> own;
    // A direct call, not made through enterNode, turns the node itself when needed and opens its
    // own LifeCall.
    if (LifeCall::isOwn(this, true)) {
        if (!_entered) {
            LifeCall::turn(this, true);
        }
        own.emplace(this);
    }
    // Each step looks whether the node has been taken out again meanwhile
    // (it has exited then).
    const uint16_t turn = _lifeCallTurn;
    // An exit or enter that turns the node meanwhile moves _lifeTurn past this stamp, and this
    // call stops at its next check.
    const auto overtaken = [this, turn] { return _lifeTurn != turn; };
    if (overtaken()) {
        return;
    }
    if (_onEnterCallback) {
        runLifeCallback(_onEnterCallback);
    }
    // With script type 2 the script call can consume the step, ending onEnter before the children
    // enter. With type 1 the event goes out after everything else.
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnEnter)) {
        return;
    }
    if (overtaken()) {
        return;
    }
    _isTransitionFinished = false;
    callChildren(_children, ChildCall::Enter);
    if (overtaken()) {
        return;
    }
    // resume is overridable: a subclass's may take the node out again.
    resume();
    if (overtaken()) {
        return;
    }
    // _running is set last, after the children have entered and the node has resumed.
    _running = true;
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEvent(this, kNodeOnEnter);
    }
}

// No turn is checked here: the transition steps change no entered state.
void Node::onEnterTransitionFinished() {
    if (_onEnterTransitionFinishedCallback) {
        runLifeCallback(_onEnterTransitionFinishedCallback);
    }
    if (_scriptType == 2 &&
        ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnEnterTransitionDidFinish)) {
        return;
    }
    _isTransitionFinished = true;
    callChildren(_children, ChildCall::EnterTransitionFinished);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEvent(this, kNodeOnEnterTransitionDidFinish);
    }
}

void Node::onExitTransitionStarted() {
    if (_onExitTransitionStartedCallback) {
        runLifeCallback(_onExitTransitionStartedCallback);
    }
    if (_scriptType == 2 &&
        ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnExitTransitionDidStart)) {
        return;
    }
    callChildren(_children, ChildCall::ExitTransitionStarted);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEvent(this, kNodeOnExitTransitionDidStart);
    }
}

// Mirrors onEnter in reverse order: the node pauses and _running clears before its children exit.
void Node::onExit() {
    std::optional<LifeCall> own;
    if (LifeCall::isOwn(this, false)) {
        if (_entered) {
            LifeCall::turn(this, false);
        }
        own.emplace(this);
    }
    // Each step looks whether the node has been put back under an entered
    // node meanwhile (it has entered again then, and keeps running).
    const uint16_t turn = _lifeCallTurn;
    const auto overtaken = [this, turn] { return _lifeTurn != turn; };
    if (overtaken()) {
        return;
    }
    if (_onExitCallback) {
        runLifeCallback(_onExitCallback);
    }
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventOrConsumeScriptCall(this, kNodeOnExit)) {
        return;
    }
    if (overtaken()) {
        return;
    }
    // pause is overridable: a subclass's may put the node back.
    pause();
    if (overtaken()) {
        return;
    }
    _running = false;
    callChildren(_children, ChildCall::Exit);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEvent(this, kNodeOnExit);
    }
}

void Node::cleanup() {
    // Stops actions, unschedules everything, and stores the registration count so the destructor
    // can skip a second unscheduling. Then it cleans the children.
    stopAllActions();
    _scheduler->unscheduleAllForTarget(this);
    _unscheduledAt = _scheduler->registrations();
    if (_scriptType != 0) {
        ScriptEngineManager::sendNodeEvent(this, kNodeOnCleanup);
    }
    callChildren(_children, ChildCall::Cleanup);
}

void Node::callEachChild(const Vector<Node*>& list, ChildCall call) {
    // The walk runs over a held snapshot, and children that left or are marked to leave are
    // skipped.
    const HeldChildren children(list);
    for (Node* child : children) {
        if (child->_parent != this || child->_leaving != Leaving::No) {
            continue;
        }
        switch (call) {
        case ChildCall::Enter:
            // Enter stops as soon as this node has exited meanwhile, and Exit as soon as it has
            // entered again. The rest of the children then follow the later turn.
            if (!_entered) {
                return;
            }
            // A child already entered is not entered twice.
            if (!child->_entered) {
                enterNode(child);
            }
            break;
        case ChildCall::EnterTransitionFinished:
            child->onEnterTransitionFinished();
            break;
        case ChildCall::ExitTransitionStarted:
            child->onExitTransitionStarted();
            break;
        case ChildCall::Exit:
            if (_entered) {
                return;
            }
            if (child->_entered) {
                exitNode(child);
            }
            break;
        case ChildCall::Cleanup:
            child->cleanup();
            break;
        }
    }
}

void Node::exitOwned(Node* owned) {
    // Takes a node that is not among the children out of the entered state. The exit transition
    // runs first, then the exit, but the exit only if the node is still entered and still has no
    // parent.
    if (!owned || !owned->_entered) {
        return;
    }
    const RetainGuard self(this);
    const RetainGuard held(owned);
    owned->onExitTransitionStarted();
    // A call that added it somewhere meanwhile leaves it in that place's hands.
    if (owned->_entered && !owned->_parent) {
        exitNode(owned);
    }
}

void Node::callOwned(Node* owned, ChildCall call) {
    if (!owned) {
        return;
    }
    const RetainGuard self(this);
    const RetainGuard held(owned);
    switch (call) {
    case ChildCall::Enter:
        // Enters the owned node only when this node is entered and the owned node is not.
        if (_entered && !owned->_entered) {
            enterNode(owned);
        }
        break;
    case ChildCall::EnterTransitionFinished:
        owned->onEnterTransitionFinished();
        break;
    case ChildCall::ExitTransitionStarted:
        owned->onExitTransitionStarted();
        break;
    case ChildCall::Exit:
        // An exit of this node that an enter has overtaken (it came back
        // meanwhile) passes nothing on.
        if (owned->_entered && !_entered) {
            exitNode(owned);
        }
        break;
    case ChildCall::Cleanup:
        owned->cleanup();
        break;
    }
}

// Drawing.

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::draw() {
    // Draws with the node's current model-view, marked as a dirty transform.
    draw(_director->getRenderer(), getModelViewTransform(), FLAGS_TRANSFORM_DIRTY);
}

uint32_t Node::applyParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    // The position is recomputed when the parent's content size changed or the normalized position
    // was set. For example, (0.25, 1) under a parent of 400 by 300 gives (100, 300).
    if (_usingNormalizedPosition && _parent &&
        ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        const Size& parentSize = _parent->getContentSize();
        _position.x = _normalizedPosition.x * parentSize.width;
        _position.y = _normalizedPosition.y * parentSize.height;
        markTransformDirty();
        _normalizedPositionDirty = false;
    }
    // The flags returned are the parent's plus this node's own, so children rebuild whenever any
    // ancestor's transform changed.
    uint32_t flags = parentFlags;
    if (_transformUpdated) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (_contentSizeDirty) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    if (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) {
        // A dirty node rebuilds its model-view from the parent's matrix and its own. Otherwise a
        // pending model-view is filled from the six saved entries.
        Mat4::multiplyPlanar(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
        _modelViewPending = false;
    } else if (_modelViewPending) {
        buildModelViewFromPlain();
    }
    // Both flags are spent here, at each visit.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

void Node::buildModelViewFromPlain() const {
    // Writes a matrix that only scales and translates: the diagonal and the translation column
    // come from _plainModelView, every other entry is 0, and m[15] is 1.
    float* m = _modelViewTransform.m;
    m[0] = _plainModelView.m0;
    m[5] = _plainModelView.m5;
    m[10] = _plainModelView.m10;
    m[12] = _plainModelView.m12;
    m[13] = _plainModelView.m13;
    m[14] = _plainModelView.m14;
    m[1] = m[2] = m[3] = m[4] = m[6] = m[7] = m[8] = m[9] = m[11] = 0.0f;
    m[15] = 1.0f;
    _modelViewPending = false;
}

bool Node::isVisibleToVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    // With no visiting camera every node is seen. Otherwise the camera's flag must share a bit
    // with the node's mask.
    return !camera || (camera->getCameraFlag() & _cameraMask) != 0;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden node skips itself and all of its children.
    if (!_visible) {
        return;
    }
    uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    // The model-view top is this node's matrix while it and its children
    // are visited: lent, not copied.
    const Mat4* previousTop = _director->lendModelViewMatrix(&_modelViewTransform);
    const bool visibleByCamera = isVisibleToVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        // draw runs inside the children's visit, passed as a callback. The camera test gates only
        // this node's own draw.
        ChildrenVisit::around(_children, renderer, _modelViewTransform, flags, [&] {
            if (visibleByCamera) {
                draw(renderer, _modelViewTransform, flags);
            }
        });
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    _director->returnModelViewMatrix(&_modelViewTransform, previousTop);
}

void Node::visit() {
    visit(_director->getRenderer(), _director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW),
          FLAGS_TRANSFORM_DIRTY);
}

Scene* Node::getScene() const {
    // Climbs to the root and returns it only if it is a Scene. A node with no parent, a Scene
    // included, gets null.
    if (!_parent) {
        return nullptr;
    }
    Node* root = _parent;
    while (root->_parent) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(root);
}

Rect Node::getBoundingBox() const {
    // Example: content of 100 by 50, scale 2, anchor (0, 0), position (10, 10) and no rotation
    // give the box (10, 10, 200, 100).
    Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return affineTransformRect(rect, getNodeToParentAffineTransform());
}

// The machinery the node registers with.

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == _eventDispatcher) {
        return;
    }
    // A null dispatcher is refused with a log line.
    if (!dispatcher) {
        log("Node::setEventDispatcher: a node needs one; keeping the current");
        return;
    }
    if (_eventDispatcher) {
        // The node's listeners are dropped from the old dispatcher, not moved to the new one.
        _eventDispatcher->removeListenersForNode(this, false);
    }
    // Retain before release, as setUserObject does, so the same object is never freed in between.
    safeRetain(dispatcher);
    safeRelease(_eventDispatcher);
    _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager) {
    if (actionManager == _actionManager) {
        return;
    }
    if (!actionManager) {
        log("Node::setActionManager: a node needs one; keeping the current");
        return;
    }
    if (_actionManager) {
        // The node's actions are dropped from the old manager, not carried over.
        _actionManager->removeAllActionsFromTarget(this);
    }
    safeRetain(actionManager);
    safeRelease(_actionManager);
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
    // A node that is not running adds its actions paused, and onEnter's resume starts them.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) {
        return;
    }
    if (!scheduler) {
        log("Node::setScheduler: a node needs one; keeping the current");
        return;
    }
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
    }
    safeRetain(scheduler);
    safeRelease(_scheduler);
    _scheduler = scheduler;
    // What the new scheduler holds for the node is not known: 0 is no count.
    _unscheduledAt = 0;
}

void Node::resume() {
    // The scheduler, action manager and dispatcher all resume the node together; pause below
    // mirrors this.
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeListenersForNode(this, false);
}

void Node::pause() {
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseListenersForNode(this, false);
}

void Node::update(float delta) {
    // The script handler runs first, then the components.
    if (_updateScriptHandler) {
        if (ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
            SchedulerScriptData data;
            data.handler = _updateScriptHandler;
            data.elapse = delta;
            ScriptEvent event;
            event.type = kScheduleEvent;
            event.data = &data;
            engine->sendEvent(&event);
        }
    }
    if (_componentContainer && !_componentContainer->isEmpty()) {
        _componentContainer->visit(delta);
    }
}

void Node::updateTransform() {
    // A step of the draw pass, as a visit's: the list is read afresh at each
    // step, since the children's overrides may change it.
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->updateTransform();
    }
}

// Scheduling helpers.

void Node::scheduleSelector(ScheduleSelector selector) {
    // Interval 0, repeated forever, no delay, and paused while the node is not running.
    _scheduler->scheduleSelector(selector, this, 0.0f, kRepeatForever, 0.0f, !_running);
}

void Node::scheduleCallback(const std::function<void(float)>& callback, float interval,
                            const std::string& key) {
    _scheduler->scheduleCallbackForever(callback, this, interval, !_running, key);
}

void Node::scheduleCallbackOnce(const std::function<void(float)>& callback, float delay,
                                const std::string& key) {
    // Repeat count 0 with the given delay, paused while the node is not running.
    _scheduler->scheduleCallback(callback, this, 0.0f, 0, delay, !_running, key);
}

void Node::unscheduleSelector(ScheduleSelector selector) {
    // A null selector is ignored.
    if (selector) {
        _scheduler->unscheduleSelector(selector, this);
    }
}

void Node::unscheduleByKey(const std::string& key) {
    _scheduler->unscheduleByKey(key, this);
}

void Node::unscheduleUpdate() {
    _scheduler->unscheduleUpdate(this);
    // The script handler is removed and its id cleared, so the destructor does not remove it
    // again.
    if (_updateScriptHandler) {
        if (ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
            engine->removeScriptHandler(_updateScriptHandler);
        }
        _updateScriptHandler = 0;
    }
}

void Node::stopAllActions() {
    _actionManager->removeAllActionsFromTarget(this);
}

// Transforms.

const Mat4& Node::getNodeToParentTransform() const {
    // The matrix is cached until something marks it dirty.
    if (!_transformDirty) {
        return _transform;
    }
    // A rotation about z alone, with no additional transform, takes the cheaper build.
    if (_rotationQuat.x == 0.0f && _rotationQuat.y == 0.0f && !_useAdditionalTransform) {
        buildAffineTransform();
        _transformDirty = false;
        return _transform;
    }
    float x = _position.x;
    float y = _position.y;
    float z = _positionZ;
    // With the anchor ignored for position, the anchor is added back, so the node's origin sits at
    // the position.
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    Vec2 anchor(_anchorPointInPoints.x * _scaleX, _anchorPointInPoints.y * _scaleY);
    // Example: position (100, 100), anchor (50, 20) in points, scale 1 and no skew. x and y become
    // (50, 80), the translation puts them back at (100, 100), and the translate below leaves (50,
    // 80) in the matrix. So the anchor point lands at the position.
    if (!needsSkew && !_anchorPointInPoints.equals(Vec2::ZERO)) {
        x -= anchor.x;
        y -= anchor.y;
    }

    Mat4 translation;
    Mat4::createTranslation(x + anchor.x, y + anchor.y, z, &translation);
    Mat4 rotation;
    Mat4::createRotation(_rotationQuat, &rotation);
    if (_rotationZ_X != _rotationZ_Y) {
        // Independent rotations of the x and y axes skew the plane.
        float radiansX = -_rotationZ_X * kDegreesToRadians;
        float radiansY = -_rotationZ_Y * kDegreesToRadians;
        float cx = std::cos(radiansX), sx = std::sin(radiansX);
        float cy = std::cos(radiansY), sy = std::sin(radiansY);
        for (int column = 0; column < 3; ++column) {
            float r0 = rotation.m[column * 4];
            float r1 = rotation.m[column * 4 + 1];
            rotation.m[column * 4] = cy * r0 - sx * r1;
            rotation.m[column * 4 + 1] = sy * r0 + cx * r1;
        }
    }
    Mat4::multiply(translation, rotation, &_transform);
    _transform.translate(-anchor.x, -anchor.y, 0);

    // Scales the first three columns after the translate, so scaling acts in the node's own space.
    if (_scaleX != 1.0f) {
        _transform.m[0] *= _scaleX;
        _transform.m[1] *= _scaleX;
        _transform.m[2] *= _scaleX;
    }
    if (_scaleY != 1.0f) {
        _transform.m[4] *= _scaleY;
        _transform.m[5] *= _scaleY;
        _transform.m[6] *= _scaleY;
    }
    if (_scaleZ != 1.0f) {
        _transform.m[8] *= _scaleZ;
        _transform.m[9] *= _scaleZ;
        _transform.m[10] *= _scaleZ;
    }

    // The skew multiplies on the right, acting in node space before the rotation. With an anchor,
    // the translation is then corrected by the skewed anchor, which the anchor step above skipped.
    if (needsSkew) {
        Mat4 skew(1, std::tan(_skewX * kDegreesToRadians), 0, 0, std::tan(_skewY * kDegreesToRadians), 1, 0,
                  0, 0, 0, 1, 0, 0, 0, 0, 1);
        _transform.multiply(skew);
        if (!_anchorPointInPoints.equals(Vec2::ZERO)) {
            float ax = _anchorPointInPoints.x;
            float ay = _anchorPointInPoints.y;
            _transform.m[12] += -(_transform.m[0] * ax + _transform.m[4] * ay);
            _transform.m[13] += -(_transform.m[1] * ax + _transform.m[5] * ay);
        }
    }
    if (_useAdditionalTransform) {
        // The additional transform multiplies last, on the right.
        _transform.multiply(_additionalTransform);
    }
    _transformDirty = false;
    return _transform;
}

// The same steps as the general build with the zero entries of a rotation
// about z left out, in the same order, so the floats come out the same.
void Node::buildAffineTransform() const {
    // Example: setRotation(90) gives a quaternion with z -0.707 and w 0.707, so zz2 is 1 and wz2
    // is -1. That makes r0 0, r1 -1, r4 1 and r5 0, which takes (1, 0) to (0, -1).
    float x = _position.x;
    float y = _position.y;
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    const bool hasAnchor = !_anchorPointInPoints.equals(Vec2::ZERO);
    const float ax = _anchorPointInPoints.x * _scaleX;
    const float ay = _anchorPointInPoints.y * _scaleY;
    if (!needsSkew && hasAnchor) {
        x -= ax;
        y -= ay;
    }

    // The rotation about z, as the quaternion's matrix gives it.
    const float z2 = _rotationQuat.z + _rotationQuat.z;
    const float zz2 = _rotationQuat.z * z2;
    const float wz2 = _rotationQuat.w * z2;
    float r0 = 1.0f - 0.0f - zz2;
    float r1 = 0.0f + wz2;
    float r4 = 0.0f - wz2;
    float r5 = 1.0f - 0.0f - zz2;
    if (_rotationZ_X != _rotationZ_Y) {
        const float radiansX = -_rotationZ_X * kDegreesToRadians;
        const float radiansY = -_rotationZ_Y * kDegreesToRadians;
        const float cx = std::cos(radiansX), sx = std::sin(radiansX);
        const float cy = std::cos(radiansY), sy = std::sin(radiansY);
        const float c0 = r0, c1 = r1, d0 = r4, d1 = r5;
        r0 = cy * c0 - sx * c1;
        r1 = sy * c0 + cx * c1;
        r4 = cy * d0 - sx * d1;
        r5 = sy * d0 + cx * d1;
    }

    float* m = _transform.m;
    const float tx = x + ax;
    const float ty = y + ay;
    // The translation is the position with the rotated, scaled anchor taken off.
    m[12] = r0 * -ax + r4 * -ay + tx;
    m[13] = r1 * -ax + r5 * -ay + ty;
    m[0] = r0 * _scaleX;
    m[1] = r1 * _scaleX;
    m[4] = r4 * _scaleY;
    m[5] = r5 * _scaleY;
    if (needsSkew) {
        const float tanX = std::tan(_skewX * kDegreesToRadians);
        const float tanY = std::tan(_skewY * kDegreesToRadians);
        const float c0 = m[0], c1 = m[1], d0 = m[4], d1 = m[5];
        m[0] = c0 + d0 * tanY;
        m[1] = c1 + d1 * tanY;
        m[4] = c0 * tanX + d0;
        m[5] = c1 * tanX + d1;
        if (hasAnchor) {
            const float px = _anchorPointInPoints.x;
            const float py = _anchorPointInPoints.y;
            m[12] += -(m[0] * px + m[4] * py);
            m[13] += -(m[1] * px + m[5] * py);
        }
    }
    // The entries no z-free build changes are set here, because the whole cached matrix is reused.
    m[2] = m[3] = m[6] = m[7] = m[8] = m[9] = m[11] = 0.0f;
    m[10] = _scaleZ;
    m[14] = _positionZ;
    m[15] = 1.0f;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return affineOf(getNodeToParentTransform());
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    // The given matrix stands until the transform is marked dirty again.
    _transform = transform;
    _transformDirty = false;
    _transformUpdated = true;
    // The inverse is recomputed at the next getParentToNodeTransform.
    _inverseDirty = true;
}

const Mat4& Node::getParentToNodeTransform() const {
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    return affineOf(getParentToNodeTransform());
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 transform = getNodeToParentTransform();
    // Ancestors multiply on the left, so the root's transform applies last: node to parent, and so
    // on up to world.
    for (const Node* ancestor = _parent; ancestor; ancestor = ancestor->_parent) {
        transform = ancestor->getNodeToParentTransform() * transform;
    }
    return transform;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    AffineTransform transform = getNodeToParentAffineTransform();
    for (const Node* ancestor = _parent; ancestor; ancestor = ancestor->_parent) {
        // Concatenates with each ancestor in turn, innermost first, in the same order as the
        // matrix form.
        transform = affineTransformConcat(transform, ancestor->getNodeToParentAffineTransform());
    }
    return transform;
}

Mat4 Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return affineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    Vec3 result;
    // w = 1 so the translation applies; z is 0.
    getWorldToNodeTransform().transformVector(worldPoint.x, worldPoint.y, 0, 1, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    Vec3 result;
    getNodeToWorldTransform().transformVector(nodePoint.x, nodePoint.y, 0, 1, &result);
    return Vec2(result.x, result.y);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

void Node::setAdditionalTransform(const Mat4* transform) {
    // A null pointer turns the extra transform off; a non-null one is copied.
    if (transform) {
        _additionalTransform = *transform;
        _useAdditionalTransform = true;
    } else {
        _useAdditionalTransform = false;
    }
    markTransformDirty();
}

// Components.

bool Node::addComponent(Component* component) {
    // Refused during destruction, so the destructor's loop is fed no new components.
    if (_destroying) {
        log("Node: a component is not added to a node being destroyed");
        return false;
    }
    if (!_componentContainer) {
        // The container is made on first use. nothrow new gives null on failure, and then the add
        // fails.
        _componentContainer = new (std::nothrow) ComponentContainer(this);
        if (!_componentContainer) {
            return false;
        }
    }
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name) {
    return _componentContainer ? _componentContainer->remove(name) : false;
}

bool Node::removeComponent(Component* component) {
    return _componentContainer ? _componentContainer->remove(component) : false;
}

void Node::removeAllComponents() {
    if (_componentContainer) {
        _componentContainer->removeAll();
    }
}

Component* Node::getComponent(const std::string& name) {
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

// Colour and opacity: one cascade over two channels. They differ in one
// step only: turning the cascade off resets a node's displayed opacity to its
// own, while its displayed colour stays as it was.

struct Node::OpacityChannel {
    using Value = uint8_t;
    static constexpr bool kDisableResetsDisplayed = true;
    static Value neutral() { return 255; }
    static Value& displayed(Node* node) { return node->_displayedOpacity; }
    static Value& own(Node* node) { return node->_realOpacity; }
    static bool& enabled(Node* node) { return node->_cascadeOpacityEnabled; }
    /// own x parent / 255, in double precision, truncated.
    static Value scaled(Value own, Value parent) { return static_cast<uint8_t>(own * parent / 255.0); }
    // The overridable steps, through the node's virtual functions.
    static bool cascades(const Node* node) { return node->isCascadeOpacityEnabled(); }
    static Value displayedOf(const Node* node) { return node->getDisplayedOpacity(); }
    static void updateDisplayed(Node* node, Value parent) { node->updateDisplayedOpacity(parent); }
    static void updateCascade(Node* node) { node->updateCascadeOpacity(); }
    static void disableCascade(Node* node) { node->disableCascadeOpacity(); }
};

struct Node::ColorChannel {
    using Value = Color3B;
    static constexpr bool kDisableResetsDisplayed = false;
    static Value neutral() { return Color3B::WHITE; }
    static Value& displayed(Node* node) { return node->_displayedColor; }
    static Value& own(Node* node) { return node->_realColor; }
    static bool& enabled(Node* node) { return node->_cascadeColorEnabled; }
    static Value scaled(const Value& own, const Value& parent) {
        return Color3B(OpacityChannel::scaled(own.r, parent.r), OpacityChannel::scaled(own.g, parent.g),
                       OpacityChannel::scaled(own.b, parent.b));
    }
    static bool cascades(const Node* node) { return node->isCascadeColorEnabled(); }
    static const Value& displayedOf(const Node* node) { return node->getDisplayedColor(); }
    static void updateDisplayed(Node* node, const Value& parent) { node->updateDisplayedColor(parent); }
    static void updateCascade(Node* node) { node->updateCascadeColor(); }
    static void disableCascade(Node* node) { node->disableCascadeColor(); }
};

template <typename Channel> void Node::setOwnValue(const typename Channel::Value& value) {
    // The change is noted only when the own or displayed value differs from the new one.
    if (!(Channel::own(this) == value && Channel::displayed(this) == value)) {
        noteShownChange();
    }
    Channel::displayed(this) = Channel::own(this) = value;
    // The cascade then recomputes the displayed value from the parent, so the displayed value set
    // above may not last.
    Channel::updateCascade(this);
}

template <typename Channel> void Node::updateDisplayedValue(const typename Channel::Value& parentValue) {
    typename Channel::Value& displayed = Channel::displayed(this);
    // The displayed value is the own value scaled by the parent's; a parent at 255 leaves it
    // unchanged.
    const typename Channel::Value shown = Channel::scaled(Channel::own(this), parentValue);
    if (!(shown == displayed)) {
        noteShownChange();
    }
    displayed = shown;
    // updateColor is a subclass's: it may take this node away.
    const RetainGuard self(this);
    updateColor();
    // Children get the new value only while this node cascades.
    if (Channel::enabled(this)) {
        passOnValue<Channel>(_children, false);
    }
}

template <typename Channel> void Node::passOnValue(const Vector<Node*>& list, bool neutral) {
    // With neutral set, each child gets white or 255, so it shows its own value unchanged.
    if (list.empty()) {
        return;
    }
    const RetainGuard self(this);
    const HeldChildren children(list);
    for (Node* child : children) {
        // Children that left, or are on their way out, get nothing.
        if (child->_parent != this || isOnItsWayOut(child)) {
            continue;
        }
        Channel::updateDisplayed(child, neutral ? Channel::neutral() : Channel::displayed(this));
    }
}

void Node::passOnOpacity(const Vector<Node*>& list, bool neutral) {
    passOnValue<OpacityChannel>(list, neutral);
}

void Node::passOnColor(const Vector<Node*>& list, bool neutral) {
    passOnValue<ColorChannel>(list, neutral);
}

template <typename Channel> void Node::setCascadeValueEnabled(bool enabled) {
    if (Channel::enabled(this) == enabled) {
        return;
    }
    Channel::enabled(this) = enabled;
    // Enabling pulls in the parent's value; disabling gives the children the neutral value.
    if (enabled) {
        Channel::updateCascade(this);
    } else {
        Channel::disableCascade(this);
    }
}

template <typename Channel> void Node::updateCascadeValue() {
    typename Channel::Value parentValue = Channel::neutral();
    // The parent's displayed value counts only when the parent cascades; otherwise the neutral
    // value leaves displayed equal to own. For example, own opacity 128 under a parent that does
    // not cascade stays 128.
    if (_parent && Channel::cascades(_parent)) {
        parentValue = Channel::displayedOf(_parent);
    }
    Channel::updateDisplayed(this, parentValue);
}

template <typename Channel> void Node::disableCascadeValue() {
    if (Channel::kDisableResetsDisplayed) {
        Channel::displayed(this) = Channel::own(this);
    }
    passOnValue<Channel>(_children, true);
}

void Node::setOpacity(uint8_t opacity) {
    setOwnValue<OpacityChannel>(opacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    updateDisplayedValue<OpacityChannel>(parentOpacity);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    setCascadeValueEnabled<OpacityChannel>(enabled);
}

void Node::updateCascadeOpacity() {
    updateCascadeValue<OpacityChannel>();
}

void Node::disableCascadeOpacity() {
    disableCascadeValue<OpacityChannel>();
}

void Node::setColor(const Color3B& color) {
    setOwnValue<ColorChannel>(color);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    updateDisplayedValue<ColorChannel>(parentColor);
}

void Node::setCascadeColorEnabled(bool enabled) {
    setCascadeValueEnabled<ColorChannel>(enabled);
}

void Node::updateCascadeColor() {
    updateCascadeValue<ColorChannel>();
}

void Node::disableCascadeColor() {
    disableCascadeValue<ColorChannel>();
}

} // namespace lark
