/*
 * Builds the scene root with a centred anchor, a retained default camera listed as its child, and
 * a listener that re-initialises that camera when the director's projection changes. render walks
 * the cameras each frame, setting the visiting camera, and draws the tree once per camera between
 * a pushed and a popped projection matrix. The destructor detaches lights and cameras still
 * registered and drops the camera and the listener.
 */
#include "scene/Scene.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/StringUtils.h"
#include "rendering/Camera.h"
#include "rendering/Renderer.h"
#include "scene/BaseLight.h"

namespace lark {

Scene* Scene::create() {
    return makeRef<Scene>();
}

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Held here as well as listed: removing every child of the scene takes
    // it out of the tree, not out of the scene's hands.
    _defaultCamera = Camera::create();
    if (_defaultCamera) {
        _defaultCamera->retain();
        addChild(_defaultCamera);
    }
    if (_eventDispatcher) {
        _projectionListener = _eventDispatcher->addCustomListener(
            Director::EVENT_PROJECTION_CHANGED, [this](EventCustom* event) { onProjectionChanged(event); });
        safeRetain(_projectionListener);
    }
}

Scene::~Scene() {
    // Lights still listed (a tree torn down without its exit) forget this scene.
    for (BaseLight* light : std::vector<BaseLight*>(_lights)) {
        light->setScene(nullptr);
    }
    for (Camera* camera : std::vector<Camera*>(_cameras)) {
        camera->setScene(nullptr);
    }
    safeRelease(_defaultCamera);
    // Removed only while both listener and dispatcher exist; the reference retained in the
    // constructor is dropped either way.
    if (_projectionListener && _eventDispatcher) {
        _eventDispatcher->removeEventListener(_projectionListener);
    }
    safeRelease(_projectionListener);
}

std::string Scene::description() const {
    return formatString("<Scene | tag = %d>", _tag);
}

void Scene::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    Node::addChild(child, localZOrder, tag);
}

void Scene::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    Node::addChild(child, localZOrder, name);
}

bool Scene::init() {
    setContentSize(_director->getWinSize());
    return true;
}

void Scene::onProjectionChanged(EventCustom* event) {
    if (_defaultCamera) {
        _defaultCamera->initForDirectorProjection();
    }
}

void Scene::renderWithCamera(Camera* camera, Renderer* renderer, const Mat4& transform) {
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION, camera->getViewProjectionMatrix());
    visit(renderer, transform, 0);
    // Drawn inside the pushed projection, so each camera's commands are rendered before the next
    // camera's matrix is loaded.
    renderer->render();
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
}

void Scene::render(Renderer* renderer) {
    const Mat4 transform = getNodeToParentTransform();
    Camera* defaultCamera = nullptr;
    for (size_t i = 0; i < _cameras.size(); ++i) {
        Camera* camera = _cameras[i];
        // A camera set invisible is skipped, and its visit is never made.
        if (!camera->isVisible()) {
            continue;
        }
        Camera::setVisitingCamera(camera);
        // With several flag-1 cameras each one overwrites the last, so only the final one draws.
        if (camera->getCameraFlag() == 1) {
            // The default camera draws last, over the others.
            defaultCamera = camera;
            continue;
        }
        renderWithCamera(camera, renderer, transform);
    }
    if (defaultCamera) {
        Camera::setVisitingCamera(defaultCamera);
        renderWithCamera(defaultCamera, renderer, transform);
    }
    // Cleared so no code outside render sees the last camera as visiting.
    Camera::setVisitingCamera(nullptr);
}

} // namespace lark
