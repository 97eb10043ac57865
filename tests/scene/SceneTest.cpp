#include "scene/Scene.h"
#include "core/Director.h"
#include "rendering/Camera.h"
#include "scene/Node.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lark::Camera;
using lark::Node;
using lark::Scene;
using lark::test::DirectorHarness;

// Records which camera was visiting at each of its draws.
class Witness : public Node {
public:
    explicit Witness(std::vector<const Camera*>* seen) : _seen(seen) {}
    void draw(lark::Renderer*, const lark::Mat4&, uint32_t) override {
        _seen->push_back(Camera::getVisitingCamera());
    }

private:
    std::vector<const Camera*>* _seen;
};

TEST(Scene, TakesTheWindowSizeAndPlacesChildrenInWindowCoordinates) {
    DirectorHarness harness;
    harness.installView();
    Scene* scene = Scene::create();
    EXPECT_EQ(scene->getContentSize(), lark::Size(640, 1136));
    EXPECT_EQ(scene->getAnchorPoint(), lark::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    auto* child = new Node();
    child->setPosition(lark::Vec2(10, 20));
    scene->addChild(child);
    child->release();
    lark::Vec2 world = child->convertToWorldSpace(lark::Vec2::ZERO);
    EXPECT_FLOAT_EQ(world.x, 10);
    EXPECT_FLOAT_EQ(world.y, 20);
    ASSERT_NE(scene->getDefaultCamera(), nullptr);
    EXPECT_EQ(scene->getDefaultCamera()->getParent(), scene);
}

TEST(Scene, RendersOncePerVisibleCameraWithTheDefaultCameraLast) {
    DirectorHarness harness;
    lark::Director* director = harness.director();
    std::vector<const Camera*> seen;
    Scene* scene = Scene::create();
    auto* witness = new Witness(&seen);
    witness->setCameraMask(0xFFFF);
    scene->addChild(witness);
    witness->release();

    scene->render(director->getRenderer());
    EXPECT_TRUE(seen.empty()) << "a scene that has not entered has no cameras";

    Camera* extra = Camera::create();
    extra->setCameraFlag(2);
    Camera* secondDefault = Camera::create();
    Camera* hidden = Camera::create();
    hidden->setCameraFlag(4);
    hidden->setVisible(false);
    scene->addChild(extra);
    scene->addChild(secondDefault);
    scene->addChild(hidden);
    scene->onEnter();
    EXPECT_EQ(scene->getCameras().size(), 4u);

    const lark::Mat4 projection = director->getMatrix(lark::MatrixStackKind::MATRIX_STACK_PROJECTION);
    scene->render(director->getRenderer());
    // Of the two cameras of flag 1 only the later draws, after the others.
    EXPECT_EQ(seen, (std::vector<const Camera*>{extra, secondDefault}));
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);
    EXPECT_EQ(director->getMatrix(lark::MatrixStackKind::MATRIX_STACK_PROJECTION), projection);

    // Cameras leave the list when the scene exits, and enter it once only.
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
    scene->onEnter();
    scene->onEnter();
    EXPECT_EQ(scene->getCameras().size(), 4u);
    scene->onExit();
}

} // namespace
