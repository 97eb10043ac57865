#pragma once

#include "rendering/RenderFixture.h"
#include "scene/SpriteTextures.h"

#include <gtest/gtest.h>

namespace lark::test {

/// The render fixture with a 4 x 4 white texture, held for the test: what
/// the sprites of a test of the scene graph's changes are drawn with.
class WhiteTextureFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        _texture = solidTextureOf(4, 4, 255, 255, 255, 255);
        ASSERT_NE(_texture, nullptr);
        _texture->retain();
    }
    void TearDown() override {
        if (_texture) {
            _texture->release();
        }
        RenderFixture::TearDown();
    }

    Texture2D* _texture = nullptr;
};

} // namespace lark::test
