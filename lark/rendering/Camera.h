#pragma once

#include "core/Mat4.h"
#include "scene/Node.h"

#include <cstdint>

namespace lark {

class Scene;

/// A node that supplies the view and projection a scene is drawn with.
/// While it is in a running scene it stands in that scene's camera list.
/// (The projection set-up comes with the camera's own work; so far the
/// view-projection is the identity.)
class Camera : public Node {
public:
    static Camera* create();

    Camera() = default;
    ~Camera() override = default;

    /// Configures the camera from the director's projection; always true.
    bool initForDirectorProjection();
    const Mat4& getViewProjectionMatrix() const { return _viewProjection; }

    uint16_t getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(uint16_t flag) { _cameraFlag = flag; }

    /// Registers the camera in the scene's camera list (and leaves the list
    /// of the scene it was in).
    void setScene(Scene* scene);
    Scene* getSceneRegistered() const { return _scene; }

    void onEnter() override;
    void onExit() override;

    /// The camera of the scene render in progress, null outside it.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    static void setVisitingCamera(const Camera* camera) { s_visitingCamera = camera; }

private:
    Scene* _scene = nullptr;
    Mat4 _viewProjection;
    uint16_t _cameraFlag = 1;

    static const Camera* s_visitingCamera;
};

} // namespace lark
