#include "rendering/Camera.h"

#include "scene/Scene.h"

#include <algorithm>

namespace lark {

const Camera* Camera::s_visitingCamera = nullptr;

Camera* Camera::create() {
    return makeRef<Camera>([](Camera* camera) { return camera->initForDirectorProjection(); });
}

bool Camera::initForDirectorProjection() {
    return true;
}

void Camera::setScene(Scene* scene) {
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
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
        }
    }
}

void Camera::onEnter() {
    if (!_scene) {
        if (Scene* scene = getScene()) {
            setScene(scene);
        }
    }
    Node::onEnter();
}

void Camera::onExit() {
    setScene(nullptr);
    Node::onExit();
}

} // namespace lark
