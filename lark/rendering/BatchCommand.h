#pragma once

#include "core/BlendFunc.h"
#include "core/Mat4.h"
#include "rendering/RenderCommand.h"

#include <GLES2/gl2.h>

namespace lark {

class GLProgram;
class TextureAtlas;

/// Draws a whole texture atlas with a program and blend pair. The atlas's
/// quads are drawn as they are; the model-view reaches the program through
/// its built-in uniforms. The command declares the quads' content by the
/// atlas's content generation, which every write to the quads renews.
class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override = default;

    /// Stores the program, blend pair and atlas (none retained) and the
    /// model-view; the texture is the atlas's.
    void init(float globalZOrder, GLProgram* program, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);

    /// Uses the program with the model-view, binds the texture, sets the
    /// blend pair and draws every quad of the atlas.
    void draw();

    GLuint getTextureID() const { return _textureID; }
    GLProgram* getProgram() const { return _program; }
    const BlendFunc& getBlendType() const { return _blendType; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const Mat4& getModelView() const { return _mv; }

private:
    GLuint _textureID = 0;
    GLProgram* _program = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

} // namespace lark
