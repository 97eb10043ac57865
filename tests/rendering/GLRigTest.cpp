/*
 * Checks that the GL test rig works: it creates a 32x16 context, confirms it reports OpenGL ES,
 * clears the whole surface, clears an 8x8 scissored corner to blue, and reads the pixels back.
 */
#include "support/GLTestContext.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace {

using lark::test::GLTestContext;
using lark::test::Rgba;

TEST(GLRig, ClearColourReadsBack) {
    GLTestContext gl(32, 16);
    ASSERT_TRUE(gl.valid()) << gl.error();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES"), std::string::npos) << version;

    glViewport(0, 0, 32, 16);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    auto image = lark::test::readPixels(0, 0, 32, 16);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Starts at x 8 to skip the blue corner. The 0.5 green clears to 127 or 128 depending on
    // rounding, which the tolerance of 1 covers.
    EXPECT_TRUE(lark::test::regionNear(image, 8, 0, 24, 16, Rgba{255, 128, 0, 255}, 1, "GLRig_clear"));
    EXPECT_TRUE(lark::test::regionNear(image, 0, 0, 8, 8, Rgba{0, 0, 255, 255}, 1, "GLRig_clear"));
}

} // namespace
