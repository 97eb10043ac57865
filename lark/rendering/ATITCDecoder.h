#pragma once

#include <cstdint>

namespace lark {

/// Decodes one 4 x 4 block of ATC data, RGB (kind 1), explicit alpha (3) or
/// interpolated alpha (5), into four bytes per pixel; `stride` is the
/// output's row length in bytes.
void decodeATITCBlock(const uint8_t* block, uint8_t* output, int64_t stride, int kind);

/// Decodes the 4 x 4 blocks of a level into width x height pixels of four
/// bytes, top row first, every pixel written, those of blocks cut by the
/// right or bottom edge included. `data` must hold every block of the level.
void decodeATITC(const uint8_t* data, uint8_t* output, int width, int height, int kind);

} // namespace lark
