#pragma once

#include <cstdint>

namespace lark {

/// The position of block (x, y) in a twiddled grid of width x height blocks:
/// the bits of the row and the column interleaved (row in the lower bit) up
/// to the smaller dimension, the remaining high bits of the larger appended.
uint32_t pvrtcTwiddleIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

/// Bilinear interpolation of four corner colours (RGBA, one int per channel)
/// at (fx / blockWidth, fy / 4) between top-left, top-right, bottom-left and
/// bottom-right; the result is rounded to the nearest integer.
void pvrtcInterpolateColours(const int topLeft[4], const int topRight[4], const int bottomLeft[4],
                             const int bottomRight[4], int fx, int fy, int blockWidth, int out[4]);

/// Decodes PVRTC data (4 bits per pixel, or 2 in two-bit mode) into
/// width x height RGBA8888 pixels, top row first. The block grid is at least
/// 2 x 2 blocks; `data` must hold it all (8 bytes a block). Returns
/// width x height / 2; nothing is written for a height below 1.
int decodePVRTC(const uint8_t* data, int width, int height, uint8_t* output, bool twoBitMode);

/// Bytes of PVRTC data a width x height level takes.
int64_t pvrtcLevelLength(int width, int height, bool twoBitMode);

} // namespace lark
