/*
 * Sets the quad command type and derives the material id from the texture, blend pair and program
 * state; useMaterial then binds these, using the command's kept or stored model-view.
 */
#include "rendering/QuadCommand.h"

#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/MaterialID.h"

namespace lark {

QuadCommand::QuadCommand() {
    _type = Type::QUAD_COMMAND;
}

void QuadCommand::updateMaterialID() {
    _materialID = computeMaterialID(_glProgramState, _textureID, _blendType);
}

void QuadCommand::useMaterial() const {
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) {
        _glProgramState->apply(getModelView());
    }
}

} // namespace lark
