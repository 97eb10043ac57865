/*
 * Keeps a running light in its scene's light list and turns or reads its direction through the
 * node transform. setScene is the only place the list changes, and it is called on enter, on exit
 * and on destruction.
 */
#include "scene/BaseLight.h"

#include "core/Quaternion.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace lark {

BaseLight::~BaseLight() {
    // Leaves no pointer to a destroyed light in the scene's list.
    setScene(nullptr);
}

void BaseLight::setScene(Scene* scene) {
    // Setting the same scene again must not add a second entry.
    if (_lightScene == scene) {
        return;
    }
    if (_lightScene) {
        auto& lights = _lightScene->_lights;
        lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
    }
    _lightScene = scene;
    if (scene) {
        scene->_lights.push_back(this);
    }
}

void BaseLight::onEnter() {
    setScene(getScene());
    Node::onEnter();
}

void BaseLight::onExit() {
    setScene(nullptr);
    Node::onExit();
}

void BaseLight::pointAlong(const Vec3& direction) {
    Vec3 to = direction;
    const float length = std::sqrt(to.dot(to));
    // Also catches NaN, which fails every comparison.
    if (!(length > 0.0f)) {
        return;
    }
    to.normalize();
    // The rotation that takes the node's -z axis onto the direction.
    const Vec3 from(0.0f, 0.0f, -1.0f);
    // Rounding can push the dot product just past ±1, where acos is undefined.
    const float cosine = std::max(-1.0f, std::min(1.0f, from.dot(to)));
    Vec3 axis;
    Vec3::cross(from, to, &axis);
    const float axisLength = std::sqrt(axis.dot(axis));
    Quaternion rotation;
    if (axisLength < 1e-6f) {
        // Parallel: no turn, or half a turn about the y axis.
        rotation = cosine > 0.0f ? Quaternion() : Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        const float half = std::acos(cosine) / 2.0f;
        // The cross product's length is the sine of the angle, so dividing by it brings the axis
        // back to unit length.
        const float s = std::sin(half) / axisLength;
        rotation = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    }
    setRotationQuat(rotation);
}

Vec3 BaseLight::worldDirection() const {
    const Mat4 world = getNodeToWorldTransform();
    return Vec3(-world.m[8], -world.m[9], -world.m[10]);
}

} // namespace lark
