#pragma once

#include "rendering/TexturedVertex.h"

#include <GLES2/gl2.h>

#include <cstddef>

namespace lark {

/// Four textured vertices, drawn as the triangles (tl, bl, tr) and
/// (br, tr, bl).
struct TexturedQuad {
    TexturedVertex tl;
    TexturedVertex bl;
    TexturedVertex tr;
    TexturedVertex br;

    /// Writes the six indices of quads 0 .. count - 1 into `indices`
    /// (count * 6 entries): 4n, 4n+1, 4n+2, 4n+3, 4n+2, 4n+1. The values are
    /// 16-bit, so quads past 16383 wrap.
    static void fillIndices(GLushort* indices, size_t count);
};

static_assert(sizeof(TexturedQuad) == 96, "a textured quad is 96 bytes");
static_assert(offsetof(TexturedQuad, bl) == 24 && offsetof(TexturedQuad, tr) == 48 &&
                  offsetof(TexturedQuad, br) == 72,
              "corners in the order tl, bl, tr, br");

} // namespace lark
