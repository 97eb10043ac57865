#pragma once

#include "core/Vec3.h"
#include "scene/ActionInterval.h"

namespace lark {

/// Moves its target by a delta over the duration. Whatever else moves the
/// node meanwhile shifts the start, so moves running together add up.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec3& delta);

    bool initWithDuration(float duration, const Vec3& delta);

    MoveBy* clone() const override;
    /// A move by the negated delta over the same duration.
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

    MoveBy() = default;

protected:
    Vec3 _positionDelta;
    Vec3 _startPosition;
    Vec3 _previousPosition;
};

} // namespace lark
