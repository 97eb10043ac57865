#pragma once

#include "core/Vec2.h"
#include "scene/MoveBy.h"

namespace lark {

/// Moves its target to a position over the duration; the delta is taken
/// from the target's position at each start.
class MoveTo : public MoveBy {
public:
    /// The position with z = 0.
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create(float duration, const Vec3& position);

    bool initWithDuration(float duration, const Vec3& position);

    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

    MoveTo() = default;

protected:
    Vec3 _endPosition;
};

} // namespace lark
