#pragma once

#include "core/Color4B.h"
#include "core/Vec3.h"
#include "rendering/TexCoord.h"

#include <GLES2/gl2.h>

#include <cstddef>

namespace lark {

/// The vertex every batched draw shares: a position, an 8-bit colour and a
/// texture coordinate, 24 bytes with no padding.
struct TexturedVertex {
    Vec3 vertices;
    Color4B colors;
    TexCoord texCoords;

    /// Points attributes 0 (position), 1 (colour, normalised) and 2 (texture
    /// coordinate) at an array of these records starting at `base` (a client
    /// pointer, or a byte offset into the bound array buffer). The arrays
    /// themselves are enabled by the caller.
    static void setAttribPointers(const GLvoid* base);
};

static_assert(sizeof(TexturedVertex) == 24, "a textured vertex is 24 bytes");
static_assert(offsetof(TexturedVertex, vertices) == 0, "position at byte 0");
static_assert(offsetof(TexturedVertex, colors) == 12, "colour at byte 12");
static_assert(offsetof(TexturedVertex, texCoords) == 16, "texture coordinate at byte 16");
static_assert(offsetof(TexturedVertex, texCoords) + offsetof(TexCoord, v) == 20, "v at byte 20");

} // namespace lark
