// The pixels of a decoded image's plain formats read back as RGBA8, for the
// tests that compare decoded pictures with their reference decodes.
#pragma once

#include "rendering/PixelFormat.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace lark::test {

/// Bytes per pixel of the plain formats a decoded image may hold; 0 for the
/// GPU-compressed ones, which a test process without GPU support never keeps.
inline int plainPixelBytes(PixelFormat format) {
    const PixelFormatDescriptor* d = findPixelFormatDescriptor(format);
    return d && !d->compressed ? d->bitsPerPixel / 8 : 0;
}

/// n bits widened to 8 as GL does, by repeating the high bits.
inline int widenBits(unsigned value, int bits) {
    const unsigned v = value & ((1u << bits) - 1);
    unsigned out = 0;
    for (int shift = 8 - bits;; shift -= bits) {
        out |= shift >= 0 ? v << shift : v >> -shift;
        if (shift <= 0) {
            break;
        }
    }
    return int(out);
}

/// RGBA8 of one pixel of a plain format (16-bit formats as native words);
/// all 0 for a format it does not read.
inline std::array<int, 4> plainPixel(PixelFormat format, const unsigned char* p) {
    uint16_t word = 0;
    if (plainPixelBytes(format) == 2) {
        std::memcpy(&word, p, 2);
    }
    switch (format) {
    case PixelFormat::RGBA8888:
        return {p[0], p[1], p[2], p[3]};
    case PixelFormat::BGRA8888:
        return {p[2], p[1], p[0], p[3]};
    case PixelFormat::RGB888:
        return {p[0], p[1], p[2], 255};
    case PixelFormat::RGB565:
        return {widenBits(word >> 11, 5), widenBits(word >> 5, 6), widenBits(word, 5), 255};
    case PixelFormat::RGBA4444:
        return {widenBits(word >> 12, 4), widenBits(word >> 8, 4), widenBits(word >> 4, 4),
                widenBits(word, 4)};
    case PixelFormat::RGBA5551:
        return {widenBits(word >> 11, 5), widenBits(word >> 6, 5), widenBits(word >> 1, 5),
                (word & 1) ? 255 : 0};
    case PixelFormat::LA88:
        return {p[0], p[0], p[0], p[1]};
    case PixelFormat::L8:
        return {p[0], p[0], p[0], 255};
    case PixelFormat::A8:
        return {0, 0, 0, p[0]};
    default:
        return {0, 0, 0, 0};
    }
}

} // namespace lark::test
