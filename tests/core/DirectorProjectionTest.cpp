#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/GLView.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace lark;

class DirectorProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.valid()) << gl.error();
        director = harness.director();
        director->getEventDispatcher()->addCustomListener(
            "director_projection_changed", [this](EventCustom* e) { announced.push_back(e->getUserData()); });
    }
    // A GL view of 640 x 1136 pixels whose design resolution is the same.
    void installView() { view = harness.installView(); }

    lark::test::GLTestContext gl{16, 16};
    lark::test::DirectorHarness harness;
    Director* director = nullptr;
    GLView* view = nullptr;
    std::vector<void*> announced;
};

// The director's dispatcher stays off until the director has a GL view, and
// it is turned on last: neither a projection set before the view nor the one
// applied while installing it is announced.
TEST_F(DirectorProjectionTest, NothingIsAnnouncedBeforeTheGLView) {
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    director->setProjection(Director::Projection::_2D);
    EXPECT_TRUE(announced.empty());
    installView();
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_TRUE(announced.empty());
    director->setProjection(Director::Projection::_3D);
    EXPECT_EQ(announced, std::vector<void*>{director});
}

// 60 degree perspective, near 10, eye at height / 1.1566 and far plane at
// the eye distance plus half the height, looking down at the window's centre.
TEST_F(DirectorProjectionTest, DefaultPerspectiveNumbers) {
    installView();
    EXPECT_EQ(director->getProjection(), Director::Projection::_3D);
    EXPECT_EQ(director->getWinSize(), Size(640, 1136));
    EXPECT_NEAR(director->getEyeDistance(), 982.19, 0.01);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);

    // Take the view matrix off the projection top and read the frustum.
    Mat4 view;
    Mat4::createLookAt(Vec3(320, 568, 982.19f), Vec3(320, 568, 0), Vec3(0, 1, 0), &view);
    const Mat4 perspective =
        director->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION) * view.getInversed();
    EXPECT_NEAR(perspective.m[5], 1.7320508, 1e-4); // 1 / tan(30 degrees)
    EXPECT_NEAR(perspective.m[0], 1.7320508 * 1136 / 640, 1e-4);
    const float nearPlane = perspective.m[14] / (perspective.m[10] - 1);
    const float farPlane = perspective.m[14] / (perspective.m[10] + 1);
    EXPECT_NEAR(nearPlane, 10, 0.01);
    EXPECT_NEAR(farPlane, 1550.2, 0.1);

    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 640, 1136}));
}

// View points (origin top left) become GL points (origin bottom left) on the
// plane z = 0. Under the perspective the frustum there is a little smaller
// than the window.
TEST_F(DirectorProjectionTest, ViewPointToGL) {
    installView();
    struct Case {
        Director::Projection projection;
        Vec2 view;
        Vec2 gl;
        float tolerance;
    };
    const std::vector<Case> cases = {
        {Director::Projection::_3D, Vec2(0, 0), Vec2(0.53f, 1135.07f), 0.01f},
        {Director::Projection::_3D, Vec2(320, 568), Vec2(320, 568), 0.01f},
        {Director::Projection::_3D, Vec2(640, 1136), Vec2(639.47f, 0.93f), 0.01f},
        {Director::Projection::_2D, Vec2(0, 0), Vec2(0, 1136), 1e-3f},
        {Director::Projection::_2D, Vec2(160, 100), Vec2(160, 1036), 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "projection " << static_cast<int>(c.projection) << " at ("
                                        << c.view.x << ", " << c.view.y << ")");
        director->setProjection(c.projection);
        const Vec2 gl = director->viewPointToGL(c.view);
        EXPECT_NEAR(gl.x, c.gl.x, c.tolerance);
        EXPECT_NEAR(gl.y, c.gl.y, c.tolerance);
    }
}

// Every mode is stored and announced with the director as user data; the
// custom mode leaves the matrices alone.
TEST_F(DirectorProjectionTest, EveryModeIsAnnounced) {
    installView();
    announced.clear();
    director->setProjection(Director::Projection::_2D);
    const Mat4 projection2D = director->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, 640, 0, 1136, -1024, 1024, &ortho);
    EXPECT_EQ(projection2D, ortho);

    director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW,
                         Mat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
    const Mat4 modelView = director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    director->setProjection(Director::Projection::CUSTOM);
    EXPECT_EQ(director->getProjection(), Director::Projection::CUSTOM);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION), projection2D);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), modelView);

    director->setProjection(Director::Projection::_3D);
    EXPECT_EQ(director->getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);
    EXPECT_EQ(announced, (std::vector<void*>{director, director, director}));
}

// A new design resolution on the installed view becomes the window size and
// re-applies the projection.
TEST_F(DirectorProjectionTest, DesignResolutionChangeReappliesTheProjection) {
    installView();
    announced.clear();
    view->setFrameSize(750, 1334);
    view->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
    EXPECT_EQ(director->getWinSize(), Size(640, 1139));
    EXPECT_NEAR(director->getEyeDistance(), 1139 / 1.1566, 0.01);
    EXPECT_EQ(announced.size(), 1u);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 750, 1334}));
}

} // namespace
