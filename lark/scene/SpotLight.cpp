/*
 * Builds a spot light from direction, position, colour, cone angles and range, and keeps each cone
 * angle only as its cosine.
 */
#include "scene/SpotLight.h"

#include <cmath>

namespace lark {

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color,
                             float innerAngle, float outerAngle, float range) {
    return makeRef<SpotLight>([&](SpotLight* light) {
        light->setDirection(direction);
        light->setPosition3D(position);
        light->setColor(color);
        light->setInnerAngle(innerAngle);
        light->setOuterAngle(outerAngle);
        light->setRange(range);
        return true;
    });
}

void SpotLight::setInnerAngle(float radians) {
    // Only the cosine is stored: an angle of 0 stores 1, and an angle of half pi stores about 0.
    _cosInnerAngle = std::cos(radians);
}

void SpotLight::setOuterAngle(float radians) {
    _cosOuterAngle = std::cos(radians);
}

} // namespace lark
