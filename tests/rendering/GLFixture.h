#pragma once

#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace lark::test {

/// A fresh 64 x 64 GL context per test. The process-wide state cache starts
/// clean for it, and the program and program-state caches, which hold GL
/// names of this context, are dropped before the context goes away.
class GLFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        ASSERT_TRUE(_gl.valid()) << _gl.error();
        GLStateCache::resetForNewContext();
        glViewport(0, 0, kSize, kSize);
    }

    void TearDown() override {
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLStateCache::resetForNewContext();
    }

    GLTestContext _gl{kSize, kSize};
};

} // namespace lark::test
