/*
 * Records what is needed to draw a texture atlas in one command and replays it in draw. The
 * texture name is read from the atlas once, in init, while the program, blend pair, atlas and
 * model-view are stored as given.
 */
#include "rendering/BatchCommand.h"

#include "rendering/GLProgram.h"
#include "rendering/GLStateCache.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"

namespace lark {

BatchCommand::BatchCommand() {
    _type = Type::BATCH_COMMAND;
}

void BatchCommand::init(float globalZOrder, GLProgram* program, BlendFunc blendType,
                        TextureAtlas* textureAtlas, const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    // The name is captured here: if the atlas's texture changes later, draw still binds the old
    // name until init runs again.
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0;
    _program = program;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _mv = modelViewTransform;
}

void BatchCommand::draw() {
    // Without a program, glUseProgram is not called, so whatever program is current draws the
    // quads.
    if (_program) {
        _program->use();
        _program->setBuiltinUniforms(_mv);
    }
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blendType.src, _blendType.dst);
    if (_textureAtlas) {
        _textureAtlas->drawAllQuads();
    }
}

} // namespace lark
