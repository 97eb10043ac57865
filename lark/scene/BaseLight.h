#pragma once

#include "scene/Node.h"

#include <cstdint>

namespace lark {

class Scene;

/// The kinds of light a mesh draw reads, by their type code.
enum class LightType : int32_t {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

/// Bits of a light's flag; a light acts on a mesh whose light mask shares a bit with it.
enum class LightFlag : uint32_t {
    LIGHT0 = 1,
    LIGHT1 = 1 << 1,
    LIGHT2 = 1 << 2,
    LIGHT3 = 1 << 3,
};

/// A light: a node whose displayed colour is the light's colour. While it
/// runs it is in its scene's light list, in the order the lights entered.
class BaseLight : public Node {
public:
    ~BaseLight() override;

    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    uint32_t getLightFlag() const { return _lightFlag; }
    void setLightFlag(uint32_t flag) { _lightFlag = flag; }
    void setLightFlag(LightFlag flag) { _lightFlag = static_cast<uint32_t>(flag); }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    /// The reach of a point or spot light (0 for the other kinds).
    float getRange() const { return _range; }
    /// The cosines of a spot light's inner and outer cone angles (0 for the other kinds).
    float getCosInnerAngle() const { return _cosInnerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

    void onEnter() override;
    void onExit() override;

protected:
    BaseLight() = default;

    /// Turns the node so that its light points along `direction` (its
    /// direction in world space is the negated z axis of its node-to-world
    /// transform). A zero direction changes nothing.
    void pointAlong(const Vec3& direction);
    /// The negated third column of the node-to-world transform.
    Vec3 worldDirection() const;

    float _intensity = 1.0f;
    uint32_t _lightFlag = static_cast<uint32_t>(LightFlag::LIGHT0);
    bool _enabled = true;
    float _range = 0.0f;
    float _cosInnerAngle = 0.0f;
    float _cosOuterAngle = 0.0f;

private:
    friend class Scene;

    void setScene(Scene* scene);

    Scene* _lightScene = nullptr;
};

} // namespace lark
