#pragma once

#include "core/Director.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace lark::test {

/// A fresh 64 x 64 GL context and a fresh director per test. The
/// process-wide state cache starts clean for the context; at the end the
/// director is shut down the way the frame loop does it, which drops the
/// program and program-state caches (they hold GL names of this context)
/// before the context goes away.
class GLFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        ASSERT_TRUE(_gl.valid()) << _gl.error();
        GLStateCache::resetForNewContext();
        glViewport(0, 0, kSize, kSize);
        _director = Director::getInstance();
        ASSERT_NE(_director, nullptr);
    }

    void TearDown() override {
        if (_director) {
            _director->end();
            _director->mainLoop();
        }
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLStateCache::resetForNewContext();
    }

    Director* _director = nullptr;

    GLTestContext _gl{kSize, kSize};
};

} // namespace lark::test
