#include "rendering/QuadCommand.h"

#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/MaterialID.h"

namespace lark {

QuadCommand::QuadCommand() {
    _type = Type::QUAD_COMMAND;
}

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                       const BlendFunc& blendType, const TexturedQuad* quads, int64_t quadCount,
                       const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    _quads = quads;
    _quadsCount = quadCount;
    _mv = modelViewTransform;
    if (_textureID != textureID || _blendType.src != blendType.src || _blendType.dst != blendType.dst ||
        _glProgramState != glProgramState) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = glProgramState;
        updateMaterialID();
    }
}

void QuadCommand::updateMaterialID() {
    _materialID = computeMaterialID(_glProgramState, _textureID, _blendType);
}

void QuadCommand::useMaterial() const {
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) {
        _glProgramState->apply(_mv);
    }
}

} // namespace lark
