#pragma once

#include <cstdint>

namespace lark {

/// Decodes one 4 x 4 block of DXT1 (kind 1), DXT3 (3) or DXT5 (5) data into
/// RGBA8888 pixels; `stride` is the output's row length in bytes.
void decodeS3TCBlock(const uint8_t* block, uint8_t* output, int64_t stride, int kind);

/// Decodes the 4 x 4 blocks of a level, row of blocks by row of blocks, into
/// width x height RGBA8888 pixels (top row first), every pixel written,
/// those of blocks cut by the right or bottom edge included. `data` must hold
/// every block of the level (s3tcLevelLength bytes).
void decodeS3TC(const uint8_t* data, uint8_t* output, int width, int height, int kind);

/// Bytes of compressed data a width x height DXT level takes (partial blocks
/// rounded up).
int64_t s3tcLevelLength(int width, int height, int kind);

} // namespace lark
