#pragma once

// What the hostile subclasses report to. The build makes those subclasses
// from the engine's headers (tests/scripts/callout_members.py, --hostile):
// each overrides every member a subclass may override and that is no query,
// and reports the call through a Call before the class's own step. The test
// running installs a Stage, which may do anything from there: change the
// tree, let go of objects, switch scenes, throw.

namespace lark {
class Action;
class Component;
class Node;
} // namespace lark

namespace hostile {

class Stage {
public:
    virtual ~Stage() = default;
    virtual void born(lark::Node* node) = 0;
    virtual void died(lark::Node* node) = 0;
    virtual void born(lark::Action* action) = 0;
    virtual void died(lark::Action* action) = 0;
    virtual void born(lark::Component* component) = 0;
    virtual void died(lark::Component* component) = 0;
    /// A call of `member` ("Node::onEnter") on the object, as it begins.
    virtual void called(lark::Node* self, const char* member) = 0;
    virtual void called(lark::Action* self, const char* member) = 0;
    virtual void called(lark::Component* self, const char* member) = 0;
    /// A delegate's or an interface's call.
    virtual void called(const void* self, const char* member) = 0;
    /// The call has returned or thrown.
    virtual void ended(const char* member) noexcept = 0;
};

/// The stage of the test running, or null.
inline Stage*& stage() {
    static Stage* current = nullptr;
    return current;
}

inline void born(lark::Node* node) {
    if (Stage* s = stage()) {
        s->born(node);
    }
}
inline void died(lark::Node* node) {
    if (Stage* s = stage()) {
        s->died(node);
    }
}
inline void born(lark::Action* action) {
    if (Stage* s = stage()) {
        s->born(action);
    }
}
inline void died(lark::Action* action) {
    if (Stage* s = stage()) {
        s->died(action);
    }
}
inline void born(lark::Component* component) {
    if (Stage* s = stage()) {
        s->born(component);
    }
}
inline void died(lark::Component* component) {
    if (Stage* s = stage()) {
        s->died(component);
    }
}
inline void born(const void*) {}
inline void died(const void*) {}

/// One call of a hostile subclass's member, for its scope.
class Call {
public:
    template <class Self> Call(Self* self, const char* member) : _member(member) {
        if (Stage* s = stage()) {
            s->called(self, member);
            _stage = s;
        }
    }
    ~Call() {
        if (_stage && _stage == stage()) {
            _stage->ended(_member);
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    const char* _member;
    Stage* _stage = nullptr;
};

} // namespace hostile
