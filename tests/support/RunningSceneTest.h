#pragma once

#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

namespace lark::test {

/// A running scene on the harness's fake GL view, for tests that drive
/// input through the view and the dispatcher.
class RunningSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        _view = _harness.installView();
        _scene = Scene::create();
        _harness.director()->runWithScene(_scene);
        _harness.frame();
        ASSERT_TRUE(_scene->isRunning());
    }

    DirectorHarness _harness;
    GLView* _view = nullptr;
    Scene* _scene = nullptr;
};

} // namespace lark::test
