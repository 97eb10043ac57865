/*
 * Checks that cameras made by Camera::create agree with the director's current projection for a
 * 640 by 1136 window, in both 2D and 3D. A fixture installs a view through the harness before each
 * test, so the director has a window size when cameras and scenes are created. Two helpers compare
 * matrices element by element with a magnitude-scaled tolerance and push a vector through a
 * matrix. The cases cover default placement, view points carried through the camera back to window
 * coordinates, a scene's default camera following projection changes, lookAt, and moving the
 * camera.
 */
#include "rendering/Camera.h"

#include "core/Director.h"
#include "core/Vec4.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using lark::Camera;
using lark::Director;
using lark::Mat4;
using lark::MatrixStackKind;
using lark::Vec2;
using lark::Vec3;
using lark::Vec4;

// The expected numbers below assume the installed view is this size: its centre is (320, 568) and
// its aspect ratio is 640 / 1136 = 0.5634.
constexpr float kWidth = 640;
constexpr float kHeight = 1136;

::testing::AssertionResult matricesNear(const Mat4& actual, const Mat4& expected, float relative) {
    for (int i = 0; i < 16; ++i) {
        // The floor of 1 turns the relative tolerance into an absolute one near zero: with 1e-4,
        // an expected 0 allows 1e-4 and an expected 2000 allows 0.2.
        const float tolerance = relative * std::max(1.0f, std::fabs(expected.m[i]));
        // Written as a negated <= so that a NaN element fails instead of passing.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual.m[i] << " instead of " << expected.m[i];
        }
    }
    return ::testing::AssertionSuccess();
}

Vec4 transform(const Mat4& m, const Vec4& v) {
    Vec4 out;
    m.transformVector(v, &out);
    return out;
}

class CameraTest : public ::testing::Test {
protected:
    // Runs before every test so that Camera::create and Scene::create find a window size on the
    // director.
    void SetUp() override { _harness.installView(); }

    Director* director() { return _harness.director(); }

    lark::test::DirectorHarness _harness;
};

struct ProjectionCase {
    const char* name;
    Director::Projection projection;
};

const ProjectionCase kProjections[] = {
    {"2D", Director::Projection::_2D},
    {"3D", Director::Projection::_3D},
};

TEST_F(CameraTest, DefaultCameraReproducesTheDirectorsProjection) {
    for (const ProjectionCase& c : kProjections) {
        SCOPED_TRACE(c.name);
        director()->setProjection(c.projection);
        Camera* camera = Camera::create();
        ASSERT_NE(camera, nullptr);
        const Mat4& directorProjection = director()->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
        EXPECT_TRUE(matricesNear(camera->getViewProjectionMatrix(), directorProjection, 1e-4f));
    }
}

TEST_F(CameraTest, DefaultCamerasArePlacedForTheWindow) {
    director()->setProjection(Director::Projection::_3D);
    Camera* camera3D = Camera::create();
    // The eye distance is the camera's expected z: 1136 / 1.1566 ≈ 982.19. The far plane adds half
    // the window height to it: 982.19 + 568 = 1550.19.
    const float eye = kHeight / 1.1566f;
    EXPECT_NEAR(camera3D->getPosition3D().x, 320, 1e-4);
    EXPECT_NEAR(camera3D->getPosition3D().y, 568, 1e-4);
    EXPECT_NEAR(camera3D->getPosition3D().z, 982.19f, 0.01);
    EXPECT_NEAR(camera3D->getFarPlane(), 1550.19f, 0.01);
    EXPECT_NEAR(camera3D->getNearPlane(), 10, 0);
    EXPECT_NEAR(camera3D->getAspectRatio(), 0.5634f, 1e-4);
    EXPECT_NEAR(camera3D->getFieldOfView(), 60, 0);
    // Looking straight down -z: no rotation.
    const Vec3 rotation = camera3D->getRotation3D();
    EXPECT_NEAR(rotation.x, 0, 1e-3);
    EXPECT_NEAR(rotation.y, 0, 1e-3);
    EXPECT_NEAR(rotation.z, 0, 1e-3);
    // A point at the window's centre on z = 0 lies at the eye distance.
    Mat4 atTarget;
    Mat4::createTranslation(320, 568, 0, &atTarget);
    // A point at the target lies exactly the eye distance in front of the camera. A point 100
    // further down -z is 100 deeper.
    EXPECT_NEAR(camera3D->getViewDepth(atTarget), eye, 1e-3);
    Mat4 behindTarget;
    Mat4::createTranslation(0, 0, -100, &behindTarget);
    EXPECT_NEAR(camera3D->getViewDepth(behindTarget), eye + 100, 1e-3);

    director()->setProjection(Director::Projection::_2D);
    Camera* camera2D = Camera::create();
    // In 2D the view is the identity, so the view-projection is the orthographic projection alone.
    EXPECT_EQ(camera2D->getViewMatrix(), Mat4::IDENTITY);
    // (0, 0) maps to the bottom-left corner and (w, h) to the top-right one.
    const Vec4 bottomLeft = transform(camera2D->getViewProjectionMatrix(), Vec4(0, 0, 0, 1));
    const Vec4 topRight = transform(camera2D->getViewProjectionMatrix(), Vec4(kWidth, kHeight, 0, 1));
    EXPECT_NEAR(bottomLeft.x, -1, 1e-6);
    EXPECT_NEAR(bottomLeft.y, -1, 1e-6);
    EXPECT_NEAR(topRight.x, 1, 1e-6);
    EXPECT_NEAR(topRight.y, 1, 1e-6);
}

TEST_F(CameraTest, APointThroughTheCameraLandsWhereTheDirectorConvertsTheViewPoint) {
    const Vec2 viewPoints[] = {{0, 0}, {320, 568}, {640, 1136}, {100, 900}, {633, 17}};
    for (const ProjectionCase& c : kProjections) {
        SCOPED_TRACE(c.name);
        director()->setProjection(c.projection);
        Camera* camera = Camera::create();
        for (const Vec2& point : viewPoints) {
            SCOPED_TRACE(::testing::Message() << "view point " << point.x << ", " << point.y);
            // The point is converted the way the director does it, then sent through the camera.
            // It must land back on the original view point.
            const Vec2 gl = director()->viewPointToGL(point);
            const Vec4 clip = transform(camera->getViewProjectionMatrix(), Vec4(gl.x, gl.y, 0, 1));
            // Clip space is divided by w and mapped from [-1, 1] to [0, width]. A clip x of 0
            // gives 320. Y is inverted because view points count downward from the top.
            const float windowX = (clip.x / clip.w + 1) / 2 * kWidth;
            const float windowYDown = (1 - clip.y / clip.w) / 2 * kHeight;
            EXPECT_NEAR(windowX, point.x, 0.05);
            EXPECT_NEAR(windowYDown, point.y, 0.05);
        }
    }
}

TEST_F(CameraTest, TheScenesDefaultCameraFollowsProjectionChanges) {
    director()->setProjection(Director::Projection::_3D);
    lark::Scene* scene = lark::Scene::create();
    // The scene is created under 3D and switched to 2D afterwards. Its default camera must take
    // the new orthographic projection, with near -1024 and far 1024.
    director()->setProjection(Director::Projection::_2D);
    Mat4 orthographic;
    Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &orthographic);
    EXPECT_TRUE(matricesNear(scene->getDefaultCamera()->getViewProjectionMatrix(), orthographic, 1e-6f));

    // A custom projection leaves the camera as it was.
    director()->setProjection(Director::Projection::CUSTOM);
    EXPECT_TRUE(matricesNear(scene->getDefaultCamera()->getViewProjectionMatrix(), orthographic, 1e-6f));
}

TEST_F(CameraTest, LookAtPutsTheTargetStraightAhead) {
    struct Case {
        const char* name;
        Vec3 eye;
        Vec3 target;
    };
    const Case cases[] = {
        {"down -z", {0, 0, 10}, {0, 0, 0}},
        {"from +x", {10, 0, 0}, {0, 0, 0}},
        {"from below and behind", {3, -40, -25}, {5, 5, 5}},
        {"oblique", {100, 200, 300}, {-50, 20, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* camera = Camera::create();
        camera->setPosition3D(c.eye);
        camera->lookAt(c.target, Vec3(0, 1, 0));
        Vec3 toTarget;
        Vec3::subtract(c.target, c.eye, &toTarget);
        const Vec4 seen = transform(camera->getViewMatrix(), Vec4(c.target.x, c.target.y, c.target.z, 1));
        // The tolerances scale with the eye-to-target distance, so distant targets get
        // proportionally looser bounds.
        EXPECT_NEAR(seen.x, 0, 1e-3 * toTarget.length());
        EXPECT_NEAR(seen.y, 0, 1e-3 * toTarget.length());
        EXPECT_NEAR(seen.z, -toTarget.length(), 1e-3 * toTarget.length());
        // The position stays where it was.
        EXPECT_NEAR(camera->getPosition3D().x, c.eye.x, 1e-4);
        EXPECT_NEAR(camera->getPosition3D().z, c.eye.z, 1e-4);
    }
}

TEST_F(CameraTest, MovingTheCameraRefreshesViewAndViewProjection) {
    director()->setProjection(Director::Projection::_2D);
    Camera* camera = Camera::create();
    const Mat4 before = camera->getViewProjectionMatrix();
    // Moving the camera must rebuild both matrices. The view becomes a translation by the negated
    // position, and the view-projection becomes projection times view. A cached view-projection
    // would still equal before.
    camera->setPosition(Vec2(100, 50));
    const Mat4& view = camera->getViewMatrix();
    Mat4 expectedView;
    Mat4::createTranslation(-100, -50, 0, &expectedView);
    EXPECT_TRUE(matricesNear(view, expectedView, 1e-6f));
    Mat4 expected;
    Mat4::multiply(camera->getProjectionMatrix(), expectedView, &expected);
    EXPECT_TRUE(matricesNear(camera->getViewProjectionMatrix(), expected, 1e-6f));
    EXPECT_NE(camera->getViewProjectionMatrix(), before);
}

} // namespace
