#pragma once

#include "scene/Node.h"

#include <string>
#include <vector>

namespace lark {

class BaseLight;
class Camera;
class EventCustom;
class EventListenerCustom;
class Renderer;

/// The root of a tree that the director runs. A scene owns a default
/// camera (its child, and held), keeps the cameras that entered it, and
/// renders itself once per camera and frame. It follows the director's
/// projection.
class Scene : public Node {
public:
    static Scene* create();

    Scene();
    ~Scene() override;

    std::string description() const override;
    using Node::addChild;
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override;
    /// Takes the director's window size as content size.
    bool init() override;

    /// Visits the tree once per visible camera and has the renderer draw each
    /// visit; cameras of flag 1 come last (only the last of them draws).
    void render(Renderer* renderer);

    const std::vector<Camera*>& getCameras() const { return _cameras; }
    Camera* getDefaultCamera() const { return _defaultCamera; }
    /// The running lights of the tree, in the order they entered (not retained).
    const std::vector<BaseLight*>& getLights() const { return _lights; }
    /// Re-initialises the default camera for the director's projection.
    void onProjectionChanged(EventCustom* event);

private:
    friend class BaseLight;
    friend class Camera;

    void renderWithCamera(Camera* camera, Renderer* renderer, const Mat4& transform);

    std::vector<Camera*> _cameras;
    std::vector<BaseLight*> _lights;
    Camera* _defaultCamera = nullptr;
    EventListenerCustom* _projectionListener = nullptr;
};

} // namespace lark
