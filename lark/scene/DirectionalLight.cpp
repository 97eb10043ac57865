/*
 * Creates a directional light through makeRef, whose init callback sets direction and colour and
 * always succeeds.
 */
#include "scene/DirectionalLight.h"

namespace lark {

DirectionalLight* DirectionalLight::create(const Vec3& direction, const Color3B& color) {
    return makeRef<DirectionalLight>([&](DirectionalLight* light) {
        light->setDirection(direction);
        light->setColor(color);
        return true;
    });
}

} // namespace lark
