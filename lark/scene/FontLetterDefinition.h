#pragma once

#include <cstdint>

namespace lark {

/// Where one UTF-16 code unit lies on its atlas page and how it is placed.
/// The rectangle is in points, the offsets, advance and clip in pixels.
struct FontLetterDefinition {
    uint16_t letterCharUTF16 = 0;
    /// Left and top edges of the rectangle on its page (rows from the top).
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    /// From the pen position to the rectangle's left edge.
    float offsetX = 0.0f;
    /// From the top of the line to the rectangle's top edge.
    float offsetY = 0.0f;
    int textureID = 0;
    /// The letter can be placed (drawn, or at least advanced).
    bool validDefinition = false;
    int xAdvance = 0;
    /// Between the rectangle's bottom and the bottom of the line.
    int clipBottom = 0;
};

} // namespace lark
