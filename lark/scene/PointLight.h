#pragma once

#include "core/Color3B.h"
#include "core/Vec3.h"
#include "scene/BaseLight.h"

namespace lark {

/// Light from the node's position in every direction, reaching `range`.
class PointLight : public BaseLight {
public:
    static PointLight* create(const Vec3& position, const Color3B& color, float range);

    LightType getLightType() const override { return LightType::POINT; }
    void setRange(float range) { _range = range; }
};

} // namespace lark
