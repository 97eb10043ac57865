#pragma once

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"
#include "support/GLTestContext.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace lark::test {

/// A 320 x 160 GL context with a fresh director whose GL view has the same
/// size in points, in the 2D projection: window pixels and points coincide.
/// Scenes run here are drawn by the director's own frame.
class LabelRig : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 160;

    void SetUp() override {
        ASSERT_TRUE(_gl.valid()) << _gl.error();
        GLStateCache::resetForNewContext();
        glViewport(0, 0, kWidth, kHeight);
        _director = Director::getInstance();
        auto* view = new FakeGLView(nullptr, kWidth, kHeight);
        _director->setGLView(view);
        view->release();
        _director->setProjection(Director::Projection::_2D);
        glClearColor(0, 0, 0, 1);
        _scene = Scene::create();
        _director->runWithScene(_scene);
    }

    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (_director) {
            _director->end();
            _director->mainLoop();
        }
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GLStateCache::resetForNewContext();
    }

    /// Draws one frame and reads the whole picture back.
    PixelImage frame() {
        _director->mainLoop();
        return readPixels(0, 0, kWidth, kHeight);
    }

    GLTestContext _gl{kWidth, kHeight};
    Director* _director = nullptr;
    Scene* _scene = nullptr;
};

} // namespace lark::test
