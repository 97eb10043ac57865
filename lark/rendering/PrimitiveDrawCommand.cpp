/*
 * Records one primitive draw and replays it: init stores the texture, program state, blend pair,
 * primitive and model-view, and draw sets that GL state before drawing the primitive and adding it
 * to the renderer's statistics.
 */
#include "rendering/PrimitiveDrawCommand.h"

#include "core/Director.h"
#include "rendering/DrawPrimitive.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"

#include <algorithm>

namespace lark {

PrimitiveDrawCommand::PrimitiveDrawCommand() {
    _type = Type::PRIMITIVE_COMMAND;
}

void PrimitiveDrawCommand::init(float globalZOrder, GLuint textureID, GLProgramState* programState,
                                const BlendFunc& blend, DrawPrimitive* primitive, const Mat4& modelView,
                                uint32_t flags) {
    RenderCommand::init(globalZOrder, modelView, flags);
    _textureID = textureID;
    _programState = programState;
    _blend = blend;
    _primitive = primitive;
    _mv = modelView;
}

void PrimitiveDrawCommand::draw() {
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::setBlendFunc(_blend.src, _blend.dst);
    if (_programState) {
        _programState->apply(_mv);
    }
    // Without a primitive, the texture, blend pair and program state are still applied, but
    // nothing is drawn or counted.
    if (!_primitive) {
        return;
    }
    _primitive->draw();
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        // A negative count is clamped to 0 before the unsigned cast, so the vertex total cannot
        // wrap around to a huge number.
        renderer->addDrawnVertices(static_cast<uint64_t>(std::max(_primitive->getCount(), 0)));
    }
}

} // namespace lark
