/*
 * Converts byte colours to floats by dividing by 255: a channel of 255 gives 1.0, and 128 gives
 * about 0.502.
 */
#include "core/Color4F.h"

#include "core/Color3B.h"
#include "core/Color4B.h"

namespace lark {

Color4F::Color4F(const Color3B& color)
    : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(1.0f) {}

Color4F::Color4F(const Color4B& color)
    : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f) {}

} // namespace lark
