#include "rendering/Texture2D.h"

namespace lark {

namespace {
Texture2D::PixelFormat g_defaultPixelFormat = Texture2D::PixelFormat::AUTOMATIC;
}

void Texture2D::setDefaultPixelFormat(PixelFormat format) {
    g_defaultPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultPixelFormat() {
    return g_defaultPixelFormat;
}

} // namespace lark
