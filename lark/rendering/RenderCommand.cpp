/*
 * Gives a command's depth in the visiting camera's view, or 0 when no camera is visiting.
 */
#include "rendering/RenderCommand.h"

#include "rendering/Camera.h"

namespace lark {

float RenderCommand::viewDepthOf(const Mat4& modelViewTransform) {
    const Camera* camera = Camera::getVisitingCamera();
    return camera ? camera->getViewDepth(modelViewTransform) : 0.0f;
}

} // namespace lark
