#pragma once

#include "core/Color3B.h"
#include "scene/BaseLight.h"

namespace lark {

/// Light that reaches every surface alike, whatever its direction.
class AmbientLight : public BaseLight {
public:
    static AmbientLight* create(const Color3B& color);

    LightType getLightType() const override { return LightType::AMBIENT; }
};

} // namespace lark
