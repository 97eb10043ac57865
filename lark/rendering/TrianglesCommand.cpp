/*
 * Records one batch of indexed triangles with its texture, blend pair and program state, and later
 * applies that material for drawing. init caches a material id from those three, which is what the
 * renderer compares when it merges neighbouring commands.
 */
#include "rendering/TrianglesCommand.h"

#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/MaterialID.h"

namespace lark {

TrianglesCommand::TrianglesCommand() {
    _type = Type::TRIANGLES_COMMAND;
}

void TrianglesCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                            const BlendFunc& blendType, const Triangles& triangles,
                            const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    _triangles = triangles;
    _mv = modelViewTransform;
    // Comparing first keeps the cached id when the material is unchanged; the triangles and
    // model-view are stored either way.
    if (_textureID != textureID || _blendType.src != blendType.src || _blendType.dst != blendType.dst ||
        _glProgramState != glProgramState) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = glProgramState;
        _materialID = computeMaterialID(_glProgramState, _textureID, _blendType);
    }
}

void TrianglesCommand::useMaterial() const {
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) {
        _glProgramState->apply(_mv);
    }
}

} // namespace lark
