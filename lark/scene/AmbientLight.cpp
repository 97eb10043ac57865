/*
 * Creates an ambient light through makeRef, setting only its colour.
 */
#include "scene/AmbientLight.h"

namespace lark {

AmbientLight* AmbientLight::create(const Color3B& color) {
    return makeRef<AmbientLight>([&](AmbientLight* light) {
        light->setColor(color);
        return true;
    });
}

} // namespace lark
