#pragma once

#include "core/Color3B.h"
#include "core/Vec3.h"
#include "scene/BaseLight.h"

namespace lark {

/// A cone of light from the node's position along its direction: full
/// inside the inner angle, fading out to the outer angle, reaching `range`.
class SpotLight : public BaseLight {
public:
    /// Angles in radians, measured from the cone's axis.
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color,
                             float innerAngle, float outerAngle, float range);

    LightType getLightType() const override { return LightType::SPOT; }
    void setDirection(const Vec3& direction) { pointAlong(direction); }
    /// The direction the light shines in, in world space (not normalised).
    Vec3 getDirectionInWorld() const { return worldDirection(); }
    void setRange(float range) { _range = range; }
    void setInnerAngle(float radians);
    void setOuterAngle(float radians);
};

} // namespace lark
