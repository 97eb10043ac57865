#include "rendering/RenderCommand.h"

#include "rendering/Camera.h"

namespace lark {

void RenderCommand::init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags) {
    _globalOrder = globalZOrder;
    if (flags & FLAGS_RENDER_AS_3D) {
        _is3D = true;
        const Camera* camera = Camera::getVisitingCamera();
        _depth = camera ? camera->getViewDepth(modelViewTransform) : 0.0f;
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

} // namespace lark
