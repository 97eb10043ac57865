#pragma once

#include "core/AutoreleasePool.h"
#include "core/Director.h"
#include "core/PoolManager.h"
#include "rendering/GLFixture.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"
#include "rendering/TexturedQuad.h"
#include "support/DirectorHarness.h"
#include "support/HiddenGLExtensions.h"
#include "support/Pixels.h"

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

namespace lark::test {

/// A quad covering (x, y)-(x + w, y + h) in its own space, white by default,
/// with the texture's top at the quad's top.
inline TexturedQuad quadAt(float x, float y, float w, float h, Color4B colour = Color4B::WHITE) {
    TexturedQuad quad;
    quad.tl = {Vec3(x, y + h, 0), colour, {0, 0}};
    quad.bl = {Vec3(x, y, 0), colour, {0, 1}};
    quad.tr = {Vec3(x + w, y + h, 0), colour, {1, 0}};
    quad.br = {Vec3(x + w, y, 0), colour, {1, 1}};
    return quad;
}

/// A 64 x 64 GL context with a director whose GL view is 64 x 64 points in
/// the 2D projection, so that GL window pixels and points coincide. Solid
/// textures made here are deleted at the end.
class RenderFixture : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::unique_ptr<HiddenGLExtensions> hidden;
        if (!withVertexArrayObjects()) {
            hidden = std::make_unique<HiddenGLExtensions>("vertex_array_object");
        }
        auto* view = new FakeGLView(nullptr, kSize, kSize);
        // Reads the GPU's extensions and lets the renderer make its buffers.
        _director->setGLView(view);
        view->release();
        _director->setProjection(Director::Projection::_2D);
        _renderer = _director->getRenderer();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        // What the test autoreleased goes while its director and GL context live.
        PoolManager::getInstance()->getCurrentPool()->clear();
        for (GLuint texture : _textures) {
            GLStateCache::deleteTexture(texture);
        }
        GLFixture::TearDown();
    }

    /// Whether the renderer may use vertex-array objects (the GPU has them).
    virtual bool withVertexArrayObjects() const { return true; }

    /// A 1 x 1 texture of one colour.
    GLuint solidTexture(Rgba colour) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        GLStateCache::bindTexture2D(texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const uint8_t pixel[4] = {colour.r, colour.g, colour.b, colour.a};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        _textures.push_back(texture);
        return texture;
    }

    /// The sprite program: positions arrive already transformed.
    static GLProgramState* spriteState() {
        return GLProgramState::getOrCreateForProgramKey(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    }

    /// A program with a user uniform (u_color): its commands never merge.
    static GLProgramState* uniformState() {
        return GLProgramState::getOrCreateForProgramKey(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
    }

    Renderer* _renderer = nullptr;
    std::vector<GLuint> _textures;
};

} // namespace lark::test
