#pragma once

#include "rendering/Plane.h"

namespace lark {

/// A view frustum as six planes. The camera carries one; nothing reads it yet.
struct Frustum {
    Plane planes[6];
    bool clipZ = true;
    bool initialized = false;
};

} // namespace lark
