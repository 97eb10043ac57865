#pragma once

#include "core/Vec3.h"

namespace lark {

/// A plane given by its normal and its distance from the origin.
struct Plane {
    Vec3 normal{0.0f, 0.0f, 1.0f};
    float distance = 0.0f;
};

} // namespace lark
