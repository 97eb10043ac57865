#pragma once

#include <cstdint>

namespace lark {

// Helpers shared by the block decoders.

inline uint32_t readLE16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

inline uint32_t readLE32(const uint8_t* p) {
    return readLE16(p) | (readLE16(p + 2) << 16);
}

inline uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

/// A six-bit field widened to a byte: (g << 2) | (g >> 4).
inline uint8_t widen6(uint32_t g6) {
    return uint8_t((g6 << 2) | (g6 >> 4));
}

/// The eight alpha values of an interpolated-alpha block, picked per pixel
/// by 3-bit indices (least significant first) into `alpha[16]`.
void decodeInterpolatedAlpha(const uint8_t* block, uint8_t alpha[16]);

/// Sixteen 4-bit alphas (least significant first), each scaled by 17.
void decodeExplicitAlpha(const uint8_t* block, uint8_t alpha[16]);

/// The alphas of a block of kind 1 (none: all 255), 3 (explicit) or 5
/// (interpolated); returns where the block's colour part starts.
const uint8_t* decodeBlockAlpha(const uint8_t* block, int kind, uint8_t alpha[16]);

/// Decodes every 4 x 4 block of a level, row of blocks by row of blocks,
/// into width x height pixels of four bytes: every pixel is written. A block
/// cut by the right or bottom edge gives the pixels that lie inside.
using BlockDecoderFunction = void (*)(const uint8_t* block, uint8_t* output, int64_t stride, int kind);
void decodeBlocks(const uint8_t* data, uint8_t* output, int width, int height, int kind,
                  BlockDecoderFunction decodeBlock);

} // namespace lark
