#pragma once

#include <cstdint>

namespace lark {

/// The bit depths asked of the GL surface; read when a GL view is created.
struct GLContextAttributes {
    int32_t redBits = 5;
    int32_t greenBits = 6;
    int32_t blueBits = 5;
    int32_t alphaBits = 0;
    int32_t depthBits = 16;
    int32_t stencilBits = 0;
};

} // namespace lark
