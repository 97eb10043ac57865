#pragma once

#include "core/Clonable.h"
#include "core/Ref.h"

#include <cstdint>
#include <string>

namespace lark {

class Node;

/// Changes properties of one node over time. The action manager starts it
/// with its target, steps it once per frame and, once it reports done,
/// stops and drops it.
class Action : public Ref, public Clonable {
public:
    static constexpr int32_t kInvalidTag = -1;

    ~Action() override = default;

    virtual std::string description() const;
    /// A new autoreleased copy, not started; null for the base.
    Action* clone() const override;
    /// A new autoreleased action that undoes this one; null for the base.
    virtual Action* reverse() const;
    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    /// Called once per frame with the frame's delta time in seconds.
    virtual void step(float dt);
    /// Applies the action at normalised time t (0 start, 1 end).
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int32_t getTag() const { return _tag; }
    void setTag(int32_t tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int32_t _tag = kInvalidTag;
};

} // namespace lark
