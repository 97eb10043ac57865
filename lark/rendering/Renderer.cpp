#include "rendering/Renderer.h"

namespace lark {

Renderer::Renderer() = default;

Renderer::~Renderer() = default;

void Renderer::prepareForGLView() {}

void Renderer::clear() {}

void Renderer::render() {}

void Renderer::setDepthTest(bool enable) {}

} // namespace lark
