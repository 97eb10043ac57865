#pragma once

#include "core/Color3B.h"
#include "core/Vec3.h"
#include "scene/BaseLight.h"

namespace lark {

/// Light from one direction, everywhere alike.
class DirectionalLight : public BaseLight {
public:
    static DirectionalLight* create(const Vec3& direction, const Color3B& color);

    LightType getLightType() const override { return LightType::DIRECTIONAL; }
    void setDirection(const Vec3& direction) { pointAlong(direction); }
    /// The direction the light shines in, in world space (not normalised).
    Vec3 getDirectionInWorld() const { return worldDirection(); }
};

} // namespace lark
