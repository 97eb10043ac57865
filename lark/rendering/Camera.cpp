/*
 * Provides a camera node whose projection is built from the director's 2D or 3D setting. Its view
 * is derived from the inverse of its world transform. The view and view-projection are cached and
 * recomputed only when the world transform or the dirty flag says so. On enter and exit, the
 * camera joins and leaves its scene's camera list. A static pointer names the camera of the render
 * in progress.
 */
#include "rendering/Camera.h"

#include "core/Director.h"
#include "core/Quaternion.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lark {

// Set and cleared by whoever runs a scene render; the camera itself never changes it.
const Camera* Camera::s_visitingCamera = nullptr;

namespace {
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kNearPlane3D = 10.0f;
constexpr float kDepth2D = 1024.0f;
constexpr float kDegreesPerRadian = 57.29578f;
} // namespace

Camera* Camera::create() {
    return makeRef<Camera>([](Camera* camera) { return camera->initForDirectorProjection(); });
}

Camera::Camera() = default;

Camera::~Camera() = default;

bool Camera::initForDirectorProjection() {
    Director* director = Director::getInstance();
    const Size& size = director->getWinSize();
    // A projection outside these two cases leaves every field untouched, yet init still succeeds.
    switch (director->getProjection()) {
    case Director::Projection::_3D: {
        const float eye = director->getEyeDistance();
        _fieldOfView = kDefaultFieldOfView;
        _aspectRatio = size.width / size.height;
        _nearPlane = kNearPlane3D;
        // The far plane lies half a window height beyond the eye distance; the near plane is a
        // fixed 10.
        _farPlane = eye + size.height * 0.5f;
        Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
        _viewProjectionDirty = true;
        _frustumDirty = true;
        // The position is set first because lookAt builds its basis from getPosition3D.
        setPosition3D(Vec3(size.width * 0.5f, size.height * 0.5f, eye));
        lookAt(Vec3(size.width * 0.5f, size.height * 0.5f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
        break;
    }
    case Director::Projection::_2D:
        _zoom = Vec2(size.width, size.height);
        // This keeps z from -1024 to 1024 inside the orthographic volume.
        _nearPlane = -kDepth2D;
        _farPlane = kDepth2D;
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, _nearPlane, _farPlane,
                                          &_projection);
        _viewProjectionDirty = true;
        _frustumDirty = true;
        setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    default:
        break;
    }
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 u = up;
    u.normalize();
    // Builds an orthonormal basis whose z axis points from the target back to the camera, then
    // turns it into Euler angles in degrees.
    Vec3 z;
    Vec3::subtract(getPosition3D(), target, &z);
    z.normalize();
    Vec3 x;
    Vec3::cross(u, z, &x);
    x.normalize();
    Vec3 y;
    Vec3::cross(z, x, &y);
    y.normalize();

    Mat4 rotation;
    rotation.m[0] = x.x;
    rotation.m[1] = x.y;
    rotation.m[2] = x.z;
    rotation.m[3] = 0.0f;
    rotation.m[4] = y.x;
    rotation.m[5] = y.y;
    rotation.m[6] = y.z;
    rotation.m[7] = 0.0f;
    rotation.m[8] = z.x;
    rotation.m[9] = z.y;
    rotation.m[10] = z.z;
    rotation.m[11] = 0.0f;
    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);

    const float rx = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    // The asin argument is clamped so that rounding just past ±1 cannot yield NaN.
    const float ry = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f));
    const float rz = -std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    setRotation3D(Vec3(rx * kDegreesPerRadian, ry * kDegreesPerRadian, rz * kDegreesPerRadian));
}

const Mat4& Camera::getViewMatrix() {
    const Mat4 world = getNodeToWorldTransform();
    // A bytewise compare with the last world transform means the inverse is recomputed, and the
    // view-projection and frustum marked dirty, only when the camera or a parent moved.
    if (std::memcmp(world.m, _viewInverse.m, sizeof(world.m)) != 0) {
        _viewProjectionDirty = true;
        _frustumDirty = true;
        _viewInverse = world;
        _view = world.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() {
    // Called first so that movement sets the dirty flag before it is tested.
    getViewMatrix();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        Mat4::multiply(_projection, _view, &_viewProjection);
    }
    return _viewProjection;
}

float Camera::getViewDepth(const Mat4& transform) const {
    // As a const method, it inverts the world transform afresh instead of using the cached view.
    const Mat4 view = getNodeToWorldTransform().getInversed();
    const float* v = view.m;
    const float tx = transform.m[12];
    const float ty = transform.m[13];
    const float tz = transform.m[14];
    // Negates the view-space z of the translation, so points ahead come out positive. For example,
    // a camera at z = 100 looking down -z and a point at z = 0 give -(0 - 100) = 100.
    return -(v[2] * tx + v[6] * ty + v[10] * tz + v[14]);
}

void Camera::setScene(Scene* scene) {
    // Setting the same scene again does nothing.
    if (_scene == scene) {
        return;
    }
    if (_scene) {
        auto& cameras = _scene->_cameras;
        auto it = std::find(cameras.begin(), cameras.end(), this);
        if (it != cameras.end()) {
            cameras.erase(it);
        }
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = scene->_cameras;
        // The duplicate check keeps the camera listed at most once.
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
        }
    }
}

void Camera::onEnter() {
    // Only a camera not yet registered looks up its scene, and it does so before Node::onEnter
    // runs.
    if (!_scene) {
        if (Scene* scene = getScene()) {
            setScene(scene);
        }
    }
    Node::onEnter();
}

void Camera::onExit() {
    // The camera leaves the scene's list before the base exit runs.
    setScene(nullptr);
    Node::onExit();
}

} // namespace lark
