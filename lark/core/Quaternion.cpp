/*
 * A quaternion from a matrix's rotation, delegating to Mat4::getRotation.
 */
#include "core/Quaternion.h"

#include "core/Mat4.h"

namespace lark {

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) {
    m.getRotation(dst);
}

} // namespace lark
