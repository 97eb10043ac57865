/*
 * Tests GLStateCache, a set of free functions that remember program, blend, texture-unit,
 * attribute-array and vertex-array state so that repeated requests do not reach GL. Each test
 * holds a GLCallLog and uses madeCalls to compare the exact sequence of GL calls since the last
 * check. The remembered state carries over from one call to the next within a test, so the order
 * of steps determines which calls are expected. Direct GL calls such as glIsEnabled and
 * glGetIntegerv confirm what the driver actually holds.
 */
#include "rendering/GLStateCache.h"

#include "core/Configuration.h"
#include "rendering/GLFixture.h"
#include "support/GLCallLog.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

#include <string>
#include <vector>

namespace {

using lark::test::GLCall;
using lark::test::GLCallLog;
namespace GLStateCache = lark::GLStateCache;

// Formats each call as name(arg, arg) followed by a space, or "(no calls)" for an empty list, for
// readable failure messages.
std::string describe(const std::vector<GLCall>& calls) {
    std::string text;
    for (const GLCall& call : calls) {
        text += call.name + "(";
        for (size_t i = 0; i < call.args.size(); ++i) {
            text += (i ? ", " : "") + std::to_string(call.args[i]);
        }
        text += ") ";
    }
    return text.empty() ? "(no calls)" : text;
}

/// The exact GL calls made since the log was last cleared; clears it.
::testing::AssertionResult madeCalls(GLCallLog& log, const std::vector<GLCall>& expected) {
    // The log is cleared after each check, so the next check sees only the calls made since this
    // one.
    const std::vector<GLCall> actual = log.calls();
    log.clear();
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i) {
        // Name and argument list must both match, in the same order.
        same = actual[i].name == expected[i].name && actual[i].args == expected[i].args;
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected " << describe(expected) << "\n  actual " << describe(actual);
}

class GLStateCacheTest : public lark::test::GLFixture {};

TEST_F(GLStateCacheTest, ProgramUseIsSentOnlyOnChange) {
    const GLuint first = glCreateProgram();
    const GLuint second = glCreateProgram();
    GLCallLog log;

    GLStateCache::useProgram(first);
    GLStateCache::useProgram(first);
    EXPECT_TRUE(madeCalls(log, {{"glUseProgram", {first}}}));

    GLStateCache::useProgram(second);
    GLStateCache::useProgram(first);
    EXPECT_TRUE(madeCalls(log, {{"glUseProgram", {second}}, {"glUseProgram", {first}}}));

    // Deleting the current program makes the cache forget it: the same name
    // (which GL may hand out again) is sent on its next use.
    GLStateCache::deleteProgram(first);
    GLStateCache::useProgram(first);
    EXPECT_TRUE(madeCalls(log, {{"glDeleteProgram", {first}}, {"glUseProgram", {first}}}));
    // Drains the error flag that using a deleted program name may raise.
    glGetError();

    // Deleting another program keeps the current one.
    GLStateCache::useProgram(second);
    GLStateCache::deleteProgram(first);
    GLStateCache::useProgram(second);
    // The second useProgram(second) sends nothing, because deleting a different program left the
    // cached current program alone.
    EXPECT_TRUE(madeCalls(log, {{"glUseProgram", {second}}, {"glDeleteProgram", {first}}}));
    GLStateCache::deleteProgram(second);
}

TEST_F(GLStateCacheTest, BlendPairsAreSentOnlyOnChange) {
    GLCallLog log;

    GLStateCache::setBlendFunc(GL_ONE, GL_ZERO);
    // The pair (GL_ONE, GL_ZERO) is sent as disabling blending, with no glBlendFunc.
    EXPECT_TRUE(madeCalls(log, {{"glDisable", {GL_BLEND}}}));
    GLStateCache::setBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(madeCalls(log, {}));

    GLStateCache::setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(
        madeCalls(log, {{"glEnable", {GL_BLEND}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLStateCache::setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(madeCalls(log, {}));

    // A pair that differs in one factor only is a change.
    GLStateCache::setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // glEnable is sent again along with the new pair, even though blending was already on.
    EXPECT_TRUE(madeCalls(log, {{"glEnable", {GL_BLEND}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}));

    // Applying directly neither consults nor changes the cache.
    GLStateCache::applyBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(madeCalls(log, {{"glDisable", {GL_BLEND}}}));
    GLStateCache::setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // The cache still holds (GL_SRC_ALPHA, GL_ONE), so nothing is sent, and GL keeps blending
    // disabled from the direct apply.
    EXPECT_TRUE(madeCalls(log, {}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLStateCacheTest, TextureBindsActivateUnitsOnlyWhenNeeded) {
    GLuint textures[2];
    glGenTextures(2, textures);
    const GLuint five = textures[0];
    const GLuint other = textures[1];
    GLCallLog log;

    // No unit is known to be active in a fresh context.
    GLStateCache::bindTexture2D(five);
    GLStateCache::bindTexture2D(five);
    EXPECT_TRUE(
        madeCalls(log, {{"glActiveTexture", {GL_TEXTURE0}}, {"glBindTexture", {GL_TEXTURE_2D, five}}}));

    // Unit 3 is activated once. Later binds on the active unit send only glBindTexture, and only
    // when the texture differs.
    GLStateCache::bindTexture2DOnUnit(3, five);
    GLStateCache::bindTexture2DOnUnit(3, other);
    GLStateCache::bindTexture2DOnUnit(3, five);
    EXPECT_TRUE(madeCalls(log, {{"glActiveTexture", {GL_TEXTURE3}},
                                {"glBindTexture", {GL_TEXTURE_2D, five}},
                                {"glBindTexture", {GL_TEXTURE_2D, other}},
                                {"glBindTexture", {GL_TEXTURE_2D, five}}}));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(five));

    // Units past the 16 the cache keeps are refused, not written past.
    GLStateCache::bindTexture2DOnUnit(16, other);
    GLStateCache::bindTexture2DOnUnit(1000, other);
    EXPECT_TRUE(madeCalls(log, {}));

    // Deleting a texture clears every unit holding it; other units keep theirs.
    GLStateCache::bindTexture2DOnUnit(5, other);
    log.clear();
    GLStateCache::deleteTexture(five);
    GLStateCache::bindTexture2DOnUnit(5, other);
    GLStateCache::bindTexture2DOnUnit(3, five);
    GLStateCache::bindTexture2D(five);
    // Units 3 and 0 both held five and were cleared, so each is activated and rebound. Unit 5
    // still held `other` and was active, so rebinding it sent nothing.
    EXPECT_TRUE(madeCalls(log, {{"glDeleteTextures", {1, five}},
                                {"glActiveTexture", {GL_TEXTURE3}},
                                {"glBindTexture", {GL_TEXTURE_2D, five}},
                                {"glActiveTexture", {GL_TEXTURE0}},
                                {"glBindTexture", {GL_TEXTURE_2D, five}}}));
    // Drains any error left by the binds of the deleted name.
    glGetError();
    GLStateCache::deleteTexture(other);
}

TEST_F(GLStateCacheTest, AttributeArraysToggleOnlyChangedBits) {
    GLCallLog log;
    // Bit i of the mask stands for attribute array i; changed bits are handled in ascending index
    // order.
    GLStateCache::enableVertexAttribArrays(0b101);
    EXPECT_TRUE(madeCalls(log, {{"glEnableVertexAttribArray", {0}}, {"glEnableVertexAttribArray", {2}}}));
    // Against 0b101, bit 0 turns off and bit 1 on. Bit 2 is unchanged and sends nothing.
    GLStateCache::enableVertexAttribArrays(0b110);
    EXPECT_TRUE(madeCalls(log, {{"glDisableVertexAttribArray", {0}}, {"glEnableVertexAttribArray", {1}}}));
    GLStateCache::enableVertexAttribArrays(0b110);
    EXPECT_TRUE(madeCalls(log, {}));
    // Only arrays 0-15 are managed.
    GLStateCache::enableVertexAttribArrays(0b110 | (1u << 16) | (1u << 31));
    EXPECT_TRUE(madeCalls(log, {}));
    GLStateCache::enableVertexAttribArrays(0);
    EXPECT_TRUE(madeCalls(log, {{"glDisableVertexAttribArray", {1}}, {"glDisableVertexAttribArray", {2}}}));
    GLint enabled = 1;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
}

TEST_F(GLStateCacheTest, VertexArrayObjectsFollowTheConfiguredSupport) {
    // Before the GPU facts are read the configuration reports no support:
    // nothing reaches GL.
    lark::Configuration::destroyInstance();
    GLCallLog log;
    // Without vertex-array support the bind is dropped, and enabling arrays goes straight to GL.
    GLStateCache::bindVertexArray(7);
    GLStateCache::enableVertexAttribArrays(0b1);
    EXPECT_TRUE(madeCalls(log, {{"glEnableVertexAttribArray", {0}}}));

    lark::Configuration::getInstance()->readGpuCapabilities();
    if (!lark::Configuration::getInstance()->supportsVertexArrayObject()) {
        lark::Configuration::destroyInstance();
        GTEST_SKIP() << "the GL driver has no vertex-array objects";
    }
    GLuint vertexArray = 0;
    // The extension entry point is fetched through EGL, since GLES2 headers declare it only as a
    // pointer type.
    auto genVertexArrays =
        reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(eglGetProcAddress("glGenVertexArraysOES"));
    ASSERT_NE(genVertexArrays, nullptr);
    genVertexArrays(1, &vertexArray);
    log.clear();

    // The first bind is sent and the second, for the same object, is skipped.
    GLStateCache::bindVertexArray(vertexArray);
    GLStateCache::bindVertexArray(vertexArray);
    // Enabling arrays unbinds the object first.
    GLStateCache::enableVertexAttribArrays(0b1);
    GLStateCache::enableVertexAttribArrays(0b1);
    // Array 0 was already enabled at the earlier enableVertexAttribArrays(0b1), so only the unbind
    // to 0 appears. The second call sees 0 already bound and sends nothing.
    EXPECT_TRUE(madeCalls(log, {{"glBindVertexArrayOES", {vertexArray}}, {"glBindVertexArrayOES", {0}}}));
    // Drops the configuration so later tests again start without the GPU facts.
    lark::Configuration::destroyInstance();
}

TEST_F(GLStateCacheTest, InvalidateMakesTheNextRequestsReachGL) {
    const GLuint program = glCreateProgram();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLStateCache::useProgram(program);
    GLStateCache::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLStateCache::bindTexture2DOnUnit(3, texture);
    GLStateCache::enableVertexAttribArrays(0b11);

    lark::Mat4 moved;
    lark::Mat4::createTranslation(1, 2, 3, &moved);
    // Pushes a level and loads a translation on each stack, so a reset is visible in all three.
    for (auto kind :
         {lark::MatrixStackKind::MATRIX_STACK_MODELVIEW, lark::MatrixStackKind::MATRIX_STACK_PROJECTION,
          lark::MatrixStackKind::MATRIX_STACK_TEXTURE}) {
        _director->pushMatrix(kind);
        _director->loadMatrix(kind, moved);
    }

    GLCallLog log;
    GLStateCache::invalidate();
    // The director's three stacks are back to one identity each.
    for (auto kind :
         {lark::MatrixStackKind::MATRIX_STACK_MODELVIEW, lark::MatrixStackKind::MATRIX_STACK_PROJECTION,
          lark::MatrixStackKind::MATRIX_STACK_TEXTURE}) {
        EXPECT_EQ(_director->getMatrix(kind), lark::Mat4::IDENTITY);
    }
    // Every request below matches what was set before invalidate, yet each one is sent again.
    GLStateCache::useProgram(program);
    GLStateCache::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The active unit is still known to be 3, so only the bind is sent.
    GLStateCache::bindTexture2DOnUnit(3, texture);
    // The remembered mask is empty again, so both arrays are enabled anew.
    GLStateCache::enableVertexAttribArrays(0b11);
    EXPECT_TRUE(madeCalls(log, {{"glUseProgram", {program}},
                                {"glEnable", {GL_BLEND}},
                                {"glBlendFunc", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
                                {"glBindTexture", {GL_TEXTURE_2D, texture}},
                                {"glEnableVertexAttribArray", {0}},
                                {"glEnableVertexAttribArray", {1}}}));

    // A reset for a fresh context forgets the active unit as well.
    GLStateCache::resetForNewContext();
    GLStateCache::bindTexture2DOnUnit(3, texture);
    EXPECT_TRUE(
        madeCalls(log, {{"glActiveTexture", {GL_TEXTURE3}}, {"glBindTexture", {GL_TEXTURE_2D, texture}}}));

    GLStateCache::deleteTexture(texture);
    GLStateCache::deleteProgram(program);
}

} // namespace
