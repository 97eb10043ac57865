/*
 * Converts a Color4B to a Color3B by copying three channels unchanged, without scaling.
 */
#include "core/Color3B.h"

#include "core/Color4B.h"

namespace lark {

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

} // namespace lark
