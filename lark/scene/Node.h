#pragma once

#include "core/AffineTransform.h"
#include "core/Color3B.h"
#include "core/Mat4.h"
#include "core/Quaternion.h"
#include "core/Rect.h"
#include "core/Ref.h"
#include "core/SceneChanges.h"
#include "core/Size.h"
#include "core/TimerTargetSelector.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace lark {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;
class Touch;

/// The element of the scene graph. A node owns an ordered list of children
/// (retained), knows its parent, carries its geometry, colour and opacity,
/// a tag and a name, and is the target under which its actions, timers and
/// event listeners are registered. A node is running between its onEnter
/// and its onExit; what it registers while not running starts paused.
/// Nodes start on a cache line: a visit then reads the fewest lines.
/// Figures: bench/RESULTS.md, "The sprite's field grouping".
///
/// Changes made from inside the tree's own calls. The enter and exit calls,
/// their transitions, cleanup, the callbacks set for them and a search's
/// callback may add, remove, move, reorder and sort nodes anywhere, this
/// node and its parent included, and may throw: the tree is then as sound as
/// when they return, and the exception goes on to the caller. A change is
/// made at once, and what was under way goes on from what it then finds:
/// - Removing a child takes it out of its list first, then runs its way out:
///   its exit calls when it has entered, its cleanup when asked, its parent
///   cleared. Until that ends it is on its way out: removing it again does
///   nothing, and adding it anywhere ends its way out there.
/// - Removing every child takes them all out of the list at once, then runs
///   the way out of each still to leave, in list order. One removed by
///   pointer meanwhile leaves at once; one added somewhere stays there.
/// - A walk over a list (enter, exit, their transitions, cleanup, a search,
///   the colour and opacity cascade) goes over the children there when it
///   begins, each held, and passes over one that has left or is on its way
///   out.
/// - The overridable steps these calls make (resume and pause, the colour
///   steps, the tag, name and parent setters that adding and removing call)
///   are call outs too: the node is held through them and each is looked at
///   again, and a scope guard's end or a destructor calls none of them.
/// - A node is entered from the start of its onEnter call to the start of
///   its onExit call; a child is entered exactly when its parent is. An
///   onEnter or onExit overtaken by the other does no more of its steps.
/// - The node a change runs on, and the child it calls, are held meanwhile.
/// The draw pass reads the tree, but a visit may change it too (a text
/// field's visit delegate, a layout's layout pass, rows made as they come
/// into view). While the director draws a frame (DrawPass), what a change
/// lets go of is kept until the frame ends, so the nodes the pass is in and
/// the commands it queued stay; a visit's walk reads its list afresh at each
/// step and holds nothing, which keeps a plain sprite's visit as cheap as it
/// is. A change made there shows in full from the next frame.
/// ProtectedNode, the sprite batch node and the nodes that keep a node
/// outside their lists (a stencil) follow this rule through the helpers
/// below. A batched sprite leaves its batch node's atlas before its exit
/// calls and joins it before its enter calls. What must hold is stated in
/// full by the checks of the randomized tree test.
class alignas(64) Node : public Ref {
    // Walks children in visit order, reading their z order and fetching ahead.
    friend class ChildrenVisit;

public:
    /// Visit flags passed from parent to child.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static constexpr int32_t INVALID_TAG = -1;

    /// A complete node: identity transform, visible, not running, no parent,
    /// tag -1, registered with the director's scheduler, action manager and
    /// event dispatcher. Node classes are created through their own creation
    /// functions.
    Node();
    /// Removes the node's components (their exits run); an exit that throws
    /// is logged and dropped there, as a destructor lets nothing out.
    ~Node() override;

    /// Nodes are allocated on a cache line of their own through these: the
    /// C library's aligned allocation splits and merges free blocks at each
    /// call, which made building thousands of nodes several times slower.
    /// Those up to NodeArea::kSlotLimit bytes come from the node area
    /// (NodeArea; figures: bench/RESULTS.md, "The node area"), unless the
    /// build leaves it out.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* pointer, std::size_t size) noexcept;
    static void operator delete(void* pointer, const std::nothrow_t&) noexcept;
    /// NodeArea::prepare on the nodes' area: the director asks for it when
    /// it is made, so that the area's first page comes in beside the
    /// window's set-up rather than in the first node's constructor.
    static void prepareArea();

    virtual std::string description() const;

    // Z orders.
    virtual void setLocalZOrder(int32_t localZOrder);
    virtual void setZOrder(int32_t localZOrder) { setLocalZOrder(localZOrder); }
    /// Stores the local z order only, without reordering or notifying.
    virtual void storeLocalZOrder(int32_t localZOrder) { _localZOrder = localZOrder; }
    virtual int32_t getLocalZOrder() const { return _localZOrder; }
    virtual int32_t getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    // Geometry. Setters raise dirty flags; the matrices are rebuilt by the
    // next reader or the next visit. An equal value changes nothing.
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);
    virtual void setPosition(const Vec2& position) { setPosition(position.x, position.y); }
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
    virtual void setPosition(float x, float y) {
        if (_position.x == x && _position.y == y) {
            return;
        }
        _position.x = x;
        _position.y = y;
        markTransformDirty();
        _usingNormalizedPosition = false;
    }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x) { setPosition(x, _position.y); }
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y) { setPosition(_position.x, y); }
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual void setZPosition(float positionZ) { setPositionZ(positionZ); }
    virtual float getPositionZ() const { return _positionZ; }
    virtual float getZPosition() const { return getPositionZ(); }
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual void setSkewRotationX(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual float getSkewRotationX() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setSkewRotationY(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return _rotationZ_Y; }
    virtual float getSkewRotationY() const { return getRotationSkewY(); }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // Children.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int32_t localZOrder);
    virtual void addChild(Node* child, int32_t localZOrder, int32_t tag);
    virtual void addChild(Node* child, int32_t localZOrder, const std::string& name);
    virtual Node* getChildByTag(int32_t tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    /// Calls `callback` for each node matching the name path until it answers
    /// true. Segments are regular expressions matched against whole names;
    /// "//" in front searches the whole subtree, "/.." at the end matches
    /// grandchildren through any alphanumeric parent name. The callback may
    /// change the tree: the search walks each list as it was when it got
    /// there, and passes over a node that has left it meanwhile.
    virtual void enumerateChildren(const std::string& path, const std::function<bool(Node*)>& callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual size_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    virtual void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    /// The child leaves the list, then its exit calls run when it has
    /// entered, its cleanup when asked, and its parent is cleared; nothing
    /// for a node that is not a child, or whose way out is under way.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int32_t tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    /// Every child leaves the list as the call begins; then each one goes
    /// through removeChild's calls once, in list order, unless a call has
    /// removed or moved it meanwhile. A child that those calls add stays,
    /// attached (and entered when this node is).
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    /// Gives the child a new z order and a new order of arrival: it moves
    /// behind every sibling of the same z.
    virtual void reorderChild(Node* child, int32_t localZOrder);
    /// Sorts the children by local z order, then order of arrival, when
    /// their order changed.
    virtual void sortAllChildren();

    // Identity and user data.
    virtual int32_t getTag() const { return _tag; }
    virtual void setTag(int32_t tag) { _tag = tag; }
    virtual std::string getName() const { return _name; }
    virtual void setName(const std::string& name);
    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(Ref* userObject);
    /// The program state the node draws with; retained, null allowed.
    virtual void setGLProgramState(GLProgramState* state);
    /// Switches to the shared state of `program` unless the current state
    /// already uses it.
    virtual void setGLProgram(GLProgram* program);

    // Life cycle.
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionFinished();
    virtual void onExit();
    virtual void onExitTransitionStarted();
    /// Stops the node's actions and timers, and those of its children.
    virtual void cleanup();

    // Drawing.
    /// Queues the node's own render commands; nothing in Node.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit();
    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;
    virtual Rect boundingBox() const { return getBoundingBox(); }

    // Clipping.
    /// Whether this node clips what its children draw; when it does, `inside`
    /// tells whether the world point lies within the clip. Nothing in Node;
    /// ClippingAncestors asks every ancestor of a node.
    virtual bool clipsChildrenAt(const Vec2& worldPoint, bool& inside) const { return false; }

    // The machinery the node registers with.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    /// Hands the action to the action manager (paused while not running).
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }
    /// Resumes the node's timers, actions and event listeners.
    virtual void resume();
    /// Pauses the node's timers, actions and event listeners.
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    // Transforms.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }

    // Components.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    /// Reserved for a physics simulation; there is none and nothing calls it.
    virtual void updatePhysicsTransform(const Mat4& transform, uint32_t flags, float scaleX, float scaleY) {}

    // Colour and opacity.
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual bool init() { return true; }
    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    /// Run after the displayed colour or opacity changed; drawing classes refresh here.
    virtual void updateColor() {}

    // Scheduling helpers: this node is the target; paused while not running.
    void scheduleSelector(ScheduleSelector selector);
    void scheduleCallback(const std::function<void(float)>& callback, float interval, const std::string& key);
    void scheduleCallbackOnce(const std::function<void(float)>& callback, float delay,
                              const std::string& key);
    void unscheduleSelector(ScheduleSelector selector);
    void unscheduleByKey(const std::string& key);
    void unscheduleUpdate();
    void stopAllActions();

    Component* getComponent(const std::string& name);
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    /// The program of the program state, or null without a state.
    GLProgram* getGLProgram() const;
    void setOrderOfArrival(int32_t orderOfArrival) { _orderOfArrival = orderOfArrival; }
    int32_t getOrderOfArrival() const { return _orderOfArrival; }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// The touch's location (GL coordinates) in this node's space.
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    /// An extra matrix multiplied in last into the node-to-parent transform;
    /// null switches it off.
    void setAdditionalTransform(const Mat4* transform);

    /// The first step of every visit: applies a normalized position and
    /// recomputes the model-view matrix when this node or an ancestor changed.
    uint32_t applyParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    /// True when no camera is visiting or the visiting camera's flag shares a
    /// bit with this node's camera mask.
    bool isVisibleToVisitingCamera() const;
    uint16_t getCameraMask() const { return _cameraMask; }
    void setCameraMask(uint16_t mask) { _cameraMask = mask; }
    const Mat4& getModelViewTransform() const {
        if (_modelViewPending) {
            buildModelViewFromPlain();
        }
        return _modelViewTransform;
    }

    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    void setOnEnterTransitionFinishedCallback(const std::function<void()>& callback) {
        _onEnterTransitionFinishedCallback = callback;
    }
    void setOnExitTransitionStartedCallback(const std::function<void()>& callback) {
        _onExitTransitionStartedCallback = callback;
    }

    /// Child order: local z order, then order of arrival.
    static bool childOrderLess(const Node* a, const Node* b);

protected:
    void addChildInternal(Node* child, int32_t localZOrder, int32_t tag, const std::string& name,
                          bool setTag);
    /// Removes `child` from `list`, one of this node's child lists: it
    /// leaves the list, then runs its way out (takeOut); the list's
    /// reference goes when that ends. A child still to leave in a removal of
    /// every child of `list` under way runs its way out now. Nothing for a
    /// node that is in neither or whose way out is under way; a listed child
    /// that names another parent only leaves the list. True when it left.
    bool detachChild(Vector<Node*>& list, Node* child, bool cleanup);
    /// Takes every child out of `list` at once, then runs the way out of
    /// each one still to leave, in list order; they are let go together at
    /// the end, and a list left empty keeps its room. True when the list
    /// held any child.
    bool detachAllChildren(Vector<Node*>& list, bool cleanup);
    /// A child's way out of this node, out of its list already: its exit
    /// calls when it has entered, its cleanup when asked, its parent
    /// cleared. It stops as soon as a call adds the child somewhere (or it
    /// names another parent). Should a call throw, the child's parent is
    /// cleared all the same.
    void takeOut(Node* child, bool cleanup);
    /// Whether the node is leaving its parent: taken out of the list, and
    /// its way out under way or still to come in a removal of every child.
    /// Nothing is leaving between two changes made from outside the tree.
    static bool isOnItsWayOut(const Node* node) { return node->_leaving != Leaving::No; }
    /// Whether `child` is this node or one of its ancestors: added here, it
    /// would make the tree a loop that every walk follows for ever. Said in
    /// a line, under `who`'s name, when it is.
    bool wouldEncloseItself(const Node* child, const char* who) const;
    /// The first step of adding `child` to one of this node's lists: a
    /// child on its way out ends its way out here.
    void beforeAddingChild(Node* child) { child->_leaving = Leaving::No; }
    /// What adding `child` to one of this node's lists ends with, once it
    /// names this node: the child enters when this node has entered (and
    /// its transition too when finished here), or exits when it had entered
    /// and this node has not; then the colour and opacity cascade. This
    /// node and the child are held meanwhile.
    void finishAddingChild(Node* child);
    /// Calls the node's onEnter (onExit), turning it entered (or not) as
    /// the call begins: what its override does before Node's step finds it
    /// so. Only for a node that is not entered (is entered).
    static void enterNode(Node* node);
    static void exitNode(Node* node);
    /// The life-cycle calls a node passes to its children.
    enum class ChildCall : uint8_t { Enter, EnterTransitionFinished, ExitTransitionStarted, Exit, Cleanup };
    /// Makes `call` on each child of `list` there when the walk begins, each
    /// held until the walk ends, passing over a child that no longer names
    /// this node or is leaving it. Entering, it stops once this node has
    /// left again and passes over a child that has entered; exiting, it
    /// stops once this node has entered again and passes over a child that
    /// has not entered.
    void callChildren(const Vector<Node*>& list, ChildCall call) {
        // Most nodes have no children: they pay a test, not a call.
        if (!list.empty()) {
            callEachChild(list, call);
        }
    }
    /// Makes `call` on `owned`, a node this one keeps outside its lists and
    /// passes its life cycle on to (a stencil), as the walk makes it on a
    /// child: both held meanwhile; entering only while this node has entered
    /// and `owned` has not, exiting only while this node has not entered
    /// (an exit under way that an enter overtook passes nothing on) and
    /// `owned` has.
    void callOwned(Node* owned, ChildCall call);
    /// The way out of `owned`, such a node that this one lets go of: its
    /// exit calls when it has entered, whatever this node's state, unless a
    /// call adds it somewhere meanwhile; both are held meanwhile.
    void exitOwned(Node* owned);
    /// Lets go of a node that a change of the tree held: at once, or at the
    /// frame's end while the director draws one (DrawPass).
    static void letGo(Node* node);
    /// Fetches the fields a subclass's draw reads into the cache.
    void prefetchDrawnFields() const {
        const char* bytes = reinterpret_cast<const char*>(this) + _drawnFieldsOffset;
        for (size_t offset = 0; offset < _drawnFieldsSize; offset += 64) {
            __builtin_prefetch(bytes + offset);
        }
        if (_drawnFieldsSize > 0) {
            __builtin_prefetch(bytes + _drawnFieldsSize - 1);
        }
    }
    /// Raises the transform flags: the local matrix and its inverse are
    /// stale and the next visit recomputes the model-view matrix. Counted as
    /// a change of the scene while the node is visible.
    void markTransformDirty() {
        _transformDirty = true;
        _inverseDirty = true;
        _transformUpdated = true;
        noteShownChange();
    }
    /// Counts a change of what the node shows, unless the node is hidden
    /// (nothing of it shows; showing it again counts): a hidden caret
    /// blinking forever must not make every frame a changed one.
    void noteShownChange() const {
        if (_visible) {
            SceneChanges::note();
        }
    }
    /// The node-to-parent matrix of a node without 3D rotation or additional
    /// transform, built as a 2D affine transform.
    void buildAffineTransform() const;
    void updateRotationQuat();
    void updateRotation3D();
    /// Writes the whole model-view from _plainModelView.
    void buildModelViewFromPlain() const;

    // The colour and the opacity cascade: one algorithm over either channel.
    struct OpacityChannel;
    struct ColorChannel;
    template <typename Channel> void setOwnValue(const typename Channel::Value& value);
    template <typename Channel> void updateDisplayedValue(const typename Channel::Value& parentValue);
    template <typename Channel> void setCascadeValueEnabled(bool enabled);
    template <typename Channel> void updateCascadeValue();
    template <typename Channel> void disableCascadeValue();
    template <typename Channel> void passOnValue(const Vector<Node*>& list, bool neutral);
    /// Passes this node's displayed opacity (colour) on to each child of
    /// `list` there when the call begins, or the neutral value (255, white)
    /// when `neutral`: the children's updateDisplayedOpacity (Color) and
    /// what they call may change the tree and let go of anything. This node
    /// and those children are held until the walk ends; a child that no
    /// longer names this node, or is leaving it, is passed over; each child
    /// gets the displayed value as it stands at its turn.
    void passOnOpacity(const Vector<Node*>& list, bool neutral);
    void passOnColor(const Vector<Node*>& list, bool neutral);

    // What every visit reads, kept together at the front of the node. In
    // the first line, with the class's own pointer, what the position
    // setters write: moving a node reaches no other line.
    bool _visible = true;
    bool _transformUpdated = true;
    bool _contentSizeDirty = true;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _reorderChildDirty = false;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    bool _ignoreAnchorPointForPosition = false;
    bool _useAdditionalTransform = false;
    // Whether the rotation quaternion turns at all (x, y or z not 0): kept
    // with every change of the quaternion, so that a visit need not read it.
    bool _rotationQuatTurns = false;
    // The model-view is held in _plainModelView alone; _modelViewTransform
    // is built from it by its next reader.
    mutable bool _modelViewPending = false;
    // Three bytes kept for Sprite's batched quad (to recompute; to recompute
    // with its sprite children; whether it may have children to mark): its
    // geometry setters read and raise them beside the position they store,
    // and need not reach the children's line for a sprite that has none.
    bool _spriteDirty = false;
    bool _spriteRecursiveDirty = false;
    bool _spriteMayHaveChildren = false;
    Vec2 _position;
    float _positionZ = 0.0f;
    int32_t _localZOrder = 0;
    // In the second line, the children and the parent, and the rest of what
    // a local transform in the plane is built from: a sprite's batched
    // update reads no other line of the node.
    Vector<Node*> _children;
    Node* _parent = nullptr;
    Vec2 _anchorPointInPoints;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    // In the third, what every draw reads: a plain sprite's visit reads no
    // other line of the node.
    float _scaleZ = 1.0f;
    Size _contentSize;
    float _globalZOrder = 0.0f;
    /// The entries of a model-view that only scales and moves in the plane
    /// (x by m0, y by m5, z by m10, then moved by m12, m13, m14); the others
    /// are those of the identity.
    struct PlainModelView {
        float m0, m5, m10, m12, m13, m14;
    };
    PlainModelView _plainModelView{};
    GLProgramState* _glProgramState = nullptr;
    Director* _director = nullptr;
    uint16_t _cameraMask = 1;
    // Where a subclass keeps the fields its draw reads (bytes from the node's
    // start): a visit fetches them ahead with the visited fields.
    uint16_t _drawnFieldsOffset = 0;
    uint16_t _drawnFieldsSize = 0;
    // Written by the general visit; built on demand after a plain one.
    mutable Mat4 _modelViewTransform;
    // Read by the general visit only (a plain sprite computes its matrix).
    mutable Mat4 _transform;
    Quaternion _rotationQuat;

    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;
    int32_t _orderOfArrival = 0;
    int32_t _tag = INVALID_TAG;
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor = Color3B::WHITE;
    Color3B _realColor = Color3B::WHITE;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _running = false;
    bool _isTransitionFinished = false;
    // From the start of onEnter to the start of onExit: what the tree's own
    // changes go by (see the class comment), while _running keeps the order
    // the life cycle shows. These three take the padding before _inverse.
    bool _entered = false;
    // Whether the node is leaving its parent (isOnItsWayOut), and how: its
    // way out under way, or still to come in a removal of every child of
    // its parent's own list or of another of its parent's lists.
    enum class Leaving : uint8_t { No, Now, WithTheChildren, WithTheOtherList };
    Leaving _leaving = Leaving::No;
    // Counts the node's turns between entered and not: an onEnter or onExit
    // call that finds it changed since the call began has been overtaken.
    uint16_t _lifeTurn = 1;

    // Seldom used.
    mutable Mat4 _inverse;
    Mat4 _additionalTransform;
    std::string _name;
    size_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    int32_t _updateScriptHandler = 0;
    int32_t _scriptType = 0;
    ComponentContainer* _componentContainer = nullptr;
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionFinishedCallback;
    std::function<void()> _onExitTransitionStartedCallback;
    // The turn at which the innermost onEnter or onExit call under way on
    // the node began, 0 when none is (LifeCall).
    uint16_t _lifeCallTurn = 0;
    // Set as the destructor begins to take the components out: a component
    // an exit gives the node then is refused (it would be entered, never
    // exited, and name a freed owner).
    bool _destroying = false;
    // The scheduler's count of registrations (Scheduler::registrations)
    // when the node last had nothing scheduled there: while the count
    // stands, its destructor has nothing to unschedule.
    uint64_t _unscheduledAt = 0;

private:
    void callEachChild(const Vector<Node*>& list, ChildCall call);
    class LifeCall;
    class Departures;
    class NameSearch;
    static uint32_t s_drawPasses;

public:
    /// A frame's draw pass, open for the scope: meanwhile, what a change of
    /// the tree lets go of stays until the autorelease pool's next drain,
    /// the frame's end (see the class comment). The director opens one
    /// around the frame it draws.
    class DrawPass {
    public:
        DrawPass() { ++s_drawPasses; }
        ~DrawPass() { --s_drawPasses; }
        DrawPass(const DrawPass&) = delete;
        DrawPass& operator=(const DrawPass&) = delete;
    };

    /// How many bytes from the node's start a visit reads (the draw's own
    /// fields of a subclass aside): everything up to the model-view, that
    /// is the local transform's inputs, what every draw reads and the plain
    /// sprite's model-view. The matrices after it are the general visit's.
    size_t visitedBytes() const {
        return static_cast<size_t>(reinterpret_cast<const char*>(&_modelViewTransform) -
                                   reinterpret_cast<const char*>(this));
    }

protected:
    /// The process-wide order-of-arrival counter; the first child ever added gets 1.
    static int32_t s_globalOrderOfArrival;
};

} // namespace lark
