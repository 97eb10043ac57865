#pragma once

#include "core/Director.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"
#include "support/HangLimit.h"

#include <gtest/gtest.h>

namespace lark::test {

/// The stage of the widgets' randomized tests, whose seeds share it: a
/// 64 x 64 GL context, the state cache clean for it, and a director on a
/// fake clock with a fake GL view. At the end the director is shut down as
/// the frame loop does it, the video players' threads have ended, and the
/// program caches (GL names of this context) go before the context does.
class RandomScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_gl.valid()) << _gl.error();
        GLStateCache::resetForNewContext();
        _harness.installView();
    }
    void TearDown() override {
        _harness.director()->end();
        _harness.director()->mainLoop();
        _harness.forget();
        // The video widgets' player threads end before the program does.
        EXPECT_TRUE(UIVideoViewWrapperIos::waitForStoppedPlayers(hangLimit()));
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLStateCache::resetForNewContext();
    }

    GLTestContext _gl{64, 64};
    DirectorHarness _harness;
};

} // namespace lark::test
