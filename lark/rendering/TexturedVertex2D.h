#pragma once

#include "core/Color4B.h"
#include "core/Vec2.h"
#include "rendering/TexCoord.h"

#include <cstddef>

namespace lark {

/// A 2D vertex with an 8-bit colour and a texture coordinate, 20 bytes:
/// attribute 0 (position) at byte 0, 1 (colour, normalised) at byte 8,
/// 2 (texture coordinate) at byte 12.
struct TexturedVertex2D {
    Vec2 vertices;
    Color4B colors;
    TexCoord texCoords;
};

static_assert(sizeof(TexturedVertex2D) == 20, "a 2D textured vertex is 20 bytes");
static_assert(offsetof(TexturedVertex2D, colors) == 8, "colour at byte 8");
static_assert(offsetof(TexturedVertex2D, texCoords) == 12, "texture coordinate at byte 12");

} // namespace lark
