#pragma once

#include "core/Director.h"
#include "core/GLView.h"
#include "core/Scheduler.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "scene/MoveBy.h"
#include "scene/Node.h"
#include "scene/RepeatForever.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace lark::test {

/// The stage of the sweeps that hand numbers no caller should give (not a
/// number, infinities, the float's extremes) to the engine's public setters:
/// a running scene on a 64 x 64 GL context, with a timer and an action of
/// its own. Each case gives its setter each number, draws frames, and then
/// the timer must still fire and the action still move, once the numbers
/// that set the whole engine (a time scale, the design size) are put back.
class BadNumberStage : public ::testing::Test {
protected:
    struct Case {
        const char* name;
        /// Makes what the case needs in `scene` and gives it the number.
        std::function<void(Scene* scene, float number)> give;
    };

    static std::vector<float> badNumbers() {
        const float inf = std::numeric_limits<float>::infinity();
        return {std::nanf(""), inf, -inf, std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max()};
    }

    void SetUp() override {
        ASSERT_TRUE(_gl.valid()) << _gl.error();
        GLStateCache::resetForNewContext();
        _harness.installView();
        _harness.director()->getGLView()->setDesignResolutionSize(64, 64, ResolutionPolicy::ShowAll);
    }
    void TearDown() override {
        _harness.director()->end();
        _harness.director()->mainLoop();
        _harness.forget();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLStateCache::resetForNewContext();
    }

    void sweep(const std::vector<Case>& cases) {
        Director* director = _harness.director();
        for (const Case& c : cases) {
            for (float number : badNumbers()) {
                SCOPED_TRACE(std::string(c.name) + " given " + std::to_string(number));
                Scene* scene = Scene::create();
                director->replaceScene(scene);
                _harness.frame();
                int ticks = 0;
                scene->scheduleCallback([&ticks](float) { ++ticks; }, 0.0f, "sweep");
                auto* mover = new Node();
                scene->addChild(mover);
                mover->release();
                mover->runAction(RepeatForever::create(MoveBy::create(1.0f, Vec3(60, 0, 0))));
                c.give(scene, number);
                _harness.frame();
                _harness.frame();
                director->getScheduler()->setTimeScale(1.0f);
                director->setAnimationInterval(1.0 / 60.0);
                director->getGLView()->setDesignResolutionSize(64, 64, ResolutionPolicy::ShowAll);
                const int ticksBefore = ticks;
                const float xBefore = mover->getPositionX();
                _harness.frame();
                _harness.frame();
                EXPECT_EQ(ticks, ticksBefore + 2) << "the timer stopped";
                EXPECT_GT(mover->getPositionX(), xBefore) << "the action stopped";
                scene->unscheduleByKey("sweep");
            }
        }
    }

    GLTestContext _gl{64, 64};
    DirectorHarness _harness;
};

} // namespace lark::test
