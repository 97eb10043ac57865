/*
 * Builds the shared index list that draws each four-vertex quad as two triangles.
 */
#include "rendering/TexturedQuad.h"

namespace lark {

void TexturedQuad::fillIndices(GLushort* indices, size_t count) {
    for (size_t n = 0; n < count; ++n) {
        // Quad 2, for example, gets 8, 9, 10, 11, 10, 9 in entries 12-17.
        const auto first = static_cast<GLushort>(n * 4);
        GLushort* quad = indices + n * 6;
        quad[0] = first;
        quad[1] = static_cast<GLushort>(first + 1);
        quad[2] = static_cast<GLushort>(first + 2);
        quad[3] = static_cast<GLushort>(first + 3);
        quad[4] = static_cast<GLushort>(first + 2);
        quad[5] = static_cast<GLushort>(first + 1);
    }
}

} // namespace lark
