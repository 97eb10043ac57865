#include "core/Color4B.h"

#include "core/Color4F.h"

#include <cmath>

namespace lark {

namespace {

// channel x 255 truncated toward zero, keeping the low 8 bits. A product
// outside the range of a 32-bit integer (or NaN) has no meaningful low bits
// and gives 0 instead of an undefined conversion.
uint8_t toByte(float channel) {
    const float product = channel * 255.0f;
    if (!(std::fabs(product) < 2147483648.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(product)));
}

} // namespace

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a)) {}

} // namespace lark
