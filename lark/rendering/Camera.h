#pragma once

#include "core/Mat4.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "rendering/Frustum.h"
#include "scene/Node.h"

#include <cstdint>

namespace lark {

class Scene;

/// A node that supplies the view and projection a scene is drawn with. Its
/// view is the inverse of its node-to-world transform; the default camera of
/// a scene follows the director's 2D or 3D projection. While it is in a
/// running scene it stands in that scene's camera list.
class Camera : public Node {
public:
    /// A camera configured for the director's projection (autoreleased).
    static Camera* create();

    Camera();
    ~Camera() override;

    /// 3D: a 60-degree perspective from (w/2, h/2, eye distance) looking at
    /// the window's centre; 2D: an orthographic view of (0, 0)-(w, h) from
    /// the origin. A custom projection changes nothing. Always true.
    bool initForDirectorProjection();

    /// Turns the camera to look from its position at `target`. Only the
    /// rotation changes.
    virtual void lookAt(const Vec3& target, const Vec3& up);

    const Mat4& getProjectionMatrix() const { return _projection; }
    /// The inverse of the node-to-world transform, refreshed when the camera moved.
    const Mat4& getViewMatrix();
    /// Projection times view, refreshed when either changed.
    const Mat4& getViewProjectionMatrix();
    /// How far in front of the camera the translation of `transform` lies.
    float getViewDepth(const Mat4& transform) const;

    float getFieldOfView() const { return _fieldOfView; }
    float getAspectRatio() const { return _aspectRatio; }
    float getNearPlane() const { return _nearPlane; }
    float getFarPlane() const { return _farPlane; }
    const Vec2& getZoom() const { return _zoom; }
    const Frustum& getFrustum() const { return _frustum; }

    uint16_t getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(uint16_t flag) { _cameraFlag = flag; }

    /// Registers the camera in the scene's camera list (and leaves the list
    /// of the scene it was in); null only leaves.
    void setScene(Scene* scene);
    Scene* getSceneRegistered() const { return _scene; }

    void onEnter() override;
    void onExit() override;

    /// The camera of the scene render in progress, null outside it.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    static void setVisitingCamera(const Camera* camera) { s_visitingCamera = camera; }

private:
    Scene* _scene = nullptr;
    Mat4 _projection;
    Mat4 _view;
    Mat4 _viewInverse;
    Mat4 _viewProjection;
    Vec3 _up;
    float _fieldOfView = 0.0f;
    Vec2 _zoom;
    float _aspectRatio = 0.0f;
    float _nearPlane = 0.0f;
    float _farPlane = 0.0f;
    bool _viewProjectionDirty = true;
    uint16_t _cameraFlag = 1;
    Frustum _frustum;
    bool _frustumDirty = true;

    static const Camera* s_visitingCamera;
};

} // namespace lark
