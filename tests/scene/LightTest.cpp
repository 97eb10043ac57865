/*
 * Checks that each light joins its scene's light list when it enters the running tree, in the
 * order of entering, and leaves the list when its subtree is removed. It also checks that a
 * directional light's world direction is its given direction normalized, or, under a rotated
 * parent, the negated z axis of its node-to-world transform.
 */
#include "scene/BaseLight.h"

#include "core/Director.h"
#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/Scene.h"
#include "scene/SpotLight.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using lark::BaseLight;
using lark::Color3B;
using lark::DirectionalLight;
using lark::LightType;
using lark::Node;
using lark::Scene;
using lark::Vec3;
using lark::test::DirectorHarness;

TEST(Light, RunningLightsAreInTheirScenesListInTheOrderTheyEntered) {
    DirectorHarness harness;
    harness.installView();
    Scene* scene = Scene::create();
    harness.director()->runWithScene(scene);
    // The scene runs before any light is added, so that adding a light to it makes the light enter
    // at once.
    harness.frame();

    auto* group = new Node();
    auto* point = lark::PointLight::create(Vec3(1, 2, 3), Color3B(1, 2, 3), 5);
    auto* ambient = lark::AmbientLight::create(Color3B(4, 5, 6));
    auto* spot = lark::SpotLight::create(Vec3(0, 0, -1), Vec3(), Color3B(), 0.25f, 0.5f, 7);
    // The group is not in the scene yet, so the point light under it does not enter here.
    group->addChild(point);
    // Not running yet: a light joins only when it enters.
    auto* waiting = DirectionalLight::create(Vec3(0, -1, 0), Color3B());
    EXPECT_TRUE(scene->getLights().empty());

    scene->addChild(ambient);
    scene->addChild(group);
    group->addChild(spot);
    // The order follows entering: ambient enters by its own addChild, point when its group joins,
    // and spot last, under the group that is already running. Creation order would have put point
    // first.
    EXPECT_EQ(scene->getLights(), (std::vector<BaseLight*>{ambient, point, spot}));
    EXPECT_EQ(point->getLightType(), LightType::POINT);
    EXPECT_EQ(ambient->getLightType(), LightType::AMBIENT);
    EXPECT_EQ(spot->getLightType(), LightType::SPOT);
    EXPECT_EQ(waiting->getLightType(), LightType::DIRECTIONAL);
    EXPECT_FLOAT_EQ(point->getRange(), 5);
    // The angles are given in radians and kept as their cosines.
    EXPECT_FLOAT_EQ(spot->getCosInnerAngle(), std::cos(0.25f));
    EXPECT_FLOAT_EQ(spot->getCosOuterAngle(), std::cos(0.5f));

    // Leaving the tree (with the subtree it is in) takes it off the list.
    group->removeFromParent();
    EXPECT_EQ(scene->getLights(), (std::vector<BaseLight*>{ambient}));
    scene->addChild(waiting);
    EXPECT_EQ(scene->getLights(), (std::vector<BaseLight*>{ambient, waiting}));
    group->release();
}

TEST(Light, DirectionInWorldIsTheNegatedZAxisOfTheNodeToWorldTransform) {
    DirectorHarness harness;
    harness.installView();
    struct Case {
        Vec3 direction;
    };
    // Lengths other than one are normalized: (0, 0, 2) gives (0, 0, 1), and (1, -1, 1) gives
    // components of size about 0.57735.
    const Case cases[] = {{Vec3(0, 0, -1)}, {Vec3(0, 0, 2)}, {Vec3(3, 0, 0)}, {Vec3(1, -1, 1)}};
    for (const Case& c : cases) {
        DirectionalLight* light = DirectionalLight::create(c.direction, Color3B());
        Vec3 expected = c.direction;
        expected.normalize();
        const Vec3 actual = light->getDirectionInWorld();
        EXPECT_NEAR(actual.x, expected.x, 1e-5);
        EXPECT_NEAR(actual.y, expected.y, 1e-5);
        EXPECT_NEAR(actual.z, expected.z, 1e-5);
    }
    // A parent's turn turns the light: a quarter turn about z (clockwise in
    // this engine's convention) takes (1, 0, 0) to (0, -1, 0) or (0, 1, 0).
    auto* parent = new Node();
    DirectionalLight* light = DirectionalLight::create(Vec3(1, 0, 0), Color3B());
    parent->addChild(light);
    parent->setRotation(90);
    const lark::Mat4 world = light->getNodeToWorldTransform();
    const Vec3 direction = light->getDirectionInWorld();
    EXPECT_FLOAT_EQ(direction.x, -world.m[8]);
    EXPECT_FLOAT_EQ(direction.y, -world.m[9]);
    EXPECT_FLOAT_EQ(direction.z, -world.m[10]);
    // Either sign of y is accepted, so the test does not fix which way the rotation turns.
    EXPECT_NEAR(std::fabs(direction.y), 1, 1e-5);
    EXPECT_NEAR(direction.x, 0, 1e-5);
    parent->release();
}

} // namespace
