/*
 * Builds a point light through makeRef, setting its position, colour and range in the initialiser
 * before returning it.
 */
#include "scene/PointLight.h"

namespace lark {

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range) {
    return makeRef<PointLight>([&](PointLight* light) {
        light->setPosition3D(position);
        light->setColor(color);
        light->setRange(range);
        return true;
    });
}

} // namespace lark
