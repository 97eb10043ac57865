/*
 * Tests Scene through a DirectorHarness, each test building its own harness before creating a
 * scene. They check a new scene's size, anchor and default camera, and that rendering visits each
 * visible camera once with the default camera last. They also check that the default camera's
 * projection follows the director's, and the scene's description. Witness records
 * Camera::getVisitingCamera() at each of its draws, which gives the order in which cameras drew.
 * Cameras join the scene's list only between onEnter and onExit.
 */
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
    // The vector is borrowed, not owned, so it must outlive the witness.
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
    // With the anchor ignored for position, the centre anchor does not shift children, so a child
    // at (10, 20) stays at (10, 20) in world space.
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    auto* child = new Node();
    child->setPosition(lark::Vec2(10, 20));
    scene->addChild(child);
    // The scene keeps its own reference from addChild, so dropping the creating one leaves the
    // child alive.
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
    // All bits up to 0xFFFF are set, so flags 1, 2 and 4 all match and visibility alone decides
    // which cameras draw it.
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
    // Four: the default camera plus the three added, the hidden one included.
    EXPECT_EQ(scene->getCameras().size(), 4u);

    // Taken before rendering, to show that rendering leaves the projection stack as it found it.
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
    // The second onEnter must not list any camera twice, so the count stays at four.
    scene->onEnter();
    EXPECT_EQ(scene->getCameras().size(), 4u);
    scene->onExit();
}

TEST(Scene, TheDefaultCameraFollowsTheDirectorsProjection) {
    DirectorHarness harness;
    harness.installView();
    lark::Director* director = harness.director();
    director->setProjection(lark::Director::Projection::_3D);
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    const lark::Mat4 perspective = camera->getProjectionMatrix();

    director->setProjection(lark::Director::Projection::_2D);
    // Orthographic over the window: (640, 1136) lands on clip (1, 1).
    const lark::Mat4& ortho = camera->getProjectionMatrix();
    EXPECT_NE(ortho, perspective);
    // m[0] and m[12] scale and offset x, so the right edge 640 maps to 1; m[5] and m[13] take the
    // top edge 1136 to 1 in the same way.
    EXPECT_FLOAT_EQ(ortho.m[0] * 640 + ortho.m[12], 1.0f);
    EXPECT_FLOAT_EQ(ortho.m[5] * 1136 + ortho.m[13], 1.0f);

    director->setProjection(lark::Director::Projection::_3D);
    EXPECT_EQ(camera->getProjectionMatrix(), perspective);
}

TEST(Scene, DescribesItselfWithItsTag) {
    DirectorHarness harness;
    Scene* scene = Scene::create();
    scene->setTag(3);
    EXPECT_EQ(scene->description(), "<Scene | tag = 3>");
}

} // namespace
