/*
 * Arithmetic on a width and height pair: each operator acts on both components and returns a new
 * Size, while equals compares with a tolerance.
 */
#include "core/Size.h"

#include "core/MathBase.h"

#include <cmath>

namespace lark {

void Size::setSize(float w, float h) {
    width = w;
    height = h;
}

Size Size::operator+(const Size& right) const {
    return Size(width + right.width, height + right.height);
}

Size Size::operator-(const Size& right) const {
    return Size(width - right.width, height - right.height);
}

Size Size::operator*(float a) const {
    return Size(width * a, height * a);
}

Size Size::operator/(float a) const {
    return Size(width / a, height / a);
}

// The bound is strict: a difference exactly equal to kFloatEpsilon counts as unequal.
bool Size::equals(const Size& target) const {
    return std::fabs(width - target.width) < kFloatEpsilon &&
           std::fabs(height - target.height) < kFloatEpsilon;
}

} // namespace lark
