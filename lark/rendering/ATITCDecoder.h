#pragma once

#include <cstdint>

namespace lark {

/// Decodes one 4 x 4 block of ATC data, RGB (kind 1), explicit alpha (3) or
/// interpolated alpha (5), into four bytes per pixel; `stride` is the
/// output's row length in bytes.
void decodeATITCBlock(const uint8_t* block, uint8_t* output, int64_t stride, int kind);

/// Decodes whole 4 x 4 blocks into width x height pixels of four bytes, top
/// row first; the right and bottom remainders are not written. `data` must
/// hold every block of the level, partial ones included.
void decodeATITC(const uint8_t* data, uint8_t* output, int width, int height, int kind);

} // namespace lark
